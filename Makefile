# `make run` builds the simulator if needed and starts it; `make test`
# installs missing test tools, then builds and tests with GCC, Clang (with
# GCC's and with LLVM's standard library) and the sanitizers, lints src/,
# checks a 64-bit Arm build against this one, and tests the web page.

.PHONY: run test test-gcc test-clang test-libcxx test-sanitize cross bench clean

MAKEFLAGS += --no-print-directory

# The programs need only a C++ compiler and CMake (doe-sim-analyze also
# Boost.Math's headers: without them the rest is built, and configuring
# says so). Build chatter goes to standard error, so that `make run <
# replies > results` keeps the results clean. CMAKE_ARGS are passed to the
# first configuring.
run:
	@test -f build-program/CMakeCache.txt || cmake --preset program $(CMAKE_ARGS) >&2
	@cmake --build --preset program >&2
	@./build-program/doe-sim

# The page is built first, so that the package the install test builds
# holds it.
test:
	@scripts/install-test-deps
	$(MAKE) cross
	$(MAKE) web
	$(MAKE) test-clang
	$(MAKE) test-libcxx
	$(MAKE) test-sanitize
	$(MAKE) test-gcc
	$(MAKE) test-web

# Configures, builds and tests with one preset.
preset-test = cmake --preset $(1) && cmake --build --preset $(1) && ctest --preset $(1)

# GCC, with clang-tidy, cppcheck and the comparison with the Arm build.
test-gcc:
	$(call preset-test,default)

test-clang:
	$(call preset-test,clang)

# Clang with LLVM's standard library, as on macOS and in the web page:
# replies must read and results print the same as with GCC's.
test-libcxx:
	$(call preset-test,libcxx)

test-sanitize:
	$(call preset-test,sanitize)

# A static 64-bit Arm build of the program, run under qemu by test-gcc.
cross:
	@if command -v aarch64-linux-gnu-g++ >/dev/null; then \
	  cmake --preset aarch64 && cmake --build --preset aarch64; \
	else \
	  echo "No aarch64-linux-gnu-g++: the cross-platform test will be skipped." >&2; \
	fi

bench:
	bench/run

# The simulator in a web page: build-web/doe-sim.html, one self-contained
# file, from the same units as the programs (the `web` preset, with Debian's
# emscripten); and the instructor's page, build-web/doe-sim-class.html,
# from doe-sim-class's. The pages' modules are type-checked and bundled with the
# tools that web/package-lock.json pins, installed by npm.
.PHONY: web test-web
web:
	@cd web && { test node_modules/.package-lock.json -nt package-lock.json || npm ci --no-audit --no-fund; }
	@test -f build-web/CMakeCache.txt || cmake --preset web
	cmake --build --preset web

# The pages in headless Chromium and Firefox ESR (DOE_SIM_BROWSERS=chromium
# or =firefox picks one), compared byte for byte with the programs built by
# `make run`. Screenshots go to build-web/screenshots/.
test-web: web
	@test -f build-program/CMakeCache.txt || cmake --preset program >&2
	cmake --build --preset program
	@cd tests/web && { test node_modules/.package-lock.json -nt package-lock.json || npm ci --no-audit --no-fund; }
	node tests/web/page_test.mjs build-web/doe-sim.html build-program/doe-sim
	node tests/web/check_test.mjs build-web/doe-sim.html build-program/doe-sim
	node tests/web/layout_test.mjs build-web/doe-sim.html build-program/doe-sim
	node tests/web/class_page_test.mjs build-web/doe-sim-class.html build-program/doe-sim-class

clean:
	rm -rf build build-program build-clang build-libcxx build-sanitize build-aarch64 build-web build-web-profile
