#!/usr/bin/env python3
"""bench/paired.py RUNS INPUT COMMAND-A COMMAND-B

Times two commands on the same input, in turns (A, B, A, B, ...), so that
whatever else the machine does weighs on both alike. Each command is a
shell command; INPUT is its standard input, and its output goes to
/dev/null. Prints each command's median and fastest wall time, and the
ratio of A's median to B's.
"""

import statistics
import subprocess
import sys
import time


def main():
    runs, stdin_path, first, second = int(sys.argv[1]), *sys.argv[2:5]
    times = {first: [], second: []}
    for _ in range(runs):
        for command in (first, second):
            with open(stdin_path, "rb") as stdin:
                start = time.perf_counter()
                proc = subprocess.run(command, shell=True, stdin=stdin,
                                      stdout=subprocess.DEVNULL)
                elapsed = time.perf_counter() - start
            if proc.returncode != 0:
                sys.exit(f"{command}: exit status {proc.returncode}")
            times[command].append(elapsed)
    for label, command in (("A", first), ("B", second)):
        spread = times[command]
        print(f"{label}: {command}")
        print(f"   median {statistics.median(spread):.3f} s, fastest "
              f"{min(spread):.3f} s, slowest {max(spread):.3f} s "
              f"({runs} runs)")
    ratio = statistics.median(times[first]) / statistics.median(times[second])
    print(f"ratio of medians, A / B: {ratio:.3f}")


if __name__ == "__main__":
    main()
