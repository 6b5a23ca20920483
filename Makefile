# `make run` builds the simulator if needed and starts it; `make test`
# installs missing test tools, builds everything and runs every test.

.PHONY: run test clean

# The program alone needs only a C++ compiler and CMake. Build chatter goes
# to standard error, so that `make run < replies > results` keeps the
# results clean.
run:
	@test -f build-program/CMakeCache.txt || cmake --preset program >&2
	@cmake --build --preset program --target doe-sim >&2
	@./build-program/doe-sim

test:
	@scripts/install-test-deps
	cmake --preset default
	cmake --build --preset default
	ctest --preset default

clean:
	rm -rf build build-program
