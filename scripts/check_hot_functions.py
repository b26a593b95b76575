#!/usr/bin/env python3
"""Checks a program built with cmake/code_layout.cmake: the functions cmake/hot_functions.txt
lists are still the program's (most of them: the list was made from the benchmark, whose own
few functions the game does not have), and they lie side by side at one place of its code.

  scripts/check_hot_functions.py PROGRAM LIST

Fails (exit 1, with the reason) when fewer than nine in ten of the listed names are found (the
list has gone stale: make it again with scripts/hot_functions.py), or when the functions found
are spread over more than twice the pages they need together (the linker did not order them).
"""
import subprocess
import sys

PAGE = 4096


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    program, listing = sys.argv[1], sys.argv[2]
    with open(listing) as f:
        wanted = [line.strip() for line in f if line.strip()]
    out = subprocess.run(["nm", "-S", "--defined-only", program], capture_output=True, text=True, check=True).stdout
    found = {}
    for line in out.splitlines():
        fields = line.split()
        if len(fields) >= 4 and fields[2] in "tTwW" and fields[3] in wanted:
            found.setdefault(fields[3], []).append((int(fields[0], 16), int(fields[1], 16)))
    share = len(found) / len(wanted) if wanted else 0
    print(f"{len(found)} of {len(wanted)} listed functions found")
    if share < 0.9:
        print("the list has gone stale: make it again (scripts/hot_functions.py)")
        return 1
    places = sorted(place for places in found.values() for place in places)
    size = sum(length for _, length in places)
    first, last = places[0][0], max(start + length for start, length in places)
    pages_needed = size // PAGE + 1
    pages_spanned = last // PAGE - first // PAGE + 1
    print(f"{size} bytes of them over {pages_spanned} pages ({pages_needed} needed)")
    if pages_spanned > 2 * pages_needed:
        print("the listed functions are not side by side: the linker did not order them")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
