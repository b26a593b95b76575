#!/usr/bin/env python3
"""Compares the elements and attributes `varnetool xml` reports for SVG/XML files with what a
standard XML parser (expat) sees. Text is left out: the engine's parser drops
tabs and line breaks from text by design.

The engine rewrites "_xHHHH_" escapes and a final "_N_" suffix in attribute values (not in
values starting with XMLID) and does not decode entities in attribute values; the expected
side applies the same rules so that only real differences are reported.

usage: compare_xml.py VARNETOOL FILE_OR_DIR...
"""
import os
import re
import subprocess
import sys
import xml.parsers.expat


def engine_value(v):
    if v[:5].upper() == "XMLID":
        return v
    out, i = [], 0
    while i < len(v):
        if len("".join(out)) >= 5 and "".join(out)[:5].upper() == "XMLID":
            out.append(v[i:])
            break
        m = re.match(r"_x([0-9A-Fa-f]{4})_", v[i:])
        if m:
            out.append(chr(int(m.group(1), 16)))
            i += 7
            continue
        if re.fullmatch(r"_[0-9]_", v[i:]):
            break
        out.append(v[i])
        i += 1
    return "".join(out)


def quote(s):
    out = '"'
    for ch in s:
        if ch in '"\\':
            out += "\\" + ch
        elif ch == "\n":
            out += "\\n"
        elif ord(ch) < 0x20:
            out += "\\x%02x" % ord(ch)
        else:
            out += ch
    return out + '"'


def expected(path):
    lines = []
    depth = [0]
    p = xml.parsers.expat.ParserCreate()
    p.ordered_attributes = True

    def start(name, attrs):
        ind = "  " * depth[0]
        lines.append("%s<%s>" % (ind, name))
        for k, v in zip(attrs[0::2], attrs[1::2]):
            lines.append("%s  @%s = %s" % (ind, k, quote(engine_value(v))))
        depth[0] += 1

    def end(name):
        depth[0] -= 1

    p.StartElementHandler = start
    p.EndElementHandler = end
    with open(path, "rb") as f:
        p.ParseFile(f)
    return lines


def actual(tool, path):
    out = subprocess.run([tool, "xml", path], capture_output=True, check=True).stdout.decode("utf-8")
    return [l for l in out.splitlines() if not l.lstrip().startswith("text ")]


def main():
    tool, args = sys.argv[1], sys.argv[2:]
    files = []
    for a in args:
        if os.path.isdir(a):
            for root, _, names in os.walk(a):
                files += [os.path.join(root, n) for n in names if n.endswith(".svg")]
        else:
            files.append(a)
    same = differ = skipped = 0
    for f in sorted(files):
        try:
            want = expected(f)
        except Exception:
            skipped += 1  # not well-formed for expat either
            continue
        got = actual(tool, f)
        if got == want:
            same += 1
        else:
            differ += 1
            for i, (g, w) in enumerate(zip(got + [""] * len(want), want + [""] * len(got))):
                if g != w:
                    print("%s: line %d\n  engine:   %s\n  standard: %s" % (f, i + 1, g[:200], w[:200]))
                    break
    print("files: %d identical, %d different, %d not well-formed" % (same, differ, skipped))
    return 1 if differ else 0


if __name__ == "__main__":
    sys.exit(main())
