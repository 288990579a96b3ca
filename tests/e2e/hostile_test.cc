// The catalogue of hostile layouts and failures, run through the real
// binary: files that would feed a run its own output or be destroyed, FIFOs,
// sockets and endless devices met by a walk, a tree deeper than the path
// limit, exhausted memory and a closed pipe with SIGPIPE ignored. Each row
// is a shell command line with the files it starts with, what must hold
// afterwards and a time limit: a run that does not end within it fails.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "e2e.h"

namespace {

using vx_e2e::read_file;

// The rows fill these fields by position, and most of them are plain strings, so fields that
// changed places would still compile and would run the wrong text as a command. A new field
// belongs at the end, or needs a change in each row.
struct Row {
    // It heads the failure message, so it should tell what broke without a look at the command.
    const char* proves;   // what the row shows
    // Several rows use a FIFO named s as a side file to hold vx in mid-run. "exec 3>s" waits until
    // vx opens s for reading, one line lets the run begin its output, and while descriptor 3 stays
    // open vx sees no end of file. A signal sent then arrives at a known stage. "exec 3>&-" lets
    // go of the FIFO again.
    const char* command;  // bash, in the row's directory; vx is on the PATH
    // This runs after kBigFile, so f and f.orig are already there, and an empty string leaves just
    // those two. A row whose pattern would match them, such as -F'*', has to remove them first.
    const char* files;    // bash that makes the files the command starts with
    // This is the status of the whole bash line, which is often not that of vx. Rows that end in
    // "echo $? > ../code" expect 0 here and compare the code of vx in holds. A process that died
    // of a signal shows there as 128 plus its number: 143 is SIGTERM, 15.
    int code;             // the command's exit status
    // The text is compared whole, including anything bash itself prints. Where a message contains
    // the row's directory or the random part of a temporary name, the command sends it to ../msg
    // and holds compares it there.
    const char* err;      // the command's standard error, exactly
    const char* holds;    // bash run afterwards; it exits 0 when all is as it must be
    // It covers the command alone; making the files and checking afterwards have 60 seconds each.
    // Rows that need more time, such as the five tries with four runs at once, set a larger value.
    int seconds;          // the command's time limit
};

// Made before every row: a file of 20000 numbered lines (larger than any
// buffer, so a run that reads what it writes would never reach the end) and
// its copy to compare with.
const char* const kBigFile = "seq 1 20000 > f && cp f f.orig";

// Waits, in the row's command, until the temporary file of the run just
// started in the background exists (a shell builtin, so that the run is
// caught early).
#define WAIT_FOR_TEMPORARY "until compgen -G 'tmp/*' > /dev/null; do :; done; "

// A chain of 1500 directories named "level" (about 9000 bytes of path, over
// twice the system's limit) with a file at its bottom and one beside the
// 700th, which the walk comes back up to; made relative to each directory
// in turn, as no full name of the bottom would be accepted.
const char* const kDeepChain =
    "python3 -c '\n"
    "import os\n"
    "fd = os.open(\".\", os.O_RDONLY)\n"
    "for i in range(1500):\n"
    "    os.mkdir(\"level\", dir_fd=fd)\n"
    "    if i == 700:\n"
    "        with os.fdopen(os.open(\"side\", os.O_CREAT | os.O_WRONLY, 0o644, dir_fd=fd), \"w\") as f:\n"
    "            f.write(\"beside\\n\")\n"
    "    fd = os.open(\"level\", os.O_RDONLY, dir_fd=fd)\n"
    "with os.fdopen(os.open(\"bottom\", os.O_CREAT | os.O_WRONLY, 0o644, dir_fd=fd), \"w\") as f:\n"
    "    f.write(\"at the bottom\\n\")\n"
    "'";

// The deep chain, and tmp/ for the temporary files.
const std::string kDeepChainAndTmp = std::string(kDeepChain) + " && mkdir tmp";

// Each row starts in a fresh directory and depends on no other row, so they can be added, removed
// or moved freely. Captured output goes to names such as ../out, ../msg and ../code, beside the
// row's directory, where a pattern or a walk in it does not meet them. One row takes its files
// from kDeepChainAndTmp.c_str(), so that string must be defined above the table, to be built
// first, and must not change while the table is in use.
const Row kRows[] = {
    // Files that would feed a run its own output, or be destroyed.
    {"an -^ file that is the standard input read is not used: no run grows it without end",
     "vx -^f -+1 < f > ../out", kBigFile, 1, "vx: f: input file is output file\n",
     "cmp f f.orig && cmp ../out f.orig", 20},
    {"an -^ file that is the standard input read is not emptied either", "vx -^f < f > ../out", kBigFile, 1,
     "vx: f: input file is output file\n", "cmp f f.orig && cmp ../out f.orig", 20},
    {"an -^ file that is the standard input an empty -f name reads is not emptied",
     "printf 'G\\n' > g && vx -fg -f -^f < f > ../out", kBigFile, 1, "vx: f: input file is output file\n",
     "cmp f f.orig && { printf 'G\\n'; cat f.orig; } | cmp - ../out", 20},
    {"an -^ file that is standard input not read by the run is used", "vx -fg -^f < f",
     "printf 'G\\n' > g && printf 'old\\n' > f", 0, "", "[ \"$(cat f)\" = G ]", 20},
    {"an input named by -f that is standard output (appended to) is not read", "vx -ff >> f", kBigFile, 1,
     "vx: f: input file is output file\n", "cmp f f.orig", 20},
    {"standard input that is standard output (appended to) is not read", "vx < f >> f", kBigFile, 1,
     "vx: standard input: input file is output file\n", "cmp f f.orig", 20},
    {"a -F match that is standard output is not read; the other inputs are", "vx -F'*' -X2 >> f",
     "rm f f.orig && printf 'A\\n' > a && printf 'old\\n' > f", 1, "vx: f: input file is output file\n",
     "[ \"$(cat f)\" = \"$(printf 'old\\nA')\" ]", 20},
    {"an input that is standard error taking a line of text for every line (-V) is not read",
     "vx -V '-ba\n' -ff 2>> f > ../out", kBigFile, 1, "",
     "head -n 20000 f | cmp - f.orig && [ \"$(tail -n 1 f)\" = 'vx: f: input file is output file' ] && [ ! -s ../out ]",
     20},
    {"standard output that is not a regular file is no input", "vx -f/dev/null > /dev/null", "", 0, "", "true",
     20},
    {"an -^ file that is a side file is passed over, the side file kept", "vx -fa -us -^s > ../out",
     "printf 'a1\\na2\\n' > a && printf 'S1\\nS2\\n' > s", 0, "Output file s is also an input: not used\n",
     "[ \"$(cat s)\" = \"$(printf 'S1\\nS2')\" ] && [ \"$(cat ../out)\" = \"$(printf 'S1a1\\nS2a2')\" ]", 20},
    {"an -^ file that is a right side file through a link is passed over", "vx -fa -Ul -^s > ../out",
     "printf 'a1\\n' > a && printf 'S1\\n' > s && ln -s s l", 0, "Output file s is also an input: not used\n",
     "[ \"$(cat s)\" = S1 ] && [ \"$(cat ../out)\" = a1S1 ]", 20},

    // The walk and the pattern matches never block and never run without end.
    {"a FIFO met by the walk is passed over; the files around it are read", "vx -fd -+0 -X4 > ../out",
     "mkdir d && printf 'A\\n' > d/a && mkfifo d/m && printf 'Z\\n' > d/z", 0, "",
     "[ \"$(cat ../out)\" = \"$(printf '\\nINPUT [1]: d/a\\nA\\n\\nINPUT [3]: d/z\\nZ')\" ]", 10},
    {"a FIFO matched by -F is passed over", "vx -F'd/*' -X2 > ../out",
     "mkdir d && printf 'A\\n' > d/a && mkfifo d/m && printf 'Z\\n' > d/z", 0, "",
     "[ \"$(cat ../out)\" = \"$(printf 'A\\nZ')\" ]", 10},
    {"a link to a FIFO met by the walk is passed over", "vx -fd -+0 > ../out",
     "mkdir d && printf 'A\\n' > d/a && mkfifo m && ln -s ../m d/link", 0, "", "[ \"$(cat ../out)\" = A ]", 10},
    {"a link to /dev/zero met by the walk is passed over", "vx -fd -+0 > ../out",
     "mkdir d && printf 'A\\n' > d/a && ln -s /dev/zero d/zero", 0, "", "[ \"$(cat ../out)\" = A ]", 10},
    {"a link to /dev/zero matched by -F is passed over", "vx -F'd/*' -X2 > ../out",
     "mkdir d && printf 'A\\n' > d/a && ln -s /dev/zero d/zero", 0, "", "[ \"$(cat ../out)\" = A ]", 10},
    {"a socket met by the walk is passed over", "vx -fd -+0 > ../out",
     "mkdir d && printf 'A\\n' > d/a && python3 -c 'import socket; socket.socket(socket.AF_UNIX).bind(\"d/s\")'", 0,
     "", "[ \"$(cat ../out)\" = A ]", 10},
    {"a FIFO given by -f is still read", "(sleep 0.3; printf 'through\\n' > m) & vx -fm > ../out; wait",
     "mkfifo m", 0, "", "[ \"$(cat ../out)\" = through ]", 20},

    // Deep trees.
    {"a chain of 1500 directories is walked to its bottom, the names shown whole",
     "vx -flevel -+0 -X4 > ../out", kDeepChain, 0, "",
     "grep -c '^INPUT' ../out | grep -qx 2 && grep -qx 'at the bottom' ../out && tail -1 ../out | grep -qx beside && "
     "grep '^INPUT \\[1\\]' ../out | awk '{ exit !(length($3) == 1500 * 6 + 6) }' && "
     "grep '^INPUT \\[2\\]' ../out | awk '{ exit !(length($3) == 700 * 6 + 4) }'",
     60},

    // Exhausted memory.
    {"a replacement that cannot get its memory ends with the message of exhausted memory",
     "ulimit -v 300000; vx -qa \"-r$(head -c 30000 /dev/zero | tr '\\0' x)\" < line > ../out",
     "head -c 20000 /dev/zero | tr '\\0' a > line && echo >> line", 1, "\nLack of memory.", "[ ! -s ../out ]", 30},

    // A break signal during an in-place rewrite: the side file, a FIFO,
    // holds the run where the row wants it. Background jobs of a script
    // ignore SIGINT and SIGQUIT unless job control is on (set -m), so
    // SIGTERM is the break here; a stop ordered from outside ends with
    // 128 + the signal unless a fifth -& value is given.
    {"a break before the temporary file exists leaves the input and no temporary file",
     "TMPDIR=tmp vx -{3 -X13 -us -ff & sleep 0.3; kill -TERM $!; wait $!; echo $? > ../code", "mkdir tmp && mkfifo s",
     0, "", "cmp f f.orig && [ -z \"$(ls tmp)\" ] && [ \"$(cat ../code)\" = 143 ]", 20},
    {"a break while the temporary file is written leaves the input and no temporary file",
     "TMPDIR=tmp vx -{3 -X13 -us -ff & exec 3>s; printf 'x\\n' >&3; sleep 0.3; ls tmp > ../during; "
     "kill -TERM $!; wait $!; echo $? > ../code",
     "mkdir tmp && mkfifo s", 0, "",
     "cmp f f.orig && [ -s ../during ] && [ -z \"$(ls tmp)\" ] && [ \"$(cat ../code)\" = 143 ]", 20},
    {"SIGINT ends with 0; SIGTERM, SIGHUP and SIGQUIT end with 128 + the signal, a fifth -& value with that value",
     "set -m; exec 2> /dev/null; for s in INT TERM HUP QUIT; do TMPDIR=tmp vx -{3 -X13 -us -ff & exec 3>s; printf 'x\\n' >&3; " WAIT_FOR_TEMPORARY
     "kill -$s $!; wait $!; echo -n \"$? \" >> ../codes; exec 3>&-; done; "
     "TMPDIR=tmp vx -\\&0 -\\&0 -\\&0 -\\&0 -\\&7 -{3 -X13 -us -ff & exec 3>s; printf 'x\\n' >&3; " WAIT_FOR_TEMPORARY
     "kill -TERM $!; wait $!; echo -n $? >> ../codes",
     "mkdir tmp && mkfifo s", 0, "", "cmp f f.orig && [ -z \"$(ls tmp)\" ] && [ \"$(cat ../codes)\" = '0 143 129 131 7' ]", 30},
    {"SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM and SIGPROF get the clean-up of a break and end with 128 + the signal",
     "for s in USR1 USR2 ALRM VTALRM PROF; do TMPDIR=tmp vx -{3 -X13 -us -ff & exec 3>s; printf 'x\\n' >&3; "
     WAIT_FOR_TEMPORARY "kill -$s $!; wait $!; echo -n \"$? \" >> ../codes; exec 3>&-; "
     "[ -z \"$(ls tmp)\" ] || echo $s >> ../left; done",
     "mkdir tmp && mkfifo s", 0, "", "cmp f f.orig && [ ! -e ../left ] && [ \"$(cat ../codes)\" = '138 140 142 154 155 ' ]",
     30},
    {"a fault (SIGSEGV, SIGBUS, SIGABRT) deletes the temporary file, then the process dies of its signal",
     "ulimit -c 0; for s in SEGV BUS ABRT; do TMPDIR=tmp vx -{3 -X13 -us -ff & exec 3>s; printf 'x\\n' >&3; "
     WAIT_FOR_TEMPORARY "kill -$s $!; wait $!; echo -n \"$? \" >> ../codes; exec 3>&-; "
     "[ -z \"$(ls tmp)\" ] || echo $s >> ../left; done 2> /dev/null",
     "mkdir tmp && mkfifo s", 0, "", "cmp f f.orig && [ ! -e ../left ] && [ \"$(cat ../codes)\" = '139 135 134 ' ]", 30},
    {"a signal ignored when vx starts stays ignored: the rewrite goes on to its end",
     "trap '' USR1; TMPDIR=tmp vx -{3 -X13 -qa -rb -us -ff & exec 3>s; printf 'x\\n' >&3; " WAIT_FOR_TEMPORARY
     "kill -USR1 $!; sleep 0.2; exec 3>&-; wait $!; echo $? > ../code",
     "mkdir tmp && mkfifo s", 0, "", "! cmp -s f f.orig && [ -z \"$(ls tmp)\" ] && [ \"$(cat ../code)\" = 0 ]", 30},
    {"a write past the file size limit fails and is named; the input stays, no temporary file is left",
     "ulimit -f 40; TMPDIR=tmp vx -{3 -X13 -qa -rb -fbig 2> ../msg; echo $? > ../code",
     "mkdir tmp && seq 1 20000 | sed 's/$/ a/' > big && cp big big.orig", 0, "",
     "cmp big big.orig && [ \"$(cat ../code)\" = 1 ] && [ -z \"$(ls tmp)\" ] && "
     "grep -qx 'Incomplete tmp/tmp-big-......, big not updated' ../msg",
     20},

    // Files written in place: the file read is the file written.
    {"a name with .. after a linked directory rewrites the file the kernel reads, not its namesake",
     "TMPDIR=tmp vx -{3 -X13 -qcolour -rcolor -flink/../a.txt && TMPDIR=tmp vx -{3 -X13 -qcolour -rcolor "
     "'-Flink/../*.txt' -X2",
     "mkdir -p real/sub tmp && ln -s real/sub link && echo precious > a.txt && printf 'colour\\nbrown\\n' > real/a.txt "
     "&& echo colour > real/b.txt",
     0, "",
     "[ \"$(cat a.txt)\" = precious ] && [ \"$(cat real/a.txt)\" = \"$(printf 'color\\nbrown')\" ] && "
     "[ \"$(cat real/b.txt)\" = color ] && [ ! -e b.txt ]",
     20},
    {"the copy back goes into the file that was read: a link put in its name meanwhile is not written through",
     "TMPDIR=tmp vx -{3 -X13 -qa -rbb -fbig.txt 2> ../msg & " WAIT_FOR_TEMPORARY
     "kill -STOP $!; mv big.txt big.moved; ln -s victim big.txt; kill -CONT $!; wait $!; echo $? > ../code",
     "mkdir tmp && seq 1 2000000 | sed 's/$/ a/' > big.txt && cp big.txt big.orig && echo precious > victim", 0, "",
     "[ \"$(cat victim)\" = precious ] && cmp big.moved big.orig && [ \"$(cat ../code)\" = 1 ] && t=$(ls tmp) && "
     "case $t in tmp-big.txt-?\?\?\?\?\?) ;; *) false ;; esac && "
     "[ \"$(cat ../msg)\" = \"vx: big.txt changed while it was rewritten: not updated, its new text is kept in tmp/$t\" ] && "
     "sed 's/a/bb/g' big.orig | cmp - tmp/$t",
     60},
    {"the copy back goes through the directory the walk holds: a walked directory swapped for a link is not "
     "written through",
     "TMPDIR=tmp vx -{3 -X13 -qa -rbb -fd -+0 & " WAIT_FOR_TEMPORARY
     "kill -STOP $!; mv d d.moved; mkdir other; ln -s other d; kill -CONT $!; wait $!; echo $? > ../code",
     "mkdir tmp d && seq 1 2000000 | sed 's/$/ a/' > d/big.txt && cp d/big.txt big.orig", 0, "",
     "[ \"$(cat ../code)\" = 0 ] && [ -z \"$(ls other)\" ] && sed 's/a/bb/g' big.orig | cmp - d.moved/big.txt && "
     "[ -z \"$(ls tmp)\" ]",
     60},
    {"runs of vx on one file take turns: four at once lose nothing (five tries)",
     "for try in 1 2 3 4 5; do cp n.orig n.txt; printf -- '-fn.txt\\0%.0s' 1 2 3 4 | "
     "TMPDIR=tmp xargs -0 -P 4 -n 1 vx -{3 -X13 -q1 -r11 || exit 1; cmp -s n.txt n.want || exit 2; done",
     "mkdir tmp && seq 1 100000 > n.orig && sed 's/1/1111111111111111/g' n.orig > n.want", 0, "",
     "[ -z \"$(ls tmp)\" ]", 120},
    {"runs of vx through two hard links of one file take turns as well (five tries)",
     "for try in 1 2 3 4 5; do cp n.orig n.txt; printf -- '-fn.txt\\0-fm.txt\\0-fn.txt\\0-fm.txt\\0' | "
     "TMPDIR=tmp xargs -0 -P 4 -n 1 vx -{3 -X13 -q1 -r11 || exit 1; cmp -s n.txt n.want || exit 2; done",
     "mkdir tmp && seq 1 100000 > n.orig && cp n.orig n.txt && ln n.txt m.txt && "
     "sed 's/1/1111111111111111/g' n.orig > n.want",
     0, "", "[ -z \"$(ls tmp)\" ]", 120},
    {"a run cut short by a failed standard error (-V) copies nothing back: full, closed, a closed pipe",
     "TMPDIR=tmp vx -{3 -X13 -V '-b>' -fv.txt 2> /dev/full; echo $? > ../code1; "
     "TMPDIR=tmp vx -{3 -X13 -V '-b>' -fv.txt 2>&-; echo $? > ../code2; "
     "{ trap '' PIPE; TMPDIR=tmp vx -{3 -X13 -V '-b>' -fv.txt 2>&1 > /dev/null; echo $? > ../code3; } | "
     "head -c 1 > /dev/null",
     "mkdir tmp && seq 1 200000 > v.txt && cp v.txt v.orig", 0, "",
     "cmp v.txt v.orig && [ \"$(cat ../code1 ../code2 ../code3)\" = \"$(printf '1\\n1\\n1')\" ] && [ -z \"$(ls tmp)\" ]",
     30},
    {"with standard error closed, the -^ file does not take its place, and with it the headers",
     "vx -^out -F'*.txt' 2>&-", "printf 'aaa\\n' > a.txt", 0, "", "[ \"$(cat out)\" = aaa ]", 20},
    {"a file holding a NUL byte is not rewritten in place", "TMPDIR=tmp vx -{3 -X13 -qzz -ryy -fb.dat",
     "mkdir tmp && printf 'bin\\0ary\\0' > b.dat && cp b.dat b.orig", 1, "vx: b.dat holds a NUL byte: not updated\n",
     "cmp b.dat b.orig && [ -z \"$(ls tmp)\" ]", 20},
    {"a result equal to its input is neither asked about nor written: the input keeps its times",
     "TMPDIR=tmp vx -{1 -qzz -ryy -fa.txt && TMPDIR=tmp vx -{3 -X13 -qzz -ryy -fa.txt",
     "mkdir tmp && echo plain > a.txt && touch -d '2000-01-01 00:00:00 UTC' a.txt", 0, "",
     "[ \"$(stat -c %Y a.txt)\" = 946684800 ] && [ -z \"$(ls tmp)\" ]", 20},
    {"a filewise output that is another input is refused; that input is not processed",
     "TMPDIR=tmp vx -{3 -X13 -} -}.txt -fp -fp.txt 2> ../msg; echo $? > ../code",
     "mkdir tmp && echo AAA > p && echo 'BBB precious' > p.txt", 0, "",
     "[ \"$(cat p.txt)\" = 'BBB precious' ] && [ \"$(cat p.txt.txt)\" = 'BBB precious' ] && "
     "[ \"$(cat ../code)\" = 1 ] && [ \"$(cat ../msg)\" = \"vx: $PWD/p.txt: input file is output file\" ]",
     20},
    {"a filewise output that is a side file is refused; the side file stays",
     "TMPDIR=tmp vx -{3 -X13 -} -}.txt -+3 -us.txt -fs 2> ../msg; echo $? > ../code",
     "mkdir tmp && echo AAA > s && printf 'S1\\nS2\\n' > s.txt", 0, "",
     "[ \"$(cat s.txt)\" = \"$(printf 'S1\\nS2')\" ] && [ \"$(cat s)\" = AAA ] && [ \"$(cat ../code)\" = 1 ] && "
     "[ \"$(cat ../msg)\" = \"vx: $PWD/s.txt: input file is output file\" ]",
     20},
    {"a filewise output under a root of the walk is refused: no input is overwritten before it is read",
     "TMPDIR=tmp vx -{4 -X13 -}b/ -} -ftree -+0 2> ../msg; echo $? > ../code",
     "mkdir -p tmp tree/b && echo A > tree/a.txt && echo B > tree/b/a.txt", 0, "",
     "[ \"$(cat tree/a.txt)\" = A ] && [ \"$(cat tree/b/a.txt)\" = B ] && [ ! -e tree/b/b ] && "
     "[ \"$(cat ../code)\" = 1 ] && grep -qx \"vx: $PWD/tree/b/a.txt: input file is output file\" ../msg",
     20},
    {"the walk and -F do not rewrite through a link to a file out of the tree",
     "TMPDIR=tmp vx -{3 -X13 -qcolour -rcolor -+0 -ftree; a=$?; "
     "TMPDIR=tmp vx -{3 -X13 -qcolour -rcolor '-Ftree/*.txt' -X2; echo $a $? > ../codes",
     "mkdir tmp tree out && echo colour > tree/a.txt && printf 'keep\\0me\\0' > out/db && cp out/db db.orig && "
     "ln -s ../out/db tree/db.txt",
     0, "vx: tree/db.txt is reached through a link: not updated\nvx: tree/db.txt is reached through a link: not updated\n",
     "cmp out/db db.orig && [ \"$(cat tree/a.txt)\" = color ] && [ \"$(cat ../codes)\" = '1 1' ]", 20},
    {"the walk does not write into a linked directory it came down through", "TMPDIR=tmp vx -{3 -X13 -qcolour -rcolor -+0 -ftree",
     "mkdir tmp tree outside && echo colour > tree/a.txt && echo colour > outside/x.txt && ln -s ../outside tree/ext", 1,
     "vx: tree/ext/x.txt is reached through a link: not updated\n",
     "[ \"$(cat outside/x.txt)\" = colour ] && [ \"$(cat tree/a.txt)\" = color ]", 20},
    {"a FIFO is not rewritten in place, decided without waiting",
     "(seq 1 100000 > ff &); TMPDIR=tmp vx -{3 -X13 -q1 -rX -fff", "mkdir tmp && mkfifo ff", 1,
     "vx: ff is not a regular file: not updated\n", "[ -z \"$(ls tmp)\" ]", 10},
    {"standard input named /dev/stdin is not rewritten in place", "seq 1 10 | TMPDIR=tmp vx -{3 -X13 -q1 -rX -f/dev/stdin",
     "mkdir tmp", 1, "vx: /dev/stdin is not a regular file: not updated\n", "[ -z \"$(ls tmp)\" ]", 10},
    {"an input 1500 directories down is rewritten in place through the directories the walk holds",
     "TMPDIR=tmp vx -{3 -X13 -qat -rAT -flevel -+0", kDeepChainAndTmp.c_str(), 0, "",
     "python3 -c '\n"
     "import os\n"
     "fd = os.open(\".\", os.O_RDONLY)\n"
     "for i in range(1500):\n"
     "    fd = os.open(\"level\", os.O_RDONLY, dir_fd=fd)\n"
     "print(os.read(os.open(\"bottom\", os.O_RDONLY, dir_fd=fd), 100).decode(), end=\"\")\n"
     "' | grep -qx 'AT the bottom' && [ -z \"$(ls tmp)\" ]",
     120},

    // Side files that are the run's own output.
    {"standard output that is a side file is not used as one", "vx -us -fi >> s",
     "printf 's1\\ns2\\n' > s && seq 1 3 > i", 1, "vx: s: input file is output file\n",
     "[ \"$(cat s)\" = \"$(printf 's1\\ns2\\n1\\n2\\n3')\" ]", 20},
    {"standard error under -V that is a side file is not used as one", "vx -us -+3 -V -b. -fi 2>> s > ../out",
     "printf 's1\\ns2\\n' > s && seq 1 3 > i", 1, "",
     "[ \"$(cat s)\" = \"$(printf 's1\\ns2\\nvx: s: input file is output file\\n...')\" ] && "
     "[ \"$(cat ../out)\" = \"$(printf '1\\n2\\n3')\" ]",
     20},

    // The environment block.
    {"an environment block that is a directory is named with the reason; nothing is locked or replaced",
     "echo A=1 | VXENV=$PWD/envdir vx -= 2> ../msg; echo $? > ../code; "
     "echo A=1 | VXENV=$PWD/envdir vx -= -x17 2> /dev/null; echo $? >> ../code",
     "mkdir envdir", 0, "",
     "[ \"$(cat ../msg)\" = \"vx: $PWD/envdir: Is a directory\" ] && [ \"$(cat ../code)\" = \"$(printf '1\\n2')\" ] && "
     "[ ! -e envdir.lock ] && [ -z \"$(ls envdir)\" ]",
     20},
    {"an environment block in a missing directory is named with the reason",
     "echo A=1 | VXENV=$PWD/nodir/vars vx -= 2> ../msg; echo $? > ../code", "", 0, "",
     "[ \"$(cat ../msg)\" = \"vx: $PWD/nodir/vars: No such file or directory\" ] && [ \"$(cat ../code)\" = 1 ]", 20},
    {"an environment block that is a FIFO is never opened", "echo A=1 | VXENV=$PWD/fifo vx -= 2> ../msg; echo $? > ../code",
     "mkfifo fifo", 0, "",
     "[ \"$(cat ../msg)\" = \"vx: $PWD/fifo: Not a regular file\" ] && [ \"$(cat ../code)\" = 1 ] && [ ! -e fifo.lock ]", 10},
    {"an environment block behind a link loop is named with the reason",
     "echo A=1 | VXENV=$PWD/loop1 vx -= 2> ../msg; echo $? > ../code", "ln -s loop2 loop1 && ln -s loop1 loop2", 0, "",
     "[ \"$(cat ../msg)\" = \"vx: $PWD/loop1: Too many levels of symbolic links\" ] && [ \"$(cat ../code)\" = 1 ] && "
     "[ ! -e loop1.lock ]",
     20},
    {"a lock path that is a planted link is refused, and nothing is made where it points",
     "echo A=1 | VXENV=$PWD/vars vx -= 2> ../msg; echo $? > ../code", "ln -s \"$PWD/anything\" vars.lock", 0, "",
     "[ ! -e anything ] && [ ! -e vars ] && [ \"$(cat ../code)\" = 1 ] && "
     "[ \"$(cat ../msg)\" = \"vx: $PWD/vars.lock: a symbolic link, not used as the lock\" ]",
     20},
    {"a block another user owns keeps its owner, group and mode when root edits it", "echo B=2 | VXENV=$PWD/vars vx -=",
     "printf 'A=1\\0\\0' > vars && chmod 640 vars && { chown 65534:65534 vars 2> /dev/null; true; } && "
     "stat -c %u:%g:%a vars > ../before",
     0, "", "[ \"$(stat -c %u:%g:%a vars)\" = \"$(cat ../before)\" ] && [ \"$(tr '\\0' ' ' < vars)\" = 'A=1 B=2  ' ]", 20},

    // Write errors.
    {"with SIGPIPE ignored, a closed pipe ends the run at once, quietly, with code 1",
     "(trap '' PIPE; yes 2>/dev/null | vx; echo $? > ../code) | head -1 > ../out", "", 0, "",
     "[ \"$(cat ../out)\" = y ] && [ \"$(cat ../code)\" = 1 ]", 20},
    {"the same on the path of every line", "(trap '' PIPE; yes 2>/dev/null | vx -gy -#; echo $? > ../code) | head -1 > /dev/null",
     "", 0, "", "[ \"$(cat ../code)\" = 1 ]", 20},
    {"the same from a file, on the path that maps bytes",
     "(trap '' PIPE; vx -f/dev/zero -t1 2>/dev/null; echo $? > ../code) | head -c 10 > /dev/null", "", 0, "",
     "[ \"$(cat ../code)\" = 1 ]", 20},
    {"the same when the closed pipe is standard error taking the affixes (-V)",
     "(trap '' PIPE; yes 2>/dev/null | vx -V -b. 2>&1 >/dev/null; echo $? > ../code) | head -c 10 > /dev/null", "", 0,
     "", "[ \"$(cat ../code)\" = 1 ]", 20},
    {"a full disk on standard output is named, with code 1", "vx -ff > /dev/full", kBigFile, 1,
     "vx: write error on standard output: No space left on device\n", "cmp f f.orig", 20},
};

// The directory holding "vx", a link to the binary under test.
std::string binary_directory() {
    // The function-local static makes the directory on the first call, and later calls return the
    // same name. That first call has to come from the test process: run_bash also calls this in
    // the forked child, where a first call would make another directory for each command.
    static const std::string dir = [] {
        // mkdtemp writes the random letters over the X's, so this must be a writable array and not
        // a pointer to a literal.
        char tmpl[] = "/tmp/vx-hostile-bin-XXXXXX";
        const char* made = mkdtemp(tmpl);
        // An empty string stands for failure, here and when the link cannot be made. The test
        // asserts that it is not empty before it runs a row.
        if (!made) return std::string();
        const std::string d = made;
        // The link lets the rows say plain "vx", whatever the path of the binary. Its target is
        // the text of VX_BINARY, which should be an absolute path: a relative one would be
        // resolved from the new directory.
        if (::symlink(VX_BINARY, (d + "/vx").c_str()) != 0) return std::string();
        return d;
    }();
    return dir;
}

// code means something only when ended is true. A command that ran past its limit, or could not be
// waited for, keeps -1 and false, and -1 is no status a command can have, so it never passes for
// an expected one.
struct Result {
    int code = -1;
    bool ended = false;
};

// Runs bash on the line in the directory, in a process group of its own,
// standard input empty; the group is killed once the limit is past.
Result run_bash(const std::string& line, const std::string& dir, const std::string& err_path, int seconds) {
    const pid_t pid = fork();
    // The child leaves this block by execve or _exit. A normal exit would run the test program's
    // exit handlers and could write its buffered output a second time.
    if (pid == 0) {
        // Parent and child both make this call, since either may run first. The group then exists
        // before bash can start anything and before the parent might kill it.
        setpgid(0, 0);
        // A command that reads standard input without redirecting it meets the end of file at
        // once, instead of waiting on the terminal of whoever runs the tests.
        const int in = ::open("/dev/null", O_RDONLY);
        // The file is opened before the change of directory and emptied if it exists, so it holds
        // the messages of this command alone.
        const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // 127 is also what a shell gives for a command it cannot find. A failed setup therefore
        // shows as a wrong exit code and not as a time-out.
        if (in < 0 || err < 0 || chdir(dir.c_str()) != 0) _exit(127);
        // Standard output is not redirected, so a command that wants its output checked has to
        // send it to a file itself.
        dup2(in, 0);
        dup2(err, 2);
        // The directory with the link comes first, so "vx" means the binary under test even where
        // another one is installed. The system directories after it provide seq, awk, python3 and
        // the other tools of the rows.
        const std::string path = "PATH=" + binary_directory() + ":/usr/local/bin:/usr/bin:/bin";
        // execve takes pointers to non-const characters but does not change the strings, hence the
        // casts. The line is handed over as one argument, so it needs no quoting beyond what bash
        // itself interprets.
        char* const argv[] = {const_cast<char*>("bash"), const_cast<char*>("-c"), const_cast<char*>(line.c_str()),
                              nullptr};
        // These two variables are the whole environment. A TMPDIR or VXENV set by the person
        // running the tests does not reach vx, and rows that need one set it in the command.
        // LC_ALL=C keeps system messages such as "No space left on device" in the wording the rows
        // expect.
        char* const envp[] = {const_cast<char*>(path.c_str()), const_cast<char*>("LC_ALL=C"), nullptr};
        // A successful execve does not return, so the line after it is reached only when bash
        // could not be started.
        execve("/bin/bash", argv, envp);
        _exit(127);
    }
    // The result is not checked: the call may fail because the child has already started bash, and
    // by then the child has made the group itself.
    setpgid(pid, pid);
    Result r;
    // The steady clock does not jump when the system time is set, so the limit is neither
    // shortened nor stretched by that.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    for (;;) {
        // WNOHANG returns 0 while the command still runs, which leaves the loop free to watch the
        // deadline. A plain waitpid would hang together with a command that hangs, the very thing
        // many rows are there to detect.
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            r.ended = true;
            break;
        }
        // An interrupted wait is tried again. After another error there is nothing to wait for, so
        // the loop stops with ended still false and the row is reported as not having ended.
        if (done < 0 && errno != EINTR) break;
        // The clock is looked at after waitpid, so a command that finished during the last sleep
        // still counts as ended even if the limit has just passed.
        if (std::chrono::steady_clock::now() > deadline) {
            // The negative number addresses the whole group. Killing bash alone would leave a
            // hanging vx behind, perhaps still reading or writing the row's files.
            kill(-pid, SIGKILL);
            // This wait may block, because SIGKILL cannot be ignored. It collects the dead process
            // so that no zombie remains, and ended stays false.
            waitpid(pid, &status, 0);
            break;
        }
        // The pause keeps the loop from using a whole processor, at the price of noticing the end
        // of a command up to about 5 ms late.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Whatever the command left running in its group goes too.
    kill(-pid, SIGKILL);
    // A death by signal is folded into the number a shell would show: SIGKILL, 9, becomes 137. The
    // status is read only after a normal end of the loop, so a command killed at its limit keeps
    // -1 and does not show 137.
    if (r.ended) r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

// For each row the test runs bash three times in one directory: to make the files, to run the
// command and to check what it left. A failure in the setup stops the test, while a row that does
// not hold is reported and the next one follows.
TEST(HostileLayouts, Catalogue) {
    // Besides checking the link, this makes the first call of binary_directory, before run_bash
    // forks, so that the children inherit the finished name.
    ASSERT_FALSE(binary_directory().empty());
    for (const Row& row : kRows) {
#ifdef VX_SANITIZED
        // A sanitizer build reserves terabytes of address space at start,
        // which a limit on it forbids: such rows are for the plain builds.
        if (std::string(row.command).starts_with("ulimit -v")) continue;
#endif
        // A fresh copy of the pattern is needed for each row, since mkdtemp replaces its X's.
        char tmpl[] = "/tmp/vx-hostile-XXXXXX";
        const char* made = mkdtemp(tmpl);
        ASSERT_NE(made, nullptr);
        // base keeps what the test captures, and the command runs one level below in work. Its
        // files are thus separate from the captured output, which the rows reach by "..".
        const std::string base = made, work = base + "/work";
        ::mkdir(work.c_str(), 0777);
        // "&&" with nothing after it would be a syntax error in bash, so it is added only when the
        // row has text of its own: "mkfifo m" gives "seq 1 20000 > f && cp f f.orig && mkfifo m".
        // It also keeps the row's part from starting when the big file could not be made.
        const std::string prepare = std::string(kBigFile) + (row.files[0] ? std::string(" && ") + row.files : "");
        // The messages of this step go to a file of their own, because base + "/err" is compared
        // exactly with what the row expects.
        const Result made_files = run_bash(prepare, work, base + "/prepare.err", 60);
        // An assertion, because a row whose files are missing proves nothing. Running out of time
        // is caught here as well, since the code is then -1.
        ASSERT_EQ(made_files.code, 0) << row.proves << ": the files were not made: " << read_file(base + "/prepare.err");

        const Result r = run_bash(row.command, work, base + "/err", row.seconds);
        // All that is wrong with the row is gathered before it is reported, as the exit code, the
        // messages and the files together tell more than the first difference. Each part begins
        // with a line break, to stand under the row's title.
        std::string wrong;
        // The exit code is compared only for a command that ended, as otherwise it is the -1 of
        // Result and would add a second, meaningless complaint.
        if (!r.ended) wrong += "\n  did not end within " + std::to_string(row.seconds) + " s";
        else if (r.code != row.code) wrong += "\n  exit expected " + std::to_string(row.code) + ", actual " + std::to_string(r.code);
        const std::string err = read_file(base + "/err");
        // Messages are compared after a time-out too, since they may show how far the run came.
        // escaped() is applied to both texts so that they can be compared on one line each.
        if (err != row.err) {
            wrong += "\n  stderr expected: \"" + vx_e2e::escaped(row.err) + "\"\n  stderr actual:   \"" +
                     vx_e2e::escaped(err) + "\"";
        }
        // A command killed at its limit leaves its files at some chance stage, so a check of them
        // would say nothing more.
        if (r.ended) {
            // run_bash has killed the command's group before it returned, so a job left in that
            // group does not change the files during the check. The check runs in the same
            // directory and must exit with 0; a check that cannot finish gives -1 and fails as
            // well.
            const Result holds = run_bash(row.holds, work, base + "/holds.err", 60);
            if (holds.code != 0) wrong += "\n  afterwards this does not hold: " + std::string(row.holds);
        }
        // An expectation and not an assertion, so that one bad row does not hide the results of
        // those after it. The message ends with a line to paste into a shell, which runs the
        // command again in the directory that was kept.
        EXPECT_TRUE(wrong.empty()) << "row: " << row.proves << wrong << "\n  replay: cd " << work
                                   << " && PATH=" << binary_directory() << ":$PATH bash -c '" << row.command << "'";
        // The directory of a failed row stays, with the captured files beside work, for a look at
        // what happened. A row that passed takes everything under base with it.
        if (wrong.empty()) vx_e2e::remove_tree(base);
    }
    // This comes after the last row: binary_directory goes on returning the stored name and does
    // not make the directory again, so no command that needs vx may run after this point.
    vx_e2e::remove_tree(binary_directory());
}

}  // namespace
