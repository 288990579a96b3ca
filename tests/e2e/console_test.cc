// The console through the real binary: keys typed on a pseudo-terminal as
// a terminal sends them, the terminal's mode after every way out, the break
// signals mid-run, and the key reading and notes with no terminal at all.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <cstring>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "e2e.h"
#include "pty.h"
#include "timing.h"

namespace {

using vx_e2e::escaped;
using vx_e2e::now_ms;
using vx_e2e::sleep_ms;
using vx_e2e::PtyProcess;

std::vector<std::string> vx_words(const std::vector<std::string>& args) {
    std::vector<std::string> words{VX_BINARY};
    words.insert(words.end(), args.begin(), args.end());
    return words;
}

void exec_words(std::vector<std::string> words) {
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
}

// vx on a new terminal. Standard input is /dev/null unless the terminal is
// asked for, so that a run ends once its key is read.
std::unique_ptr<PtyProcess> start_vx(const std::vector<std::string>& args, bool input_from_terminal = false) {
    const std::vector<std::string> words = vx_words(args);
    return PtyProcess::spawn_function([words, input_from_terminal] {
        if (!input_from_terminal) {
            const int null = ::open("/dev/null", O_RDONLY);
            if (null < 0 || dup2(null, 0) < 0) return 124;
        }
        exec_words(words);
        return 127;
    });
}

// R, S, T (stopped), ...: the state /proc shows for the process; ' ' when gone.
char process_state(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("State:", 0) == 0) {
            const std::size_t at = line.find_first_not_of(" \t", 6);
            return at == std::string::npos ? ' ' : line[at];
        }
    }
    return ' ';
}

// Waits until the terminal's mode is raw (or is not), at most timeout_ms.
bool wait_for_mode(const PtyProcess& p, bool raw, int timeout_ms = 5000) {
    return vx_e2e::wait_for([&] { return p.raw() == raw; }, timeout_ms, 5);
}

class Console : public testing::Test {
protected:
    void SetUp() override { original_ = vx_e2e::fresh_terminal_mode(); }
    void expect_mode_restored(const PtyProcess& p, const std::string& name) {
        EXPECT_EQ(vx_e2e::mode_difference(original_, p.mode()), "") << name << ": the terminal was left changed";
    }
    struct termios original_ = {};
};

// The keys of one press each; the reader's result and what appears on the
// terminal (the echo and the bells).
struct KeyCase {
    std::string name;
    std::vector<std::string> args;
    std::vector<std::string> presses;
    int code;
    std::string shown;
};

TEST_F(Console, KeysTypedAsATerminalSendsThem) {
    const std::string f1_vt100 = "\x1bOP", f1_xterm = "\x1b[11~";
    const KeyCase cases[] = {
        {"Y is the first key", {"-$YN"}, {"Y"}, 1, "Y"},
        {"N is the second key", {"-$YN"}, {"N"}, 2, "N"},
        {"Esc ends with 0", {"-$YN"}, {"\x1b"}, 0, ""},
        {"y is rejected: a bell, asked again", {"-$YN"}, {"y", "n", "N"}, 2, "\a\aN"},
        {"-j20 folds the case", {"-$YN", "-j20"}, {"y"}, 1, "Y"},
        {"-j24 gives the code", {"-$YN", "-j24"}, {"Y"}, 89, "Y"},
        {"F1 (ESC O P) under -j28", {"-/255$;", "-$X", "-j28"}, {f1_vt100}, 1, "[59]"},
        {"F1 (ESC [ 1 1 ~) under -j28", {"-/255$;", "-$X", "-j28"}, {f1_xterm}, 1, "[59]"},
        {"X after F1 under -j28", {"-/255$;", "-$X", "-j28"}, {"X"}, 2, "X"},
        {"F1 without -j28 is rejected", {"-/255$;", "-$X"}, {f1_vt100, f1_xterm, "X"}, 3, "\a\aX"},
        {"-j26 -j21: a key not in the text", {"-$ABC", "-j26", "-j21"}, {"Z"}, 0, ""},
        {"-j26 -j21: a key in the text, not echoed", {"-$ABC", "-j26", "-j21"}, {"B"}, 2, ""},
        // An empty key text takes any key: 0, or its code with -j24.
        {"any key", {"-$"}, {"a"}, 0, "a"},
        {"any key with -j24", {"-$", "-j24"}, {"a"}, 97, "a"},
        {"F1 as any key", {"-$"}, {f1_xterm}, 0, "[59]"},
        // In raw mode Ctrl-C is the key 3: rejected like any other key.
        {"Ctrl-C is a key, rejected", {"-$YN"}, {"\x03", "Y"}, 1, "\aY"},
        {"Ctrl-C read once under -j26", {"-$YN", "-j26"}, {"\x03"}, 0, "\x03"},
        {"Ctrl-C with -j24 -j26", {"-$YN", "-j24", "-j26", "-j21"}, {"\x03"}, 3, ""},
    };
    for (const KeyCase& c : cases) {
        auto p = start_vx(c.args);
        ASSERT_NE(p, nullptr) << c.name;
        ASSERT_TRUE(wait_for_mode(*p, true)) << c.name << ": the terminal never went raw";
        for (const std::string& press : c.presses) {
            p->send(press);
            p->read_for(120);  // a lone Esc is known after 50 ms; presses stay apart
        }
        EXPECT_EQ(p->wait(5000), c.code) << c.name;
        const std::string shown = p->read_for(50);
        EXPECT_EQ(shown, c.shown) << c.name << ": \"" << escaped(shown) << "\"";
        expect_mode_restored(*p, c.name);
    }
}

TEST_F(Console, WithNothingTypedAndWaitOffTheResultIsZeroAtOnce) {
    const long long start = now_ms();
    auto p = start_vx({"-$ABC", "-j27"});
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->wait(5000), 0);
    EXPECT_LT(now_ms() - start, 1000);
    EXPECT_EQ(p->read_for(50), "");
    expect_mode_restored(*p, "-j27");
}

// After the key the run reads its standard input from the same terminal,
// in the terminal's own mode: the line is echoed by the terminal, and
// Ctrl-D ends it.
TEST_F(Console, OutsideTheKeyReadingTheTerminalKeepsItsMode) {
    auto p = start_vx({"-$YN"}, true);
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(wait_for_mode(*p, true));
    p->send("N");
    ASSERT_TRUE(wait_for_mode(*p, false));
    expect_mode_restored(*p, "after the key");
    p->send("a line\n");
    p->read_until("a line\r\n", 5000);  // the terminal's echo; vx writes at its end
    p->send("\x04");
    EXPECT_EQ(p->wait(5000), 2);
    EXPECT_EQ(p->read_for(50), "Na line\r\na line\r\n");
}

// A break signal while the key is awaited: the break code, and the
// terminal in its mode again. Ctrl-C typed while lines are read is the
// signal too.
TEST_F(Console, ABreakDuringTheKeyReadingPutsTheModeBack) {
    struct Case {
        std::string name;
        std::vector<std::string> args;
        int signal_number;
        int code;
    };
    const std::vector<std::string> code7 = {"-&0", "-&0", "-&0", "-&0", "-&7", "-$YN"};
    const Case cases[] = {
        {"SIGINT", code7, SIGINT, 7},
        {"SIGTERM", code7, SIGTERM, 7},
        {"SIGINT without a break code", {"-$YN"}, SIGINT, 0},
        // Stops ordered from outside end as a killed process does.
        {"SIGTERM without a break code", {"-$YN"}, SIGTERM, 128 + SIGTERM},
        {"SIGHUP without a break code", {"-$YN"}, SIGHUP, 128 + SIGHUP},
        {"SIGQUIT without a break code", {"-$YN"}, SIGQUIT, 128 + SIGQUIT},
        // The other signals that would end it get the same clean-up.
        {"SIGUSR1", code7, SIGUSR1, 128 + SIGUSR1},
        {"SIGALRM", {"-$YN"}, SIGALRM, 128 + SIGALRM},
        {"SIGINT in the countdown", {"-&30", "-&0", "-&30", "-&0", "-&9", "-$YN"}, SIGINT, 9},
    };
    for (const Case& c : cases) {
        auto p = start_vx(c.args);
        ASSERT_NE(p, nullptr) << c.name;
        ASSERT_TRUE(wait_for_mode(*p, true)) << c.name;
        kill(p->pid(), c.signal_number);
        EXPECT_EQ(p->wait(5000), c.code) << c.name;
        expect_mode_restored(*p, c.name);
    }

    auto p = start_vx({"-&0", "-&0", "-&0", "-&0", "-&7", "-$YN"}, true);
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(wait_for_mode(*p, true));
    p->send("Y");
    ASSERT_TRUE(wait_for_mode(*p, false));
    p->send("\x03");  // the terminal's own mode again: SIGINT
    EXPECT_EQ(p->wait(5000), 7);
    expect_mode_restored(*p, "Ctrl-C while lines are read");
}

// A fault ends the process of its own signal, as it would without the
// handler, after the terminal's mode is put back.
TEST_F(Console, AFaultDuringTheKeyReadingPutsTheModeBackAndEndsOfTheSignal) {
    for (int sig : {SIGSEGV, SIGBUS, SIGABRT}) {
        auto p = start_vx({"-$YN"});
        ASSERT_NE(p, nullptr) << sig;
        ASSERT_TRUE(wait_for_mode(*p, true)) << sig;
        kill(p->pid(), sig);
        EXPECT_EQ(p->wait(5000), 128 + sig) << strsignal(sig);
        expect_mode_restored(*p, strsignal(sig));
    }
}

// A stop (SIGTSTP) while a key is awaited gives the terminal its mode back
// for as long as the process is stopped; once it goes on (SIGCONT) the
// terminal is raw again and the key is read. vx runs as the foreground
// job of the terminal's session, so that a stop stops it.
TEST_F(Console, AStopDuringTheKeyReadingPutsTheModeBackUntilItGoesOn) {
    const std::vector<std::string> words = vx_words({"-$YN"});
    auto p = PtyProcess::spawn_function([words] {
        const pid_t job = fork();
        if (job < 0) return 125;
        if (job == 0) {
            signal(SIGTTOU, SIG_IGN);
            setpgid(0, 0);
            tcsetpgrp(2, getpid());
            signal(SIGTTOU, SIG_DFL);
            const int null = ::open("/dev/null", O_RDONLY);  // the run ends once its key is read
            if (null < 0 || dup2(null, 0) < 0) _exit(124);
            exec_words(words);
            _exit(127);
        }
        setpgid(job, job);
        const std::string line = "job " + std::to_string(job) + "\n";
        if (::write(2, line.data(), line.size()) < 0) return 124;
        int status = 0;
        while (waitpid(job, &status, 0) < 0 && errno == EINTR) {
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
    });
    ASSERT_NE(p, nullptr);
    const std::string shown = p->read_until("\n", 5000);
    const std::size_t at = shown.find("job ");
    ASSERT_NE(at, std::string::npos) << escaped(shown);
    const pid_t job = static_cast<pid_t>(std::stol(shown.substr(at + 4)));
    ASSERT_TRUE(wait_for_mode(*p, true));
    kill(job, SIGTSTP);
    EXPECT_TRUE(wait_for_mode(*p, false)) << "stopped with the terminal raw";
    EXPECT_TRUE(vx_e2e::wait_for([&] { return process_state(job) == 'T'; }, 5000, 5)) << "not stopped";
    kill(job, SIGCONT);
    EXPECT_TRUE(wait_for_mode(*p, true)) << "not raw again after going on";
    p->send("N");
    EXPECT_EQ(p->wait(5000), 2);
    expect_mode_restored(*p, "after the stop");
}

// A child with no controlling terminal (a new session), standard input a
// pipe holding the bytes, standard output and error /dev/null. Killed (by
// its id) when the test leaves it running.
struct Detached {
    pid_t pid = -1;
    long long started = 0;
    bool input_written = false;
    bool ended = false;

    Detached(const std::vector<std::string>& args, const std::string& input) {
        int in[2];
        if (pipe(in) != 0) return;
        const std::vector<std::string> words = vx_words(args);
        started = now_ms();
        pid = fork();
        if (pid == 0) {
            setsid();
            dup2(in[0], 0);
            ::close(in[0]);
            ::close(in[1]);
            const int null = ::open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            alarm(30);
            exec_words(words);
            _exit(127);
        }
        ::close(in[0]);
        // The input is small enough for the pipe's buffer; closing the
        // write end gives the run its end.
        input_written = pid > 0 && (input.empty() || write(in[1], input.data(), input.size()) ==
                                                         static_cast<ssize_t>(input.size()));
        ::close(in[1]);
    }
    ~Detached() {
        if (pid > 0 && !ended) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    Detached(const Detached&) = delete;
    Detached& operator=(const Detached&) = delete;

    // The exit code, 128 + the signal, or -1 after the time.
    int wait(int timeout_ms) {
        const long long deadline = now_ms() + timeout_ms;
        for (;;) {
            int status = 0;
            const pid_t r = waitpid(pid, &status, WNOHANG);
            if (r == pid) {
                ended = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            if (now_ms() >= deadline) return -1;
            sleep_ms(5);
        }
    }
    long long elapsed() const { return now_ms() - started; }
};

TEST(ConsoleWithoutTerminal, AKeyIsNeverPendingButNotesAndCountdownsTakeTheirTime) {
    {
        Detached d({"-$YN"}, "a\n");
        ASSERT_TRUE(d.input_written);
        EXPECT_EQ(d.wait(5000), 0);
        EXPECT_LT(d.elapsed(), 1000);
        // The child led its own process group: nothing of it is left.
        EXPECT_NE(kill(-d.pid, 0), 0);
    }
    {
        Detached d({"-&1", "-$YN"}, "");
        EXPECT_EQ(d.wait(5000), 0);
        EXPECT_GE(d.elapsed(), 1000);
        EXPECT_LT(d.elapsed(), 3000);
    }
    {
        // A 200 ms note and a 100 ms rest.
        Detached d({"-z440", "-Z200", "-Z100"}, "");
        EXPECT_EQ(d.wait(5000), 0);
        EXPECT_GE(d.elapsed(), 280);
        EXPECT_LT(d.elapsed(), 2000);
    }
}

// A FIFO the run reads from, in a temporary directory.
class BreakMidRun : public testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/vx-break-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        fifo_ = dir_ + "/fifo";
        ASSERT_EQ(mkfifo(fifo_.c_str(), 0600), 0);
    }
    void TearDown() override {
        ::unlink(fifo_.c_str());
        ::rmdir(dir_.c_str());
    }
    // Opens the FIFO for writing once the run has opened it for reading;
    // -1 when it does not within the time.
    int open_when_read(int timeout_ms) {
        const long long deadline = now_ms() + timeout_ms;
        for (;;) {
            const int fd = ::open(fifo_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0 || errno != ENXIO || now_ms() >= deadline) return fd;
            sleep_ms(5);
        }
    }
    std::string dir_, fifo_;
};

TEST_F(BreakMidRun, TheBreakCodeEndsTheRunAndIsKeptIntoLaterRuns) {
    struct Case {
        std::string name;
        std::vector<std::string> args;
        int signal_number;
    };
    const std::string from_fifo = "-f" + fifo_;
    const Case cases[] = {
        {"SIGINT", {"-&0", "-&0", "-&0", "-&0", "-&7", from_fifo}, SIGINT},
        {"SIGTERM", {"-&0", "-&0", "-&0", "-&0", "-&7", from_fifo}, SIGTERM},
        {"SIGINT in a later run", {"-&0", "-&0", "-&0", "-&0", "-&7", "-f/dev/null", "-;", from_fifo}, SIGINT},
        {"SIGTERM in a later run", {"-&0", "-&0", "-&0", "-&0", "-&7", "-f/dev/null", "-;", "-&1", from_fifo},
         SIGTERM},
    };
    for (const Case& c : cases) {
        Detached d(c.args, "");
        ASSERT_TRUE(d.input_written) << c.name;
        const int fd = open_when_read(5000);
        ASSERT_GE(fd, 0) << c.name << ": the run never opened the FIFO";
        // A line read, the next one awaited.
        EXPECT_EQ(write(fd, "a\n", 2), 2);
        sleep_ms(50);
        kill(d.pid, c.signal_number);
        EXPECT_EQ(d.wait(5000), 7) << c.name;
        ::close(fd);
    }
}

}  // namespace
