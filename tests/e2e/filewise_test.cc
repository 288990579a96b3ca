// End-to-end: filewise output (-{) through the binary, with standard input
// not a terminal, so every question is answered no: inputs rewritten in
// place, outputs beside them, directories made, renaming, appending, full
// disks and the exit code of each failure.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <memory>

#include "e2e.h"

using vx_e2e::Case;
using vx_e2e::File;

namespace {

// What the names hold in a directory, "." and ".." left out.
std::vector<std::string> entries(const std::string& dir) {
    // A directory that cannot be opened gives an empty list, just as an empty one does, so a
    // caller cannot tell the two apart. The names come in the order the directory yields them,
    // which is not sorted.
    std::vector<std::string> out;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (const dirent* e = ::readdir(d)) {
            // Copied at once: the name belongs to the directory stream, and the next readdir may
            // overwrite it.
            const std::string n = e->d_name;
            if (n != "." && n != "..") out.push_back(n);
        }
        ::closedir(d);
    }
    return out;
}

// Each name gets a space in front, so the result can directly follow a colon: {"x", "y"} gives " x
// y", and no names give an empty string.
std::string joined(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& n : names) out += " " + n;
    return out;
}

// The temporary directory of a case (TMPDIR=tmp) is empty afterwards.
std::string no_temporary_file(const std::string& work) {
    // Like the other checks here it returns an empty string for success and the complaint
    // otherwise. That lets it serve directly as the .check of a case, and lets callers append it
    // to other complaints.
    const std::vector<std::string> left = entries(work + "/tmp");
    return left.empty() ? std::string() : "temporary files left in tmp:" + joined(left);
}

// lstat looks at the name itself, so a link that points nowhere still counts as existing. If lstat
// fails, whatever the reason, the name counts as absent. Results can be added together: two absent
// names give an empty string, which passes.
std::string absent(const std::string& work, const std::string& name) {
    struct stat st;
    return ::lstat((work + "/" + name).c_str(), &st) == 0 ? name + " should not exist" : std::string();
}

// a.txt of mode 0640 with a hard link link.txt; afterwards a.txt is still
// that file: same inode, mode and two links, and no temporary file is left.
struct KeptFile {
    // prepare() and check() hand out separate closures, both created before the case runs, so the
    // inode learned by the first reaches the second through this shared number. It stays 0 when
    // prepare could not link or stat the file, and check then reports a new inode.
    std::shared_ptr<ino_t> inode = std::make_shared<ino_t>(0);

    // The closure has to run once a.txt exists and before vx starts, because the inode it stores
    // is the one the rewrite must leave in place.
    std::function<void(const std::string&)> prepare() const {
        // A local copy of the pointer is captured instead of this, so the closure shares ownership
        // of the number and does not depend on how long the KeptFile lives.
        auto keep = inode;
        return [keep](const std::string& work) {
            const std::string a = work + "/a.txt";
            ::chmod(a.c_str(), 0640);
            // Without the second name the link count could not show a replaced file, so nothing is
            // recorded and the inode stays 0.
            if (::link(a.c_str(), (work + "/link.txt").c_str()) != 0) return;
            struct stat st;
            if (::stat(a.c_str(), &st) == 0) *keep = st.st_ino;
        };
    }
    std::function<std::string(const std::string&)> check() const {
        auto keep = inode;
        return [keep](const std::string& work) {
            struct stat st;
            // Nothing further can be compared without st, so this complaint is returned alone. The
            // ones below are collected, to show together all that changed.
            if (::stat((work + "/a.txt").c_str(), &st) != 0) return std::string("a.txt is gone");
            std::string wrong;
            // Writing a new file and renaming it over a.txt would give the right text but another
            // inode, and link.txt would keep the old text. This tells such a replacement from a
            // rewrite of the same file.
            if (st.st_ino != *keep) wrong += "a.txt has a new inode; ";
            // The mask drops the file type and keeps the permission, set-id and sticky bits: a
            // regular file's 0100640 becomes 0640.
            if ((st.st_mode & 07777) != 0640) wrong += "a.txt lost its mode; ";
            // The two names are a.txt and link.txt. A count of 1 would mean that a.txt had been
            // detached from the file link.txt still names.
            if (st.st_nlink != 2) wrong += "a.txt lost its hard link; ";
            return wrong + no_temporary_file(work);
        };
    }
};

// The path is relative, so cases that use it also list "tmp" in .dirs, and no_temporary_file looks
// for leftovers there.
const std::vector<std::string> tmpdir = {"TMPDIR=tmp"};

}  // namespace

// Each KeptFile remembers one inode, so the two cases that check one need an object each. Sharing
// one would let the second prepare overwrite the number of the first.
TEST(Filewise, RewritingInPlace) {
    const KeptFile kept3, kept4;
    // The expected texts follow from the options: -qa -rb turns "a1\nxa\n" into "b1\nxb\n", -t1
    // turns "a\n" into "A\n", and -gzz matches no line, so the file becomes empty. In the -N0 case
    // the question names a.txt alone, which shows that b.txt was not reached.
    vx_e2e::run_cases({
        {.name = "-{3 -X13 replaces the input, keeping the file", .args = {"-{3", "-X13", "-qa", "-rb", "-fa.txt"},
         .in = "", .out = "", .files = {{"a.txt", "a1\nxa\n"}}, .after = {{"a.txt", "b1\nxb\n"}, {"link.txt", "b1\nxb\n"}},
         .dirs = {"tmp"}, .env = tmpdir, .prepare = kept3.prepare(), .check = kept3.check()},
        {.name = "-{4 -X13 as well", .args = {"-{4", "-X13", "-qa", "-rb", "-fa.txt"},
         .in = "", .out = "", .files = {{"a.txt", "a\n"}}, .after = {{"a.txt", "b\n"}, {"link.txt", "b\n"}},
         .dirs = {"tmp"}, .env = tmpdir, .prepare = kept4.prepare(), .check = kept4.check()},
        {.name = "-{3 without -X13 asks, and without a terminal the answer is no", .args = {"-{3", "-qa", "-rb", "-fa.txt"},
         .in = "", .out = "", .err = "Update @WORK@/a.txt? <no>\n", .files = {{"a.txt", "a\n"}}, .after = {{"a.txt", "a\n"}},
         .dirs = {"tmp"}, .env = tmpdir, .check = no_temporary_file},
        {.name = "several inputs, each rewritten", .args = {"-{3", "-X13", "-t1", "-fa.txt", "-fsub/b.txt"},
         .in = "", .out = "", .files = {{"a.txt", "a\n"}, {"sub/b.txt", "b\n"}}, .after = {{"a.txt", "A\n"}, {"sub/b.txt", "B\n"}},
         .dirs = {"tmp"}, .env = tmpdir, .check = no_temporary_file},
        {.name = "an empty result empties the input", .args = {"-{3", "-X13", "-gzz", "-fa.txt"},
         .in = "", .out = "", .files = {{"a.txt", "a\n"}}, .after = {{"a.txt", ""}},
         .dirs = {"tmp"}, .env = tmpdir, .check = no_temporary_file},
        {.name = "a TMPDIR that cannot be used: /tmp serves", .args = {"-{3", "-X13", "-qa", "-rb", "-fa.txt"},
         .in = "", .out = "", .files = {{"a.txt", "a\n"}}, .after = {{"a.txt", "b\n"}}, .env = {"TMPDIR=nosuch"}},
        {.name = "-E texts do not reach a closed filewise output", .args = {"-{3", "-X13", "-Eend", "-fa.txt"},
         .in = "", .out = "", .files = {{"a.txt", "a\n"}}, .after = {{"a.txt", "a\n"}},
         .dirs = {"tmp"}, .env = tmpdir, .check = no_temporary_file},
        {.name = "-N0 ends the loop, and the open output is still finished", .args = {"-{1", "-N0", "-fa.txt", "-fb.txt"},
         .in = "", .out = "", .err = "Update @WORK@/a.txt? <no>\n", .files = {{"a.txt", "a\n"}, {"b.txt", "b\n"}},
         .after = {{"a.txt", "a\n"}, {"b.txt", "b\n"}}, .dirs = {"tmp"}, .env = tmpdir, .check = no_temporary_file},
        {.name = "standard input goes to the run's output", .args = {"-{3", "-X13", "-qa", "-rb"},
         .in = "a\n", .out = "b\n", .dirs = {"tmp"}, .env = tmpdir, .check = no_temporary_file},
    });
}

// The output is named by -} in five ways that all lead to a.txt: three spellings of its path, a
// hard link and a symbolic link. Comparing names as text would miss them. Each case must end like
// a rewrite in place, with "b\n" in a.txt and tmp empty.
TEST(Filewise, EveryFormOfTheInputsNameIsTheInput) {
    std::vector<Case> cases;
    // "sub/../a.txt" resolves only if sub exists, hence "sub" in .dirs. The hard link is made by
    // .prepare. Each case gets the whole layout, whether or not its own name needs it.
    for (const char* part : {"./a.txt", ".//a.txt", "sub/../a.txt", "link.txt", "soft.txt"}) {
        cases.push_back({.name = std::string("-}") + part, .args = {"-{3", "-X13", std::string("-}") + part, "-qa", "-rb", "-fa.txt"},
                         .in = "", .out = "", .files = {{"a.txt", "a\n"}}, .after = {{"a.txt", "b\n"}},
                         .dirs = {"tmp", "sub"}, .links = {{"soft.txt", "a.txt"}}, .env = tmpdir,
                         .prepare = [](const std::string& w) { (void)::link((w + "/a.txt").c_str(), (w + "/link.txt").c_str()); },
                         .check = no_temporary_file});
    }
    // The input given in those forms, its output name left as it is.
    for (const char* name : {"./a.txt", ".//a.txt", "sub/../a.txt"}) {
        // Here the question is the evidence: without -X13 it is asked and answered no, and for
        // each of the three spellings it must show the plain path ending in /a.txt, while the file
        // keeps "a\n".
        cases.push_back({.name = std::string("-f") + name, .args = {"-{1", "-qa", "-rb", std::string("-f") + name},
                         .in = "", .out = "", .err = "Update @WORK@/a.txt? <no>\n", .files = {{"a.txt", "a\n"}},
                         .after = {{"a.txt", "a\n"}}, .dirs = {"tmp", "sub"}, .env = tmpdir, .check = no_temporary_file});
    }
    vx_e2e::run_cases(cases);
}

// The cases tell a refusal from a failure: declining to overwrite out.txt is a skip and sets no
// exit code, while an output that cannot be written ends with 1, which -.0 turns back into 0.
TEST(Filewise, OutputsBesideTheInputs) {
    // -{-1 drops one leading directory, so sub/deep/a.txt is written to deep/a.txt. An empty -}
    // stands for the input's name: "-}new/" "-}" gives new/a.txt, and "-}" "-}.out" gives
    // a.txt.out. Without it "-}sub/" is a bare directory and fails. Appending "a\n" and "b" to
    // "old\n" gives "old\na\nb", so a second append would show. Opening a FIFO for writing waits
    // for a reader, so a run that opened out.txt before asking would hang.
    vx_e2e::run_cases({
        {.name = "-{1 -{-1 writes below the current directory", .args = {"-{1", "-{-1", "-fsub/deep/a.txt"},
         .in = "", .out = "", .files = {{"sub/deep/a.txt", "a\n"}}, .after = {{"deep/a.txt", "a\n"}, {"sub/deep/a.txt", "a\n"}},
         .dirs = {"deep"}},
        {.name = "a missing directory fails to write", .args = {"-{1", "-{-1", "-fsub/deep/a.txt"},
         .in = "", .out = "", .err = "Fail to write @WORK@/deep/a.txt\n", .code = 1, .files = {{"sub/deep/a.txt", "a\n"}},
         .check = [](const std::string& w) { return absent(w, "deep"); }},
        {.name = "-{4 -X13 makes the directory", .args = {"-{4", "-X13", "-}new/", "-}", "-fa.txt", "-fb.txt"},
         .in = "", .out = "", .files = {{"a.txt", "a\n"}, {"b.txt", "b\n"}}, .after = {{"new/a.txt", "a\n"}, {"new/b.txt", "b\n"}}},
        {.name = "-{2 asks first: no", .args = {"-{2", "-}new/", "-}", "-fa.txt"},
         .in = "", .out = "", .err = "Create subdirs for @WORK@/new/a.txt? <no>\nFail to write @WORK@/new/a.txt\n", .code = 1,
         .files = {{"a.txt", "a\n"}}, .check = [](const std::string& w) { return absent(w, "new"); }},
        {.name = "a name part ending in / names a directory", .args = {"-{4", "-X13", "-}sub/", "-fa.txt"},
         .in = "", .out = "", .err = "Fail to write @WORK@/sub/\n", .code = 1, .files = {{"a.txt", "a\n"}},
         .check = [](const std::string& w) { return entries(w + "/sub").empty() ? std::string() : "sub is not empty"; }},
        {.name = "an existing output: no is a skip, not a failure", .args = {"-{1", "-}out.txt", "-fa.txt"},
         .in = "", .out = "", .err = "Overwrite @WORK@/out.txt for a.txt? <no>: skipped\n",
         .files = {{"a.txt", "a\n"}, {"out.txt", "was\n"}}, .after = {{"out.txt", "was\n"}}},
        {.name = "an existing FIFO as the output is asked about, not waited on", .args = {"-{1", "-}out.txt", "-fa.txt"},
         .in = "", .out = "", .err = "Overwrite @WORK@/out.txt for a.txt? <no>: skipped\n", .files = {{"a.txt", "a\n"}},
         .prepare = [](const std::string& w) { (void)::mkfifo((w + "/out.txt").c_str(), 0644); }},
        {.name = "an empty input leaves an empty output", .args = {"-{1", "-}", "-}.out", "-fa.txt"},
         .in = "", .out = "", .files = {{"a.txt", ""}}, .after = {{"a.txt.out", ""}}},
        {.name = "the header names the output", .args = {"-{3", "-X13", "-}out.txt", "-X4", "-fa.txt"},
         .in = "", .out = "\nINPUT [1]: a.txt TO @WORK@/out.txt\n", .files = {{"a.txt", "a\n"}}, .after = {{"out.txt", "a\n"}}},
        {.name = "but not a temporary file", .args = {"-{3", "-X13", "-X4", "-fa.txt"},
         .in = "", .out = "\nINPUT [1]: a.txt\n", .files = {{"a.txt", "a\n"}}, .after = {{"a.txt", "a\n"}}},
        {.name = "-+1 appends exactly once", .args = {"-{1", "-+1", "-}log.txt", "-fa.txt", "-fb.txt"},
         .in = "", .out = "", .files = {{"a.txt", "a\n"}, {"b.txt", "b"}, {"log.txt", "old\n"}},
         .after = {{"log.txt", "old\na\nb"}}},
        {.name = "a full disk: Incomplete, the input untouched", .args = {"-{3", "-X13", "-}/dev/full", "-fa.txt", "-fb.txt"},
         .in = "", .out = "", .err = "Incomplete /dev/full may be written\nIncomplete /dev/full may be written\n", .code = 1,
         .files = {{"a.txt", "a\n"}, {"b.txt", "b\n"}}, .after = {{"a.txt", "a\n"}, {"b.txt", "b\n"}}},
        {.name = "-. decides the code after a failure", .args = {"-{1", "-{-1", "-.0", "-fsub/deep/a.txt"},
         .in = "", .out = "", .err = "Fail to write @WORK@/deep/a.txt\n", .code = 0, .files = {{"sub/deep/a.txt", "a\n"}}},
    });
}

TEST(Filewise, Renaming) {
    // The text after -[ is replaced by the text after -], ignoring case, so b.TXT becomes b.bak.
    // The file stays in sub although the ren line shows the new name without its directory. Where
    // a.bak already exists both files must keep their text, since a plain rename would silently
    // replace the target. The last row sets neither an error text nor a code: a missing input
    // passes quietly.
    vx_e2e::run_cases({
        {.name = "-{0 renames and reads nothing", .args = {"-{0", "-[.txt", "-].bak", "-fa.txt", "-fsub/b.TXT"},
         .in = "", .out = "", .err = "ren a.txt a.bak\nren sub/b.TXT b.bak\n", .files = {{"a.txt", "a\n"}, {"sub/b.TXT", "b\n"}},
         .after = {{"a.bak", "a\n"}, {"sub/b.bak", "b\n"}},
         .check = [](const std::string& w) { return absent(w, "a.txt") + absent(w, "sub/b.TXT"); }},
        {.name = "-X12 renames silently", .args = {"-{0", "-[.txt", "-].bak", "-X12", "-fa.txt"},
         .in = "", .out = "", .files = {{"a.txt", "a\n"}}, .after = {{"a.bak", "a\n"}}},
        {.name = "ren lines go to standard output with -X4", .args = {"-{0", "-[.txt", "-].bak", "-X4", "-fa.txt"},
         .in = "", .out = "ren a.txt a.bak\n", .files = {{"a.txt", "a\n"}}, .after = {{"a.bak", "a\n"}}},
        {.name = "never over an existing file", .args = {"-{0", "-[.txt", "-].bak", "-X12", "-fa.txt"},
         .in = "", .out = "", .err = "Fail to rename a.txt to a.bak: File exists\n", .code = 1,
         .files = {{"a.txt", "a\n"}, {"a.bak", "kept\n"}}, .after = {{"a.txt", "a\n"}, {"a.bak", "kept\n"}}},
        {.name = "the same name: nothing to do", .args = {"-{0", "-fa.txt"},
         .in = "", .out = "", .files = {{"a.txt", "a\n"}}, .after = {{"a.txt", "a\n"}}},
        {.name = "a missing input is not renamed", .args = {"-{0", "-[.txt", "-].bak", "-fnone.txt"}, .in = "x\n", .out = ""},
    });
}
