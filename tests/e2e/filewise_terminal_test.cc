// End-to-end: filewise output (-{) on a terminal. The questions are
// answered by keys typed on a pseudo-terminal, and break signals come at
// the question, while a large input is read and while its new text is
// copied back: the input is always wholly old or wholly new, no temporary
// file is left unless a message names it, and the terminal's mode is put
// back.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <fstream>
#include <functional>
#include <sstream>
#include <string_view>

#include "e2e.h"
#include "pty.h"
#include "timing.h"

namespace {

using vx_e2e::escaped;
using vx_e2e::File;
using vx_e2e::PtyProcess;

// Time for a question to appear or a run to end on a loaded machine (ms).
constexpr int kLong = 20000;

// A fifth -& value: the break signals end a run with exit code 7.
const std::vector<std::string> kBreakCode7 = {"-&0", "-&0", "-&0", "-&0", "-&7"};

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A directory of the test's own, with tmp/ in it for TMPDIR; removed with
// everything in it at the end.
class Workspace {
public:
    Workspace() {
        char tmpl[] = "/tmp/vx-fwt-XXXXXX";
        if (const char* made = mkdtemp(tmpl)) {
            char real[PATH_MAX];
            dir_ = realpath(made, real) ? real : made;
        }
        ::mkdir(path("tmp").c_str(), 0777);
    }
    ~Workspace() {
        if (!dir_.empty()) nftw(dir_.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
    }
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;

    const std::string& dir() const { return dir_; }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }

    void write(const std::string& name, const std::string& content) const {
        for (std::size_t p = name.find('/'); p != std::string::npos; p = name.find('/', p + 1)) {
            ::mkdir(path(name.substr(0, p)).c_str(), 0777);
        }
        std::ofstream(path(name), std::ios::binary) << content;
    }
    std::string read(const std::string& name) const {
        std::ifstream f(path(name), std::ios::binary);
        if (!f) return "<missing>";
        std::ostringstream s;
        s << f.rdbuf();
        return s.str();
    }
    bool exists(const std::string& name) const {
        struct stat st;
        return ::lstat(path(name).c_str(), &st) == 0;
    }
    // What tmp/ holds: the temporary files left behind.
    std::vector<std::string> temporary_files() const {
        std::vector<std::string> out;
        if (DIR* d = ::opendir(path("tmp").c_str())) {
            while (const dirent* e = ::readdir(d)) {
                const std::string n = e->d_name;
                if (n != "." && n != "..") out.push_back(n);
            }
            ::closedir(d);
        }
        return out;
    }
    // The size of the one temporary file; -1 when there is none.
    long long temporary_size() const {
        const std::vector<std::string> names = temporary_files();
        struct stat st;
        if (names.size() != 1 || ::stat(path("tmp/" + names[0]).c_str(), &st) != 0) return -1;
        return static_cast<long long>(st.st_size);
    }
    // Lets an ordinary user work here: the directory, tmp/ and a copy of
    // the binary (the build tree may be closed to others).
    std::string open_to_everyone() const {
        ::chmod(dir_.c_str(), 0777);
        ::chmod(path("tmp").c_str(), 0777);
        std::ifstream in(VX_BINARY, std::ios::binary);
        const std::string copy = path("vx");
        std::ofstream(copy, std::ios::binary) << in.rdbuf();
        ::chmod(copy.c_str(), 0755);
        return copy;
    }

private:
    static int remove_entry(const char* p, const struct stat*, int, struct FTW*) {
        ::remove(p);
        return 0;
    }
    std::string dir_;
};

struct Launch {
    // Run as nobody when the test runs as root, so that a read-only file
    // cannot be written (root writes any file).
    bool ordinary_user = false;
    // RLIMIT_FSIZE in bytes (0: none), with SIGXFSZ ignored, so that a
    // write past it fails with EFBIG as on a full disk.
    rlim_t file_size_limit = 0;
    // Standard output goes to this file of the workspace (empty: the
    // terminal), so that the terminal shows standard error alone.
    std::string output_to = {};
};

// vx with the words, in the workspace, TMPDIR its tmp/, on a new terminal.
std::unique_ptr<PtyProcess> start_vx(const Workspace& w, const std::vector<std::string>& words, Launch launch = {}) {
    const std::string binary = launch.ordinary_user ? w.open_to_everyone() : std::string(VX_BINARY);
    const std::string dir = w.dir(), tmp = w.path("tmp");
    const std::string output = launch.output_to.empty() ? std::string() : w.path(launch.output_to);
    return PtyProcess::spawn_function([=] {
        if (::chdir(dir.c_str()) != 0) return 127;
        std::vector<std::string> argv = {binary};
        argv.insert(argv.end(), words.begin(), words.end());
        std::vector<std::string> env = {"TMPDIR=" + tmp, "PATH=/usr/bin:/bin"};
        std::vector<char*> args, envp;
        for (std::string& a : argv) args.push_back(a.data());
        for (std::string& e : env) envp.push_back(e.data());
        args.push_back(nullptr);
        envp.push_back(nullptr);
        if (!output.empty()) {
            const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0 || dup2(fd, 1) < 0) return 124;
            ::close(fd);
        }
        if (launch.file_size_limit > 0) {
            signal(SIGXFSZ, SIG_IGN);
            const struct rlimit limit = {launch.file_size_limit, launch.file_size_limit};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 125;
        }
        if (launch.ordinary_user && geteuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) {
            return 126;
        }
        execve(binary.c_str(), args.data(), envp.data());
        return 127;
    });
}

using vx_e2e::wait_for;

// A field of /proc/PID/status ("State:", "SigBlk:", ...): the text after
// its name, empty when the process or the field is not there.
std::string process_status(pid_t pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(field, 0) == 0) return line.substr(field.size());
    }
    return {};
}

// The signal is in the mask the field shows ("SigCgt:" caught, "SigBlk:"
// held back).
bool in_signal_mask(pid_t pid, const std::string& field, int sig) {
    const std::string mask = process_status(pid, field);
    return !mask.empty() && ((std::stoull(mask, nullptr, 16) >> (sig - 1)) & 1) != 0;
}

// R, S, D, T (stopped), Z (ended, not yet waited for); ' ' when gone.
char process_state(pid_t pid) {
    const std::string state = process_status(pid, "State:");
    const std::size_t at = state.find_first_not_of(" \t");
    return at == std::string::npos ? ' ' : state[at];
}

bool ended(pid_t pid) { return process_state(pid) == 'Z' || process_state(pid) == ' '; }

// Stops the process where it is; false when it did not stop in time.
bool stop(pid_t pid) {
    ::kill(pid, SIGSTOP);
    return wait_for([&] { return process_state(pid) == 'T'; }, kLong);
}

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

std::string replaced(std::string text, char from, char to) {
    for (char& c : text) {
        if (c == from) c = to;
    }
    return text;
}

// Every terminal test compares the mode afterwards with a new terminal's.
class FilewiseTerminal : public ::testing::Test {
protected:
    void SetUp() override { fresh_ = vx_e2e::fresh_terminal_mode(); }
    std::string mode_change(const PtyProcess& p) const { return vx_e2e::mode_difference(fresh_, p.mode()); }

    // Waits for the question on the terminal and then for the raw mode of
    // the key reader (the question shows just before it; a key typed in
    // between would be echoed by the terminal); false, with the output,
    // when either did not come in time.
    static ::testing::AssertionResult asks(PtyProcess& p, const std::string& question) {
        if (p.read_until(question, kLong).find(question) == std::string::npos) {
            return ::testing::AssertionFailure() << "no \"" << question << "\" in \"" << escaped(p.output()) << "\"";
        }
        if (!wait_for([&] { return p.raw(); }, kLong)) return ::testing::AssertionFailure() << "the key is not awaited";
        return ::testing::AssertionSuccess();
    }

    struct termios fresh_ = {};
};

const std::string kOld = "a1\nxa\n";
const std::string kNew = "b1\nxb\n";

TEST_F(FilewiseTerminal, UpdateIsAnsweredByTheKeyTyped) {
    struct Case {
        const char* name;
        std::vector<std::string> options;
        const char* key;  // null: no question is asked
        const char* answer;
        int code;
    };
    const Case cases[] = {
        {"y updates", {"-{1"}, "y", "<yes>", 0},
        {"Y updates", {"-{1"}, "Y", "<yes>", 0},
        {"n leaves the input", {"-{1"}, "n", "<no>", 0},
        {"Enter is no", {"-{1"}, "\r", "<no>", 0},
        {"Ctrl-C ends the run with 1", {"-{1"}, "\x03", "<no>", 1},
        {"Ctrl-C is a key, not a break", kBreakCode7 + std::vector<std::string>{"-{1"}, "\x03", "<no>", 1},
        {"-{3 without -X13 asks as -{1", {"-{3"}, "y", "<yes>", 0},
        {"-{4 without -X13 asks as -{2", {"-{4"}, "n", "<no>", 0},
        {"-{3 -X13 asks nothing", {"-{3", "-X13"}, nullptr, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Workspace w;
        w.write("a.txt", kOld);
        auto p = start_vx(w, c.options + std::vector<std::string>{"-qa", "-rb", "-fa.txt"});
        ASSERT_NE(p, nullptr);
        const std::string question = "Update " + w.path("a.txt") + "? ";
        if (c.key) {
            ASSERT_TRUE(asks(*p, question));
            p->send(c.key);
        }
        EXPECT_EQ(p->wait(kLong), c.code);
        const std::string said = p->read_for(50);
        EXPECT_EQ(said, c.key ? question + "\x1b[K" + c.answer + "\r\n" : "") << escaped(said);
        const bool updated = c.answer == nullptr || std::string(c.answer) == "<yes>";
        EXPECT_EQ(w.read("a.txt"), updated ? kNew : kOld);
        EXPECT_TRUE(w.temporary_files().empty());
        EXPECT_EQ(mode_change(*p), "");
    }
}

TEST_F(FilewiseTerminal, CreateSubdirsIsAskedOnceAndYesMakesThem) {
    struct Case {
        const char* name;
        std::vector<File> inputs;
        std::vector<std::string> options;
        const char* asked_for;  // the output named in the question
        const char* key;
        const char* rest;  // what follows the question; @ stands for the workspace
        int code;
        std::vector<File> after;
        const char* absent;  // or null
    };
    const Case cases[] = {
        {"-{2 -{-1: sub/deep/a.txt goes to deep/a.txt",
         {{"sub/deep/a.txt", "a\n"}},
         {"-{2", "-{-1", "-fsub/deep/a.txt"},
         "deep/a.txt",
         "y",
         "<yes>\r\n",
         0,
         {{"deep/a.txt", "a\n"}, {"sub/deep/a.txt", "a\n"}},
         nullptr},
        {"no: the output fails to open",
         {{"sub/deep/a.txt", "a\n"}},
         {"-{2", "-{-1", "-fsub/deep/a.txt"},
         "deep/a.txt",
         "n",
         "<no>\r\nFail to write @/deep/a.txt\r\n",
         1,
         {{"sub/deep/a.txt", "a\n"}},
         "deep"},
        {"-{2 -}new/ -}: two inputs, one new directory",
         {{"a.txt", "a\n"}, {"b.txt", "b\n"}},
         {"-{2", "-}new/", "-}", "-fa.txt", "-fb.txt"},
         "new/a.txt",
         "y",
         "<yes>\r\n",
         0,
         {{"new/a.txt", "a\n"}, {"new/b.txt", "b\n"}},
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Workspace w;
        for (const File& f : c.inputs) w.write(f.name, f.content);
        auto p = start_vx(w, c.options);
        ASSERT_NE(p, nullptr);
        const std::string question = "Create subdirs for " + w.path(c.asked_for) + "? ";
        ASSERT_TRUE(asks(*p, question));
        p->send(c.key);
        EXPECT_EQ(p->wait(kLong), c.code);
        std::string rest = c.rest;
        if (const std::size_t at = rest.find('@'); at != std::string::npos) rest.replace(at, 1, w.dir());
        const std::string said = p->read_for(50);
        EXPECT_EQ(said, question + "\x1b[K" + rest) << escaped(said);
        EXPECT_EQ(count(said, "Create subdirs"), 1u);
        for (const File& f : c.after) EXPECT_EQ(w.read(f.name), f.content) << f.name;
        if (c.absent) {
            EXPECT_FALSE(w.exists(c.absent)) << c.absent;
        }
        EXPECT_EQ(mode_change(*p), "");
    }
}

// The question, its answer and what came of it make one line of standard
// error (standard output goes to a file and stays empty).
TEST_F(FilewiseTerminal, OverwriteIsAnsweredOnOneLine) {
    struct Case {
        const char* name;
        std::vector<std::string> options;
        const char* key;  // null: no question is asked
        bool read_only;   // out.txt cannot be written
        const char* rest;  // what follows the question
        const char* out_after;
        int code;
    };
    const Case cases[] = {
        {"n skips the input", {"-{1"}, "n", false, "<no>: skipped\r\n", "was\n", 0},
        {"y overwrites", {"-{1"}, "y", false, "<yes>\r\n", "a\n", 0},
        {"y on a file that cannot be written fails", {"-{1"}, "y", true, "<yes>: but write failed\r\n", "was\n", 1},
        {"Ctrl-C ends the run with 1", {"-{1"}, "\x03", false, "<no>", "was\n", 1},
        {"-{3 without -X13 asks as -{1", {"-{3"}, "n", false, "<no>: skipped\r\n", "was\n", 0},
        {"-{3 -X13 overwrites without asking", {"-{3", "-X13"}, nullptr, false, "", "a\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Workspace w;
        w.write("a.txt", "a\n");
        w.write("out.txt", "was\n");
        if (c.read_only) ::chmod(w.path("out.txt").c_str(), 0444);
        auto p = start_vx(w, c.options + std::vector<std::string>{"-}out.txt", "-fa.txt"},
                          {.ordinary_user = c.read_only, .output_to = "stdout"});
        ASSERT_NE(p, nullptr);
        const std::string question = "Overwrite " + w.path("out.txt") + " for a.txt? ";
        if (c.key) {
            ASSERT_TRUE(asks(*p, question));
            p->send(c.key);
        }
        EXPECT_EQ(p->wait(kLong), c.code);
        const std::string said = p->read_for(50);
        EXPECT_EQ(said, c.key ? question + "\x1b[K" + c.rest : "") << escaped(said);
        EXPECT_EQ(w.read("stdout"), "");
        EXPECT_EQ(w.read("out.txt"), c.out_after);
        EXPECT_EQ(w.read("a.txt"), "a\n");
        EXPECT_EQ(mode_change(*p), "");
    }
}

// Failures that only an in-place rewrite meets: each ends the run with 1,
// and the only temporary file left is the one the message names.
TEST_F(FilewiseTerminal, AnInputThatCannotBeUpdatedEndsWithCode1) {
    const std::string old_text = vx_e2e::repeat("a line of a few words\n", 10000);  // 220 000 bytes
    const std::string new_text = replaced(old_text, 'a', 'b');
    {
        SCOPED_TRACE("the temporary file fills up: Incomplete, not updated");
        Workspace w;
        w.write("a.txt", old_text);
        auto p = start_vx(w, {"-{3", "-X13", "-qa", "-rb", "-fa.txt"}, {.file_size_limit = 64 * 1024});
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->wait(kLong), 1);
        const std::string said = p->read_for(50);
        const std::string head = "Incomplete " + w.path("tmp/tmp"), tail = ", a.txt not updated\r\n";
        EXPECT_EQ(said.rfind(head, 0), 0u) << escaped(said);
        EXPECT_TRUE(said.size() > head.size() + tail.size() && said.ends_with(tail) &&
                    said.find('\n') == said.size() - 1)
            << escaped(said);
        EXPECT_TRUE(w.read("a.txt") == old_text);
        EXPECT_TRUE(w.temporary_files().empty());
    }
    {
        SCOPED_TRACE("the copy back fails: Fail to update, the new text kept");
        Workspace w;
        w.write("a.txt", old_text);
        ::chmod(w.path("a.txt").c_str(), 0444);
        auto p = start_vx(w, {"-{3", "-X13", "-qa", "-rb", "-fa.txt"}, {.ordinary_user = true});
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->wait(kLong), 1);
        const std::string said = p->read_for(50);
        const std::string head = "Fail to update a.txt, its new text is kept in " + w.path("tmp/");
        ASSERT_EQ(said.rfind(head, 0), 0u) << escaped(said);
        ASSERT_TRUE(said.ends_with("\r\n")) << escaped(said);
        const std::string kept = said.substr(head.size(), said.size() - head.size() - 2);
        EXPECT_EQ(w.temporary_files(), std::vector<std::string>{kept});
        EXPECT_TRUE(w.read("tmp/" + kept) == new_text);
        EXPECT_TRUE(w.read("a.txt") == old_text);
    }
}

// A break while "Update" is asked: the key reader has the terminal raw,
// the temporary file waits. The break code ends the process, the
// temporary file is deleted and the terminal's mode is put back.
TEST_F(FilewiseTerminal, ABreakWhileUpdateIsAsked) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(strsignal(sig));
        Workspace w;
        w.write("a.txt", kOld);
        auto p = start_vx(w, kBreakCode7 + std::vector<std::string>{"-{1", "-qa", "-rb", "-fa.txt"});
        ASSERT_NE(p, nullptr);
        ASSERT_TRUE(asks(*p, "Update " + w.path("a.txt") + "? "));
        ASSERT_EQ(w.temporary_files().size(), 1u);
        ::kill(p->pid(), sig);
        EXPECT_EQ(p->wait(kLong), 7);
        EXPECT_EQ(w.read("a.txt"), kOld);
        EXPECT_TRUE(w.temporary_files().empty());
        EXPECT_EQ(mode_change(*p), "");
    }
}

// An input whose side file (-u) is a FIFO fed slowly: its lines go to a
// temporary file one by one, as the side lines come. A break meanwhile,
// sent or typed, deletes the file.
TEST_F(FilewiseTerminal, ABreakWhileASlowInputIsRead) {
    for (const bool typed : {false, true}) {
        SCOPED_TRACE(typed ? "Ctrl-C typed" : "SIGTERM");
        Workspace w;
        w.write("a.txt", kOld);
        ASSERT_EQ(::mkfifo(w.path("fifo").c_str(), 0644), 0);
        // Held open for reading and writing (and not by vx), so that vx
        // opens it at once and never sees its end.
        const int fifo = ::open(w.path("fifo").c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(fifo, 0);
        auto p = start_vx(w, kBreakCode7 + std::vector<std::string>{"-{3", "-X13", "-qa", "-rb", "-ufifo", "-fa.txt"});
        ASSERT_NE(p, nullptr);
        ASSERT_EQ(::write(fifo, "s\n", 2), 2);
        // The temporary file is made after the break handler is set.
        ASSERT_TRUE(wait_for([&] { return !w.temporary_files().empty(); }, kLong));
        if (typed) {
            p->send("\x03");  // the terminal is in its normal mode: SIGINT
        } else {
            ::kill(p->pid(), SIGTERM);
        }
        EXPECT_EQ(p->wait(kLong), 7);
        EXPECT_EQ(w.read("a.txt"), kOld);
        EXPECT_TRUE(w.temporary_files().empty());
        EXPECT_EQ(mode_change(*p), "");
        ::close(fifo);
    }
}

// A large input rewritten in place. The process is stopped at the moment
// wanted, the signal sent, and the process let go on.
class LargeRewrite : public FilewiseTerminal {
protected:
    static constexpr std::size_t kLines = 400000;  // 17.6 MB: reading and copying back take a while

    void SetUp() override {
        FilewiseTerminal::SetUp();
        old_ = vx_e2e::repeat("a line of text, and a few more words: aaaa\n", kLines);
        new_ = replaced(old_, 'a', 'b');
    }

    void reset() const { w_.write("big.txt", old_); }

    // The input's size now, without reading it.
    std::size_t input_size() const {
        struct stat st {};
        return ::stat(w_.path("big.txt").c_str(), &st) == 0 ? static_cast<std::size_t>(st.st_size) : 0;
    }

    // What the input holds now: "old", "new", or "HALF" when it is neither.
    std::string state() const {
        const std::string now = w_.read("big.txt");
        if (now == old_) return "old";
        if (now == new_) return "new";
        return "HALF (" + std::to_string(now.size()) + " bytes)";
    }

    // Sends the signal to the stopped process and lets it go on: it ends
    // with the break code, the input as expected, no temporary file left
    // and the terminal's mode back.
    void expect_break(PtyProcess& p, int sig, const std::string& expected) const {
        ::kill(p.pid(), sig);
        ::kill(p.pid(), SIGCONT);
        EXPECT_EQ(p.wait(kLong), 7);
        EXPECT_EQ(state(), expected);
        EXPECT_TRUE(w_.temporary_files().empty());
        EXPECT_EQ(mode_change(p), "");
    }

    Workspace w_;
    std::string old_, new_;
};

// Stopped while the temporary file is still being written (the copy back
// has not begun): the input stays old. On a loaded machine the whole input
// can be written between two looks: the run is tried again then.
TEST_F(LargeRewrite, ABreakWhileTheInputIsReadLeavesItOld) {
    const long long whole = static_cast<long long>(old_.size());
    for (int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(strsignal(sig));
        bool caught = false;
        for (int attempt = 0; attempt < 5 && !caught; ++attempt) {
            reset();
            auto p = start_vx(w_, kBreakCode7 + std::vector<std::string>{"-{3", "-X13", "-qa", "-rb", "-fbig.txt"});
            ASSERT_NE(p, nullptr);
            ASSERT_TRUE(wait_for(
                [&] {
                    const long long size = w_.temporary_size();
                    return (size > 0 && size < whole / 2) || ended(p->pid());
                },
                kLong));
            ::kill(p->pid(), SIGSTOP);
            ASSERT_TRUE(wait_for([&] { return process_state(p->pid()) == 'T' || ended(p->pid()); }, kLong));
            if (ended(p->pid())) {
                EXPECT_NE(p->wait(kLong), -1);
                EXPECT_EQ(state(), "new");
                continue;
            }
            caught = true;
            const long long written = w_.temporary_size();
            ASSERT_TRUE(written >= 0 && written < whole) << "temporary file of " << written << " bytes";
            expect_break(*p, sig, "old");
        }
        EXPECT_TRUE(caught) << "every run ended before half the input was read";
    }
}

// Stopped while the copy back holds the break signals (after "y"): the
// signal waits for the copy's end, so the input is wholly new.
TEST_F(LargeRewrite, ABreakDuringTheCopyBackWaitsForItsEnd) {
    for (int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(strsignal(sig));
        // The hold can end between the look and the stop: tried again then.
        bool stopped_in_hold = false;
        for (int attempt = 0; attempt < 5 && !stopped_in_hold; ++attempt) {
            reset();
            auto p = start_vx(w_, kBreakCode7 + std::vector<std::string>{"-{1", "-qa", "-rb", "-fbig.txt"});
            ASSERT_NE(p, nullptr);
            ASSERT_TRUE(asks(*p, "Update " + w_.path("big.txt") + "? "));
            p->send("y");
            const long long deadline = vx_e2e::now_ms() + kLong;
            while (!in_signal_mask(p->pid(), "SigBlk:", SIGTERM) && !ended(p->pid()) && vx_e2e::now_ms() < deadline) {
            }
            ASSERT_FALSE(ended(p->pid())) << "the copy back never held the break signals";
            ASSERT_TRUE(stop(p->pid()));
            stopped_in_hold = in_signal_mask(p->pid(), "SigBlk:", SIGTERM);
            if (stopped_in_hold) {
                expect_break(*p, sig, "new");
            } else {
                ::kill(p->pid(), SIGCONT);
                EXPECT_NE(p->wait(kLong), -1);
                EXPECT_EQ(state(), "new");
            }
        }
        EXPECT_TRUE(stopped_in_hold) << "never stopped during the copy back";
    }
}

// Killed (SIGKILL, which no handler sees) during the copy back: the input
// may be cut, but its whole new text is in the one temporary file left,
// found by the input's name in it and put on the disk before the copy began.
TEST_F(LargeRewrite, AKillDuringTheCopyBackLeavesTheNewTextWhereItIsFound) {
    bool killed_in_copy = false;
    for (int attempt = 0; attempt < 5 && !killed_in_copy; ++attempt) {
        reset();
        for (const std::string& t : w_.temporary_files()) ::remove(w_.path("tmp/" + t).c_str());
        auto p = start_vx(w_, {"-{1", "-qa", "-rb", "-fbig.txt"});
        ASSERT_NE(p, nullptr);
        ASSERT_TRUE(asks(*p, "Update " + w_.path("big.txt") + "? "));
        p->send("y");
        // The break signals are held from just before the new text is
        // synced, while the input is still whole; the copy back has begun
        // once the input is shorter than it was (it is emptied, then
        // written).
        const long long deadline = vx_e2e::now_ms() + kLong;
        while (!in_signal_mask(p->pid(), "SigBlk:", SIGTERM) && !ended(p->pid()) && vx_e2e::now_ms() < deadline) {
        }
        ASSERT_FALSE(ended(p->pid())) << "the copy back never began";
        while (input_size() == old_.size() && in_signal_mask(p->pid(), "SigBlk:", SIGTERM) &&
               vx_e2e::now_ms() < deadline) {
        }
        ASSERT_TRUE(stop(p->pid()));
        killed_in_copy = in_signal_mask(p->pid(), "SigBlk:", SIGTERM) && input_size() < old_.size();
        ::kill(p->pid(), killed_in_copy ? SIGKILL : SIGCONT);
        p->wait(kLong);
        if (!killed_in_copy) continue;
        const std::vector<std::string> left = w_.temporary_files();
        ASSERT_EQ(left.size(), 1u);
        EXPECT_EQ(left[0].rfind("tmp-big.txt-", 0), 0u) << left[0];
        EXPECT_TRUE(w_.read("tmp/" + left[0]) == new_) << "the kept file does not hold the whole new text";
        EXPECT_NE(state(), "old");
    }
    EXPECT_TRUE(killed_in_copy) << "never stopped during the copy back";
}

}  // namespace
