#!/usr/bin/env python3
"""Many inputs on many cores against the tools people reach for, run by hand:

    python3 bench/spread.py [--vx build/vx] [--runs 10] [--only TEXT]

Needs hyperfine, ripgrep and GNU time (/usr/bin/time). Every row is timed
side by side in one hyperfine run (the median of its runs, after warm-up
runs), with the output piped to hyperfine, so that no tool can tell that
its output is thrown away; the peak resident size of each command comes
from one run under GNU time (under xargs, that of its largest process).
Ratios are vx over the peer; both use every core the process may run on (vx by
VXTHREADS unset).

The rows:
- a tree of 20,214 files of about 10 KB in 203 directories (200 MB, the
  bench corpus cut at line ends), a rare and a common word, against
  rg -F (its default threads) and grep -rF;
- 3000 files of 4 KB in one directory rewritten in place, against sed -i
  and against vx and sed under xargs -P (one process per core, 100 files
  each), every run on a fresh copy of the files, once as the copy is made
  and once synced to the disk first;
- ten search strings at once on the 200 MB corpus on standard input: ten
  grips against rg -F with ten -e, ten plain words against rg -vF.
"""
import argparse
import json
import os
import shlex
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import bench  # noqa: E402  (the corpus and the ten strings)

TREE_FILES = 20214
TREE_DIRECTORIES = 202  # under the root: 203 directories in all
SMALL_FILES = 3000
SMALL_SIZE = 4096


def pieces(corpus, size, count):
    """count pieces of about size bytes of the corpus, each cut after a line feed."""
    with open(corpus, "rb") as f:
        data = f.read()
    at = 0
    for _ in range(count):
        if at + size >= len(data):
            at = 0
        end = data.find(b"\n", at + size - 1)
        end = len(data) if end < 0 else end + 1
        yield data[at:end]
        at = end


def make_tree(root, corpus):
    if os.path.isdir(root):
        return
    os.makedirs(root + ".part")
    per_directory = -(-TREE_FILES // TREE_DIRECTORIES)
    for i, piece in enumerate(pieces(corpus, 200 * 1024 * 1024 // TREE_FILES, TREE_FILES)):
        d = os.path.join(root + ".part", "d%03d" % (i // per_directory))
        os.makedirs(d, exist_ok=True)
        with open(os.path.join(d, "f%05d.txt" % i), "wb") as f:
            f.write(piece)
    os.replace(root + ".part", root)


def make_small(root, corpus):
    if os.path.isdir(root):
        return
    os.makedirs(root + ".part")
    for i, piece in enumerate(pieces(corpus, SMALL_SIZE, SMALL_FILES)):
        with open(os.path.join(root + ".part", "f%04d.txt" % i), "wb") as f:
            f.write(piece)
    os.replace(root + ".part", root)


def peak_kb(cmd, prepare=None):
    """The peak resident kilobytes of one run of a bash command."""
    if prepare:
        subprocess.run(["bash", "-c", prepare], check=True)
    with open("/dev/zero", "wb") as sink:
        proc = subprocess.run(["/usr/bin/time", "-f", "%M", "bash", "-c", cmd], stdout=sink,
                              stderr=subprocess.PIPE)
    lines = proc.stderr.decode(errors="replace").strip().splitlines()
    return int(lines[-1]) if lines and lines[-1].isdigit() else 0


def side_by_side(title, commands, runs, prepare=None):
    """commands: (name, bash command) pairs, the first vx's. One hyperfine
    run over all of them; a line for each with its median, its ratio to
    the first and its peak memory."""
    with tempfile.NamedTemporaryFile(suffix=".json") as out:  # a word not found ends rg and grep with 1
        argv = ["hyperfine", "-S", "bash", "-i", "--output=pipe", "-w", "2", "-r", str(runs), "--style", "none",
                "--export-json", out.name]
        if prepare:
            argv += ["--prepare", prepare]
        for name, cmd in commands:
            argv += ["-n", name, cmd]
        subprocess.run(argv, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        results = json.load(open(out.name))["results"]
    print("== " + title)
    first = results[0]["median"]
    for (name, cmd), r in zip(commands, results):
        ratio = "" if r is results[0] else "vx/this %.2f" % (first / r["median"])
        print("  %-34s %8.4f s  %10d KB  %s" % (name, r["median"], peak_kb(cmd, prepare), ratio))
    sys.stdout.flush()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--vx", default=os.path.join(HERE, "..", "build", "vx"))
    ap.add_argument("--runs", type=int, default=10)
    ap.add_argument("--only", help="run only the groups whose title contains this text")
    args = ap.parse_args()
    for tool in ("hyperfine", "rg", "/usr/bin/time"):
        if not shutil.which(tool):
            sys.exit("spread.py needs " + tool)
    vx = shlex.quote(os.path.abspath(args.vx))
    data = os.path.join(HERE, "data")
    corpus = os.path.join(data, "corpus-200mb.txt")
    bench.make_corpus(corpus, 200)
    tree = os.path.join(data, "tree-200mb")
    make_tree(tree, corpus)
    small = os.path.join(data, "small-3000")
    make_small(small, corpus)
    # The processors this process may run on, as vx counts its workers.
    cores = len(os.sched_getaffinity(0)) or 1
    work = tempfile.mkdtemp(prefix="vx-spread-", dir=data)
    os.makedirs(os.path.join(work, "tmp"))
    os.environ["TMPDIR"] = os.path.join(work, "tmp")
    q = shlex.quote

    groups = []
    for word, name in (("qxzzy", "rare"), ("the", "common")):
        here = "cd %s && " % q(data)
        groups.append(("tree of %d files, a %s word" % (TREE_FILES, name), [
            ("vx -+0 -ft -g%s -X2" % word, here + "%s -+0 -f%s -g%s -X2" % (vx, q(os.path.basename(tree)), word)),
            ("rg -F %s" % word, here + "rg -F %s %s" % (word, q(os.path.basename(tree)))),
            ("grep -rF %s" % word, here + "grep -rF %s %s" % (word, q(os.path.basename(tree)))),
        ], None))
    copy = os.path.join(work, "small")
    in_copy = "cd %s && " % q(copy)
    per_process = -(-SMALL_FILES // cores)
    # A fresh copy is still only in memory when the run starts, which spares
    # a tool that deletes each file and writes a new one the freeing of its
    # blocks on the disk; the second row syncs the copy first, as files a
    # user rewrites usually are on the disk.
    for where, settle in (("fresh copies", ""), ("copies synced to the disk", " && sync")):
        groups.append(("%d files of 4 KB rewritten in place, %s" % (SMALL_FILES, where), [
            ("vx -{3 -X13 -qa -rb '-F*.txt'", in_copy + "%s -{3 -X13 -qa -rb '-F*.txt'" % vx),
            ("sed -i s/a/b/g *.txt", in_copy + "sed -i s/a/b/g *.txt"),
            ("vx under xargs -P %d" % cores,
             in_copy + "printf -- '-f%%s\\0' *.txt | VXTHREADS=1 xargs -0 -P %d -n %d %s -{3 -X13 -qa -rb"
             % (cores, per_process, vx)),
            ("sed -i under xargs -P %d" % cores,
             in_copy + "printf -- '%%s\\0' *.txt | xargs -0 -P %d -n %d sed -i s/a/b/g" % (cores, per_process)),
        ], "rm -rf %s && cp -a %s %s%s" % (q(copy), q(small), q(copy), settle)))
    stdin = " < " + q(corpus)
    groups.append(("ten grips on the 200 MB corpus", [
        ("vx, ten -g", vx + " " + bench.grips(bench.TEN_RARE) + stdin),
        ("rg -F, ten -e", "rg -F " + bench.each_e(bench.TEN_RARE) + stdin),
    ], None))
    groups.append(("ten plain words on the 200 MB corpus", [
        ("vx, ten plain words", vx + " " + bench.plain(bench.TEN_RARE) + stdin),
        ("rg -vF, ten -e", "rg -vF " + bench.each_e(bench.TEN_RARE) + stdin),
    ], None))

    print("cores %d, load before: %s" % (cores, open("/proc/loadavg").read().strip()))
    try:
        for title, commands, prepare in groups:
            if args.only and args.only not in title:
                continue
            side_by_side(title, commands, args.runs, prepare)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("load after: %s" % open("/proc/loadavg").read().strip())


if __name__ == "__main__":
    main()
