#!/usr/bin/env python3
"""Makes cmake/hot_functions.txt: the program's functions that run while the game waits, the
most run first, for the linker to lay side by side (cmake/code_layout.cmake).

The input is a callgrind run of the click-wait benchmark with instruction-level positions and a
file per thread, its instrumentation turned on once the game waits, for example:

  VARNE_BENCH_IDLE_ROUNDS=1 VARNE_BENCH_IDLE_WINDOW_S=60 valgrind --tool=callgrind \
      --trace-children=yes --instr-atstart=no --dump-instr=yes --separate-threads=yes \
      --callgrind-out-file=cg.%p build/rel/bench/bench_idle_click_wait \
      --benchmark_filter=BM_IdleSampleStoryXvfb &
  # once the game's process has its bench-probe thread: callgrind_control -i on PID,
  # twenty seconds later callgrind_control -d PID

  scripts/hot_functions.py build/rel/bench/bench_idle_click_wait cg.PID.1-01 cg.PID.1-* \
      > cmake/hot_functions.txt

The main thread's file comes first: its functions lead the list, each thread's by the
instructions run in them; then those of the other files that are not listed yet.
"""
import bisect
import collections
import re
import subprocess
import sys


def symbols(program):
    """The program's functions (address, size, name), by address."""
    out = subprocess.run(["nm", "-S", "--defined-only", program], capture_output=True, text=True, check=True).stdout
    found = []
    for line in out.splitlines():
        fields = line.split()
        if len(fields) >= 4 and fields[2] in "tTwW":
            found.append((int(fields[0], 16), int(fields[1], 16), fields[3]))
    found.sort()
    return found


def position(token, previous):
    """A callgrind position: absolute, relative to the previous one, or the same (*)."""
    if token == "*":
        return previous
    if token[0] in "+-":
        step = int(token[1:], 0)
        return previous + step if token[0] == "+" else previous - step
    return int(token, 0)


def object_names(files):
    """Callgrind names each object once per run and refers to it by number after that."""
    names = {}
    for name in files:
        with open(name) as f:
            for line in f:
                m = re.match(r"c?ob=\((\d+)\)(.*)", line)
                if m and m.group(2).strip():
                    names[m.group(1)] = m.group(2).strip()
    return names


def instructions_by_function(name, program, table, starts, objects):
    """Instructions run in each of the program's functions (by index into table)."""
    counts = collections.Counter()
    address, current, after_call = 0, None, False
    ours = program.split("/")[-1]
    with open(name) as f:
        for line in f:
            if not line.strip() or line[0] == "#":
                continue
            if line[0].isdigit() or line[0] in "+-*":
                fields = line.split()
                address = position(fields[0], address)
                if after_call:  # the call's own line: its inclusive cost
                    after_call = False
                elif len(fields) >= 3 and objects.get(current, "").endswith(ours):
                    i = bisect.bisect_right(starts, address) - 1
                    if i >= 0 and table[i][0] <= address < table[i][0] + table[i][1]:
                        counts[i] += int(fields[2])
                continue
            if line.startswith("calls="):
                after_call = True
                continue
            m = re.match(r"ob=\((\d+)\)", line)
            if m:
                current = m.group(1)
    return counts


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    program, files = sys.argv[1], sys.argv[2:]
    table = symbols(program)
    starts = [entry[0] for entry in table]
    objects = object_names(files)
    listed, seen, size = [], set(), 0
    for name in files:
        for i, _ in instructions_by_function(name, program, table, starts, objects).most_common():
            if table[i][2] not in seen:
                seen.add(table[i][2])
                listed.append(table[i][2])
                size += table[i][1]
    sys.stderr.write(f"{len(listed)} functions, {size} bytes\n")
    print("\n".join(listed))


if __name__ == "__main__":
    main()
