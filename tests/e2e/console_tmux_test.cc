// The countdown and a key in a real terminal emulator: vx runs in a tmux
// pane of 80 by 24, and the pane's text is read back while it counts.
// Skipped where tmux is not installed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "e2e.h"
#include "timing.h"

namespace {

using vx_e2e::escaped;
using vx_e2e::now_ms;
using vx_e2e::sleep_ms;

bool have_tmux() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

// A tmux server of its own (its own socket), ended with the object. The
// pane runs a script that starts vx and then prints its exit code.
class TmuxPane {
public:
    explicit TmuxPane(const std::vector<std::string>& args) {
        char tmpl[] = "/tmp/vx-tmux-XXXXXX";
        if (mkdtemp(tmpl) == nullptr) return;
        dir_ = tmpl;
        socket_ = "vx-e2e-" + std::to_string(getpid());
        std::string command = "'" VX_BINARY "'";
        for (const std::string& a : args) command += " '" + a + "'";
        {
            std::ofstream script(dir_ + "/run.sh");
            script << "#!/bin/sh\necho started\n" << command << " </dev/null\necho \"exit=$?\"\nsleep 60\n";
        }
        ::chmod((dir_ + "/run.sh").c_str(), 0755);
        started_ = tmux("new-session -d -x 80 -y 24 '" + dir_ + "/run.sh'") == 0;
    }
    ~TmuxPane() {
        tmux("kill-server");
        if (!dir_.empty()) {
            ::unlink((dir_ + "/run.sh").c_str());
            ::rmdir(dir_.c_str());
        }
    }
    TmuxPane(const TmuxPane&) = delete;
    TmuxPane& operator=(const TmuxPane&) = delete;

    bool started() const { return started_; }
    void send_keys(const std::string& keys) { tmux("send-keys -l '" + keys + "'"); }

    // The pane's lines as they stand.
    std::vector<std::string> capture() {
        std::vector<std::string> lines;
        const std::string cmd = "tmux -L " + socket_ + " capture-pane -p 2>/dev/null";
        std::FILE* p = popen(cmd.c_str(), "r");
        if (p == nullptr) return lines;
        char buf[512];
        while (std::fgets(buf, sizeof buf, p) != nullptr) {
            std::string line = buf;
            if (!line.empty() && line.back() == '\n') line.pop_back();
            lines.push_back(line);
        }
        pclose(p);
        return lines;
    }

private:
    int tmux(const std::string& args) {
        return std::system(("tmux -L " + socket_ + " " + args + " >/dev/null 2>&1").c_str());
    }

    std::string dir_, socket_;
    bool started_ = false;
};

std::string line(const std::vector<std::string>& lines, std::size_t i) { return i < lines.size() ? lines[i] : ""; }

// The pane's text, for a failure message.
std::string shown(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) {
        if (!l.empty()) s += "\n  |" + escaped(l);
    }
    return s;
}

TEST(ConsoleInTmux, TheCountdownShowsTopRightAndTimesOutWithZero) {
    if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
    // A time-out of 5 seconds, the seconds left shown from 3 on.
    TmuxPane pane({"-&5", "-&0", "-&3", "-$YN"});
    ASSERT_TRUE(pane.started());
    const long long start = now_ms();
    std::vector<std::string> seen;  // each top-right display seen, in order
    std::vector<std::string> last;
    long long ended_at = -1;
    while (now_ms() - start < 15000) {
        last = pane.capture();
        const std::string top = line(last, 0);
        if (top.size() > 69) {
            // The 11 cells from column 70: " N " and the cleared rest.
            const std::string cells = top.substr(69);
            if (seen.empty() || seen.back() != cells) seen.push_back(cells);
        }
        if (line(last, 1).rfind("exit=", 0) == 0) {
            ended_at = now_ms() - start;
            break;
        }
        sleep_ms(50);
    }
    ASSERT_NE(ended_at, -1) << "vx did not end:" << shown(last);
    EXPECT_EQ(line(last, 1), "exit=0") << shown(last);
    // Five seconds and a tick, with room for a loaded machine.
    EXPECT_GE(ended_at, 4500);
    EXPECT_LT(ended_at, 9000);
    // 3, 2 and 1 were seen (0 shows only for a tick), never a higher number.
    for (const char* n : {" 3", " 2", " 1"}) {
        bool found = false;
        for (const std::string& s : seen) found = found || s == n;
        EXPECT_TRUE(found) << "no" << n << " at the top right; seen:" << shown(seen);
    }
    for (const std::string& s : seen) {
        EXPECT_TRUE(s == " 3" || s == " 2" || s == " 1" || s == " 0") << escaped(s);
    }
    // The display is cleared when the countdown ends.
    EXPECT_EQ(line(last, 0), "started") << shown(last);
}

TEST(ConsoleInTmux, AKeyTypedInThePaneIsTheCode) {
    if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
    TmuxPane pane({"-&20", "-&0", "-&20", "-$YN"});
    ASSERT_TRUE(pane.started());
    std::vector<std::string> last;
    const long long start = now_ms();
    // Wait for the display: the reader is raw and counting.
    while (now_ms() - start < 10000) {
        last = pane.capture();
        if (line(last, 0).find("20") != std::string::npos || line(last, 0).find("19") != std::string::npos) break;
        sleep_ms(50);
    }
    pane.send_keys("n");  // rejected: asked again
    pane.send_keys("N");
    while (now_ms() - start < 15000) {
        last = pane.capture();
        if (line(last, 1).find("exit=") != std::string::npos) break;
        sleep_ms(50);
    }
    // The echo of N, then the code; the display is gone.
    EXPECT_EQ(line(last, 0), "started") << shown(last);
    EXPECT_EQ(line(last, 1), "Nexit=2") << shown(last);
    EXPECT_LT(now_ms() - start, 10000);
}

}  // namespace
