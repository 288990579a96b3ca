#!/usr/bin/env python3
"""Times vx against the standard tools on a generated corpus.

Run by hand: python3 bench/bench.py [--vx build/vx] [--size-mb 200] [--runs 5]
            [--locale C.UTF-8] [--letters]
The corpus is deterministic; output goes to /dev/zero, which (unlike
/dev/null) makes every tool write all of its output. Each row is timed as
the median of several runs after one warm-up; peak memory is the largest
resident size seen. Every command runs with LC_ALL set to --locale (C by
default): in a UTF-8 locale vx counts letters as characters.

--letters times the operations that count letters on a second corpus of
accented Latin, Greek and CJK words, against peers that count characters
in a UTF-8 locale (GNU sed's \\U, rev, gawk with substr, grep -i). Run it
with --locale C and --locale C.UTF-8: in the UTF-8 locale each row is to
take at most twice its time in the C locale.

Besides the standard tools, two rows measure against the machine itself:
the start-up row times a few hundred runs on empty input against as many
runs of cat, and the limit rows time the per-line runs against a small C
loop built here that splits lines with memchr and copies each into a
128 KiB writer, the least any line-by-line filter has to do.
"""
import argparse
import os
import random
import shlex
import statistics
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
WORDS = ("the of and to in is was for on that with as by at from his her be this "
         "which or had not are but were an they it one all have their has been "
         "would who more when some out there can other into time could only new "
         "about its first also after two like our any these may people year over").split()
RARE = "zephyrine"
# Ten strings searched at once: words that are not in the corpus or rare
# in it, and the same with pairs of its words, which keep more lines.
TEN_RARE = ["qxzzy", RARE, "foo", "bar", "baz", "quux", "xyzzy", "plugh", "waldo", "fred"]
TEN_PAIRS = ["qxzzy", RARE, "foo", "people year", "the of", "only new", "year over", "could only", "was for",
             "have their"]


def grips(words):
    return " ".join(shlex.quote("-g" + w) for w in words)


def plain(words):
    return " ".join(shlex.quote(w) for w in words)


def each_e(words):
    return " ".join("-e " + shlex.quote(w) for w in words)

# The second corpus: words with letters of two, three and four bytes, a
# few ASCII ones between them, and a rare word for the grips.
LETTER_WORDS = ("été école élève français garçon où déjà très naïve cœur Noël château forêt "
                "straße Mädchen größer Übung schön für Öl weiß "
                "καλημέρα λόγος σοφός θάλασσα ψυχή ΑΘΗΝΑ ὀδός ΣΟΦΌΣ "
                "東京 日本語 中文 漢字 北京 学生 大学 電話 😀 "
                "the and of a in").split()
LETTER_RARE = "Ελλάδα"


def make_corpus(path, size_mb, letters=False):
    if os.path.exists(path) and os.path.getsize(path) >= size_mb * 1024 * 1024:
        return
    rng = random.Random(20261222)
    vocabulary, rare = (LETTER_WORDS, LETTER_RARE) if letters else (WORDS, RARE)
    lines = []
    for i in range(40000):
        n = rng.randint(0, 16)
        words = [rng.choice(vocabulary) for _ in range(n)]
        if i % 997 == 0:
            words.insert(rng.randint(0, len(words)), rare)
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


LOCALE = "C"


def run_once(cmd, corpus):
    """Seconds and peak resident kilobytes of one run of a shell command.

    GNU time reports the peak of the command itself; the resource usage of
    a child forked from this script would include the script's own pages.
    """
    env = dict(os.environ, LC_ALL=LOCALE)
    with open(corpus, "rb") as src, open("/dev/zero", "wb") as sink:
        start = time.perf_counter()
        proc = subprocess.run(["/usr/bin/time", "-f", "%M", "sh", "-c", cmd],
                              stdin=src, stdout=sink, stderr=subprocess.PIPE, env=env)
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


def measure_pair(mine, peer, corpus, runs):
    """Medians of both commands and vx's peak, their runs taken in turn,
    so that a load on the machine that comes and goes meets both alike."""
    run_once(mine, corpus)
    run_once(peer, corpus)
    mine_times, peer_times, peak = [], [], 0
    for _ in range(runs):
        t, rss = run_once(mine, corpus)
        mine_times.append(t)
        peak = max(peak, rss)
        peer_times.append(run_once(peer, corpus)[0])
    return statistics.median(mine_times), statistics.median(peer_times), peak


# The least a line filter does: block reads into a page-aligned buffer,
# lines found with memchr, each line copied into a 128 KiB output buffer
# that is written when full.
LINE_LOOP_C = r"""
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

enum { BLOCK = 128 * 1024, OUT = 128 * 1024, LONGEST = 65536, PAGE = 4096 };
static char out[OUT];
static size_t used;

static void put(const char *p, size_t n) {
    if (n > OUT - used) {
        if (write(1, out, used) < 0) exit(1);
        used = 0;
    }
    memcpy(out + used, p, n);
    used += n;
}

int main(void) {
    char *buf = aligned_alloc(PAGE, LONGEST + BLOCK);
    char *read_at = buf + LONGEST;  /* page-aligned; a partial line sits just before it */
    size_t have = 0;                /* bytes of a partial line before read_at */
    for (;;) {
        ssize_t n = read(0, read_at, BLOCK);
        if (n <= 0) break;
        char *p = read_at - have, *end = read_at + n, *nl;
        while ((nl = memchr(p, '\n', (size_t)(end - p)))) {
            put(p, (size_t)(nl - p) + 1);
            p = nl + 1;
        }
        have = (size_t)(end - p);
        if (have > LONGEST) { put(p, have); have = 0; }
        memmove(read_at - have, p, have);
    }
    if (have) put(read_at - have, have);
    if (used && write(1, out, used) < 0) return 1;
    return 0;
}
"""


# Starts a program many times with posix_spawn (no shell in between, so
# the figure is the program's own start and end) and prints the seconds
# per run. Standard input is /dev/null, standard output /dev/null.
SPAWN_LOOP_C = r"""
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>

extern char **environ;

int main(int argc, char **argv) {
    int runs = atoi(argv[1]);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    struct timespec a, b;
    clock_gettime(CLOCK_MONOTONIC, &a);
    for (int i = 0; i < runs; ++i) {
        pid_t pid;
        int status;
        if (posix_spawn(&pid, argv[2], &fa, NULL, argv + 2, environ) != 0) return 1;
        waitpid(pid, &status, 0);
    }
    clock_gettime(CLOCK_MONOTONIC, &b);
    printf("%.9f\n", ((b.tv_sec - a.tv_sec) + (b.tv_nsec - a.tv_nsec) / 1e9) / runs);
    return 0;
}
"""


def build_c(workdir, name, text):
    """A C program compiled with -O2; None when no C compiler is found."""
    cc = shutil.which("cc") or shutil.which("gcc") or shutil.which("clang")
    if not cc:
        return None
    src = os.path.join(workdir, name + ".c")
    exe = os.path.join(workdir, name)
    with open(src, "w") as f:
        f.write(text)
    subprocess.run([cc, "-O2", "-o", exe, src], check=True)
    return exe


def start_up(spawn_loop, argv, runs):
    """Seconds per run of a program started `runs` times, as the median of
    five such loops after one warm-up loop."""
    subprocess.run([spawn_loop, str(runs)] + argv, stdout=subprocess.DEVNULL)
    times = []
    for _ in range(5):
        out = subprocess.run([spawn_loop, str(runs)] + argv, stdout=subprocess.PIPE, check=True).stdout
        times.append(float(out))
    return statistics.median(times)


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


def print_rows(rows, corpus, args):
    print("LC_ALL=%s" % LOCALE)
    print("%-28s %10s %10s %7s %10s" % ("row", "vx s", "peer s", "ratio", "vx peak KB"))
    for name, mine, peer in rows:
        if args.only and args.only not in name:
            continue
        t_vx, t_peer, rss_vx = measure_pair(mine, peer, corpus, args.runs)
        print("%-28s %10.4f %10.4f %7.2f %10d" % (name, t_vx, t_peer, t_vx / t_peer, rss_vx))
        sys.stdout.flush()


def letter_rows(vx, args):
    """The operations that count letters on the second corpus; the peers
    count characters in a UTF-8 locale (gawk only where it is installed)."""
    corpus = os.path.join(HERE, "data", "letters-%dmb.txt" % args.size_mb)
    make_corpus(corpus, args.size_mb, letters=True)
    gawk = shutil.which("gawk") or "awk"
    rare = LETTER_RARE.upper()
    rows = [
        ("upper case", vx + " -t1", "sed 's/.*/\\U&/'"),
        ("letters 3 to 5", vx + " -l3 -L5", gawk + " '{ print substr($0, 3, 3) }'"),
        ("reverse", vx + " -t3", "rev"),
        ("wrap at 40", vx + " -w40",
         gawk + " '{ while (length($0) > 40) { print substr($0, 1, 40); $0 = substr($0, 41) } print }'"),
        ("no-case grip", vx + " -G3 -g" + rare, "grep -iF " + rare),
        ("no-case grips, three", vx + " -G3 -g" + rare + " -gÉCOLE -g東京", "grep -iF -e %s -e ÉCOLE -e 東京" % rare),
    ]
    print_rows(rows, corpus, args)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--vx", default=os.path.join(HERE, "..", "build", "vx"))
    ap.add_argument("--size-mb", type=int, default=200)
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--start-runs", type=int, default=500, help="runs per loop of the start-up row")
    ap.add_argument("--only", help="run only rows whose name contains this text")
    ap.add_argument("--tree", action="store_true", help="measure the tree walk instead")
    ap.add_argument("--locale", default="C", help="LC_ALL for every command (C.UTF-8: letters are characters)")
    ap.add_argument("--letters", action="store_true", help="the operations that count letters, on the second corpus")
    args = ap.parse_args()
    global LOCALE
    LOCALE = args.locale
    vx = os.path.abspath(args.vx)
    if args.tree:
        tree_walk(vx, args.runs)
        return
    if args.letters:
        letter_rows(vx, args)
        return
    corpus = os.path.join(HERE, "data", "corpus-%dmb.txt" % args.size_mb)
    make_corpus(corpus, args.size_mb)

    workdir = tempfile.mkdtemp(prefix="vx-bench-")
    line_loop = build_c(workdir, "line_loop", LINE_LOOP_C)
    spawn_loop = build_c(workdir, "spawn_loop", SPAWN_LOOP_C)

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
        ("replace a by b", vx + " -qa -rb", "tr a b"),
    ]
    # The fastest line searcher in common use, reading standard input.
    if shutil.which("rg"):
        rows += [
            ("rg: grip rare word", vx + " -g" + RARE, "rg -F " + RARE),
            ("rg: grip common word", vx + " -gthe", "rg -F the"),
            ("rg: plain word (drop)", vx + " the", "rg -vF the"),
            ("rg: ten grips, rare", vx + " " + grips(TEN_RARE), "rg -F " + each_e(TEN_RARE)),
            ("rg: ten grips, pairs", vx + " " + grips(TEN_PAIRS), "rg -F " + each_e(TEN_PAIRS)),
            ("rg: ten plain words, rare", vx + " " + plain(TEN_RARE), "rg -vF " + each_e(TEN_RARE)),
            ("rg: ten plain words, pairs", vx + " " + plain(TEN_PAIRS), "rg -vF " + each_e(TEN_PAIRS)),
        ]
    if line_loop:
        rows += [
            ("limit: drop repeated lines", vx + " -y2", line_loop),
            ("limit: prefix every line", vx + " '-b> '", line_loop),
        ]
    print_rows(rows, corpus, args)
    if spawn_loop and (not args.only or args.only in "start-up"):
        t_vx = start_up(spawn_loop, [vx], args.start_runs)
        t_cat = start_up(spawn_loop, [shutil.which("cat"), "/dev/null"], args.start_runs)
        print("%-28s %10.6f %10.6f %7.2f" % ("start-up (s per run)", t_vx, t_cat, t_vx / t_cat))
    shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    main()
