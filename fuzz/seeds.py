#!/usr/bin/env python3
"""Seed corpora for the fuzz targets, taken from the tables of the tests.

seeds.py SOURCE_DIR OUT_DIR writes OUT_DIR/<target>/<n> for every target:
the end-to-end rows (words and standard input) for the command line and the
pipeline, their grip strings and standard input for the multi-string
search, the wild-card rows for wild_match, the name rows for the names, the
edit rows for the environment and every string of the driver's tables for
the option-file lines. Each input is cut into its parts at CUT, as
fuzz_common.h reads it.
"""
import hashlib
import os
import re
import sys

CUT = b"\n%%\n"
STRING = re.compile(r'"((?:[^"\\\n]|\\.)*)"')


def unescape(body):
    """The bytes of a C string literal's body."""
    out = bytearray()
    i = 0
    while i < len(body):
        c = body[i]
        if c != "\\":
            out += c.encode("latin-1", "replace")
            i += 1
            continue
        e = body[i + 1] if i + 1 < len(body) else ""
        i += 2
        simple = {"n": 10, "t": 9, "r": 13, "0": 0, "\\": 92, '"': 34, "'": 39, "a": 7, "e": 27}
        if e == "x":
            m = re.match(r"[0-9a-fA-F]{1,2}", body[i:])
            out.append(int(m.group(0), 16) if m else 0)
            i += len(m.group(0)) if m else 0
        elif e in "01234567" and e != "0":
            out.append(int(e, 8))
        elif e in simple:
            out.append(simple[e])
        else:
            out += e.encode("latin-1", "replace")
    return bytes(out)


def strings(text):
    return [unescape(m.group(1)) for m in STRING.finditer(text)]


def read(source_dir, *names):
    text = ""
    for name in names:
        path = os.path.join(source_dir, name)
        if os.path.isdir(path):
            for f in sorted(os.listdir(path)):
                if f.endswith(".cc"):
                    with open(os.path.join(path, f), encoding="latin-1") as h:
                        text += h.read()
        else:
            with open(path, encoding="latin-1") as h:
                text += h.read()
    return text


def e2e_rows(source_dir):
    """(words, standard input) of every end-to-end row with .args."""
    rows = []
    text = read(source_dir, "tests/e2e")
    for m in re.finditer(r"\.args\s*=\s*\{([^}]*)\}(.*?)(?=\.args\s*=|\n\s*\}\);|$)", text, re.S):
        words = strings(m.group(1))
        i = re.search(r'\.in\s*=\s*((?:"(?:[^"\\\n]|\\.)*"\s*)+)', m.group(2))
        stdin = b"".join(strings(i.group(1))) if i else b""
        rows.append((words, stdin))
    return rows


def option_letters(source_dir):
    """The single letters of the option table, in its order."""
    text = read(source_dir, "options/option_table.h")
    return [l.decode() for l in (unescape(m.group(1)) for m in re.finditer(r'^\s*\{"((?:[^"\\]|\\.)*)", ', text, re.M))
            if len(l) == 1]


def pipeline_seed(words, stdin, letters):
    """The option indexes of fuzz_pipeline for the words it can take."""
    picks = bytearray()
    for w in words:
        if len(w) < 2 or w[:1] != b"-" or chr(w[1]) not in letters:
            continue
        picks += bytes([letters.index(chr(w[1])), len(w) - 2])
    picks = picks[: 2 * 16]
    return bytes([len(picks) // 2]) + bytes(picks) + stdin


def seeds(source_dir):
    out = {name: [] for name in ("fuzz_command_line", "fuzz_pipeline", "fuzz_option_line", "fuzz_wild_match",
                                 "fuzz_names", "fuzz_environment", "fuzz_letters", "fuzz_multi_search")}
    letters = option_letters(source_dir)
    faults = [b"", b"w 3", b"f 2", b"r 2", b"d 5", b"m", b"n"]
    for i, (words, stdin) in enumerate(e2e_rows(source_dir)):
        out["fuzz_command_line"].append(b"\n".join(words) + CUT + stdin + CUT + b"-a" + CUT + b"a\nb\n" + CUT + b"B\n" +
                                        CUT + CUT + faults[i % len(faults)])
        out["fuzz_pipeline"].append(pipeline_seed(words, stdin, letters))
        grips = [w[2:] for w in words if w[:2] == b"-g" and len(w) > 2 and b"\n" not in w]
        if grips:
            out["fuzz_multi_search"].append(bytes([i % 4]) + CUT + b"\n".join(grips) + CUT + stdin)
    for s in strings(read(source_dir, "tests/unit/driver_test.cc")):
        out["fuzz_option_line"].append(s)
    wild = read(source_dir, "tests/unit/compare_test.cc")
    for m in re.finditer(r'\{"((?:[^"\\]|\\.)*)",\s*"((?:[^"\\]|\\.)*)",\s*(?:true|false)\}', wild):
        out["fuzz_wild_match"].append(unescape(m.group(2)) + CUT + unescape(m.group(1)))
    for m in re.finditer(r'\{"[^"]*",\s*-?\d+,\s*"((?:[^"\\]|\\.)*)",\s*"((?:[^"\\]|\\.)*)"', wild):
        out["fuzz_wild_match"].append(unescape(m.group(1)) + CUT + unescape(m.group(2)))
    names = read(source_dir, "tests/unit/names_test.cc")
    for m in re.finditer(r'\{("[^"]*"),\s*\{([^}]*)\},\s*\{([^}]*)\},\s*\{([^}]*)\},\s*(-?\d+),', names):
        lists = [b"\n".join(strings(m.group(k))) for k in (2, 3, 4)]
        strip = int(m.group(5)) & 0xFF
        out["fuzz_names"].append(strings(m.group(1))[0] + CUT + b"work" + CUT + CUT.join(lists) + CUT + bytes([strip]))
    edits = [s for s in strings(read(source_dir, "tests/unit/environment_test.cc")) if b"=" in s and b"\n" not in s]
    for i in range(0, len(edits), 4):
        out["fuzz_environment"].append(CUT + b"\x00\x40" + CUT + b"\n".join(edits[i : i + 4]))
    out["fuzz_environment"].append(b"PATH=/bin\x00X=1\x00\x00" + CUT + b"\x00\x20" + CUT + b"x=2\n=X\n==\n=")
    letters = read(source_dir, "tests/unit/utf8_test.cc")
    for m in re.finditer(r'\{"[^"]*",\s*("(?:[^"\\]|\\.)*"),\s*("(?:[^"\\]|\\.)*"),\s*-?\d+,\s*\d+\}', letters):
        text, pattern = strings(m.group(1))[0], strings(m.group(2))[0]
        out["fuzz_letters"].append(pattern + CUT + text + CUT + b"\x05\x01\x03\x02\x07")
    return out


def main():
    source_dir, out_dir = sys.argv[1], sys.argv[2]
    for target, inputs in seeds(source_dir).items():
        d = os.path.join(out_dir, target)
        os.makedirs(d, exist_ok=True)
        for data in inputs:
            with open(os.path.join(d, hashlib.sha1(data).hexdigest()), "wb") as f:
                f.write(data)
        print(f"{target}: {len(inputs)} seeds")


if __name__ == "__main__":
    main()
