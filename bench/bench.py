#!/usr/bin/env python3
"""Times vx against the standard tools on a generated corpus.

Run by hand: python3 bench/bench.py [--vx build/vx] [--size-mb 200] [--runs 5]
The corpus is deterministic; output goes to /dev/zero, which (unlike
/dev/null) makes every tool write all of its output. Each row is timed as
the median of several runs after one warm-up; peak memory is the largest
resident size seen.
"""
import argparse
import os
import random
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
WORDS = ("the of and to in is was for on that with as by at from his her be this "
         "which or had not are but were an they it one all have their has been "
         "would who more when some out there can other into time could only new "
         "about its first also after two like our any these may people year over").split()
RARE = "zephyrine"


def make_corpus(path, size_mb):
    if os.path.exists(path) and os.path.getsize(path) >= size_mb * 1024 * 1024:
        return
    rng = random.Random(20261222)
    lines = []
    for i in range(40000):
        n = rng.randint(0, 16)
        words = [rng.choice(WORDS) for _ in range(n)]
        if i % 997 == 0:
            words.insert(rng.randint(0, len(words)), RARE)
        if rng.random() < 0.05:
            words.insert(0, "\tabc")
        lines.append(" ".join(words))
    chunk = ("\n".join(lines) + "\n").encode()
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path + ".part", "wb") as f:
        written = 0
        while written < size_mb * 1024 * 1024:
            f.write(chunk)
            written += len(chunk)
    os.replace(path + ".part", path)


def run_once(cmd, corpus):
    """Seconds and peak resident kilobytes of one run of a shell command.

    GNU time reports the peak of the command itself; the resource usage of
    a child forked from this script would include the script's own pages.
    """
    with open(corpus, "rb") as src, open("/dev/zero", "wb") as sink:
        start = time.perf_counter()
        proc = subprocess.run(["/usr/bin/time", "-f", "%M", "sh", "-c", cmd],
                              stdin=src, stdout=sink, stderr=subprocess.PIPE)
        elapsed = time.perf_counter() - start
    lines = proc.stderr.decode(errors="replace").strip().splitlines()
    peak = int(lines[-1]) if lines and lines[-1].isdigit() else 0
    return elapsed, peak


def measure(cmd, corpus, runs):
    run_once(cmd, corpus)  # warm-up
    times, peak = [], 0
    for _ in range(runs):
        t, rss = run_once(cmd, corpus)
        times.append(t)
        peak = max(peak, rss)
    return statistics.median(times), peak


def make_tree(root, files):
    """A tree of `files` small files, 100 to a directory, two levels deep."""
    if os.path.isdir(root):
        return
    os.makedirs(root + ".part")
    for i in range(files):
        d = os.path.join(root + ".part", "d%03d" % (i // 1000), "e%02d" % (i // 100 % 10))
        os.makedirs(d, exist_ok=True)
        with open(os.path.join(d, "f%05d.txt" % i), "w") as f:
            f.write("line %d\n" % i)
    os.replace(root + ".part", root)


def tree_walk(vx, runs):
    """Peak memory of walking trees of growing size: it must not grow."""
    print("%-28s %10s %10s" % ("tree walk (-+0)", "vx s", "peak KB"))
    for files in (1000, 10000, 40000):
        root = os.path.join(HERE, "data", "tree-%d" % files)
        make_tree(root, files)
        cmd = "cd %s && %s -f. -+0 -X2 -gzz" % (root, vx)
        t, peak = measure(cmd, "/dev/null", runs)
        print("%-28s %10.4f %10d" % ("%d files" % files, t, peak))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--vx", default=os.path.join(HERE, "..", "build", "vx"))
    ap.add_argument("--size-mb", type=int, default=200)
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--only", help="run only rows whose name contains this text")
    ap.add_argument("--tree", action="store_true", help="measure the tree walk instead")
    args = ap.parse_args()
    vx = os.path.abspath(args.vx)
    if args.tree:
        tree_walk(vx, args.runs)
        return
    corpus = os.path.join(HERE, "data", "corpus-%dmb.txt" % args.size_mb)
    make_corpus(corpus, args.size_mb)

    # (row, vx command, peer command)
    rows = [
        ("passthrough", vx, "cat"),
        ("grip rare word", vx + " -g" + RARE, "grep -F " + RARE),
        ("grip common word", vx + " -gthe", "grep -F the"),
        ("plain word (drop)", vx + " the", "grep -vF the"),
        ("replace abc by XYZ", vx + " -qabc -rXYZ", "sed s/abc/XYZ/g"),
        ("upper case", vx + " -t1", "tr a-z A-Z"),
        ("letters 3 to 5", vx + " -l3 -L5", "cut -c3-5"),
        ("drop repeated lines", vx + " -y2", "uniq"),
        ("lines 1000 to 2000", vx + " -i1000 -I2000", "sed -n 1000,2000p"),
        ("grip, replace, upper", vx + " -gthe -qa -rb -t1", "grep -F the | sed s/a/b/g | tr a-z A-Z"),
    ]
    print("%-28s %10s %10s %7s %10s" % ("row", "vx s", "peer s", "ratio", "vx peak KB"))
    for name, mine, peer in rows:
        if args.only and args.only not in name:
            continue
        t_vx, rss_vx = measure(mine, corpus, args.runs)
        t_peer, _ = measure(peer, corpus, args.runs)
        print("%-28s %10.4f %10.4f %7.2f %10d" % (name, t_vx, t_peer, t_vx / t_peer, rss_vx))
        sys.stdout.flush()


if __name__ == "__main__":
    main()
