// End-to-end: -= runs over a VXENV block file: the edits and their edge
// cases, failures and their message, runs at the same moment, writers
// killed or interrupted while writing, and the README's loader in bash.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "e2e.h"

using namespace std::string_literals;
using vx_e2e::Case;
using vx_e2e::escaped;
using vx_e2e::read_file;
using vx_e2e::write_file;

namespace {

namespace fs = std::filesystem;

// The bytes of a block holding these strings.
std::string block_of(const std::vector<std::string>& strings) {
    if (strings.empty()) return "\0\0"s;
    std::string out;
    for (const std::string& s : strings) out += s + '\0';
    return out + '\0';
}

}  // namespace

TEST(EnvironmentEditing, TheEdits) {
    const std::vector<std::string> env = {"VXENV=env"};
    vx_e2e::run_cases({
        {.name = "== then A=1 leaves A=1 and the closing empty string only", .args = {"-="}, .in = "==\nA=1\n",
         .out = "", .files = {{"env", block_of({"B=2", "C=3"})}}, .after = {{"env", "A=1\0\0"s}}, .env = env},
        {.name = "the name is upper-cased, the value kept", .args = {"-="}, .in = "path=/bin\n", .out = "",
         .after = {{"env", block_of({"PATH=/bin"})}}, .env = env},
        {.name = "=path writes the value without a line feed, =NOSUCH nothing", .args = {"-="},
         .in = "=path\n=NOSUCH\n=x\n", .out = "/bin1", .files = {{"env", block_of({"PATH=/bin", "X=1"})}},
         .after = {{"env", block_of({"PATH=/bin", "X=1"})}}, .env = env, .absent = {"env.lock"}},
        {.name = "A=B=X is refused, which is no failure", .args = {"-=", "-x17"}, .in = "A=B=X\n", .out = "",
         .files = {{"env", block_of({"A=1"})}}, .after = {{"env", block_of({"A=1"})}}, .env = env},
        {.name = "-=1 stores A=B=X", .args = {"-=1"}, .in = "A=B=X\n", .out = "",
         .files = {{"env", block_of({"A=1"})}}, .after = {{"env", block_of({"A=B=X"})}}, .env = env},
        {.name = "TEMP= deletes TEMP, not MYTEMP nor a value holding TEMP=", .args = {"-="}, .in = "temp=\n",
         .out = "", .files = {{"env", block_of({"MYTEMP=1", "X=TEMP=2", "TEMP=3", "Y=4"})}},
         .after = {{"env", block_of({"MYTEMP=1", "X=TEMP=2", "Y=4"})}}, .env = env},
        {.name = "lines without = do nothing", .args = {"-=", "-x17"}, .in = "PATH\nhello world\n\n", .out = "",
         .files = {{"env", block_of({"A=1"})}}, .after = {{"env", block_of({"A=1"})}}, .env = env,
         .absent = {"env.lock"}},
        {.name = "queries and listings never create the block", .args = {"-="}, .in = "=A\n=\n", .out = "",
         .env = env, .absent = {"env", "env.lock"}},
        {.name = "deleting or clearing nothing creates no block", .args = {"-="}, .in = "A=\n==\n", .out = "",
         .env = env, .absent = {"env"}},
        {.name = "= lists the block", .args = {"-="}, .in = "=\n", .out = "A=1\nB=x y\n",
         .files = {{"env", block_of({"A=1", "B=x y"})}}, .env = env},
        {.name = "only queried values and listings reach the output", .args = {"-=", "-b> ", "-e <", "-:C=3"},
         .in = "B=2\n=a\n=\nD\n", .out = "1A=1\nC=3\nB=2\n", .files = {{"env", block_of({"A=1"})}},
         .after = {{"env", block_of({"A=1", "C=3", "B=2"})}}, .env = env},
        {.name = "a link to the block stays a link", .args = {"-="}, .in = "A=1\n", .out = "",
         .after = {{"data/env", block_of({"A=1"})}}, .dirs = {"data"}, .links = {{"env", "data/env"}},
         .env = env},
    });
}

TEST(EnvironmentEditing, FailuresAndTheirMessage) {
    const std::vector<std::string> small = {"VXENV=env", "VXENVSIZE=16"};
    const std::string space = "\nLack of environment space!\a\n";
    const std::string no_block = "\nNo environment block: VXENV is not set!\a\n";
    // 4 bytes used, A=1234567890123 needs 17 of the 16.
    const std::vector<vx_e2e::File> a1 = {{"env", block_of({"A=1"})}};
    vx_e2e::run_cases({
        {.name = "a longer value without room keeps the old one", .args = {"-=", "-x17"},
         .in = "A=1234567890123\n", .out = "", .err = space, .code = 2, .files = a1, .after = a1, .env = small},
        {.name = "-X1 keeps the message back, not the code", .args = {"-=", "-x17", "-X1"},
         .in = "A=1234567890123\n", .out = "", .err = "", .code = 2, .files = a1, .after = a1, .env = small},
        {.name = "without -x17 the code stays 0", .args = {"-="}, .in = "A=1234567890123\n", .out = "",
         .err = space, .code = 0, .files = a1, .after = a1, .env = small},
        {.name = "one message at the end, the other edits kept", .args = {"-=", "-x17"},
         .in = "B=123456789012\nC=2\nD=123456789012\n", .out = "", .err = space, .code = 2, .files = a1,
         .after = {{"env", block_of({"A=1", "C=2"})}}, .env = small},
        {.name = "without VXENV every edit fails", .args = {"-=", "-x17"}, .in = "A=1\n", .out = "",
         .err = no_block, .code = 2, .env = {"HOME=/nonexistent"}, .absent = {"env"}},
        {.name = "an empty VXENV counts as none", .args = {"-=", "-x17"}, .in = "A=1\n", .out = "",
         .err = no_block, .code = 2, .env = {"VXENV="}},
        {.name = "without VXENV a listing fails too", .args = {"-=", "-x17"}, .in = "=\n", .out = "",
         .err = no_block, .code = 2},
        {.name = "without VXENV a line that is no edit is no failure", .args = {"-=", "-x17"},
         .in = "abc\n\nA=B=C\n", .out = "", .err = "", .code = 0},
        {.name = "without VXENV the unchecked A=B=C is an edit that fails", .args = {"-=1", "-x17"},
         .in = "abc\nA=B=C\n", .out = "", .err = no_block, .code = 2},
    });
}

namespace {

// A directory of its own for a test, removed at its end.
struct TempDir {
    TempDir() {
        std::string templ = (fs::temp_directory_path() / "vx-env-e2e-XXXXXX").string();
        if (mkdtemp(templ.data())) path = templ;
    }
    ~TempDir() {
        std::error_code ec;
        if (!path.empty()) fs::remove_all(path, ec);
    }
    std::string path;
};

// The strings of a block, or none when the bytes are not one whole block.
std::optional<std::vector<std::string>> strings_of(const std::string& block) {
    if (block == "\0\0"s) return std::vector<std::string>{};
    if (block.size() < 2 || !block.ends_with("\0\0"s)) return std::nullopt;
    std::vector<std::string> out;
    for (std::size_t start = 0; start + 1 < block.size();) {
        const std::size_t nul = block.find('\0', start);
        if (nul == start) return std::nullopt;  // an empty string inside
        out.push_back(block.substr(start, nul - start));
        start = nul + 1;
    }
    return out;
}

// The names in a directory.
std::set<std::string> names_in(const std::string& dir) {
    std::set<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

// A program started with exactly these words and environment, standard
// input from a file and standard output to another (or /dev/null). With a
// gate (a pipe), it waits until every write end of the gate is closed. It
// is ended by its own alarm after a minute, so that waiting for it can
// never hang.
pid_t start(const std::vector<std::string>& words, const std::vector<std::string>& env, const std::string& in,
            const std::string& out = "/dev/null", const int* gate = nullptr) {
    std::vector<std::string> w = words, e = env;
    std::vector<char*> argv, envp;
    for (std::string& s : w) argv.push_back(s.data());
    argv.push_back(nullptr);
    for (std::string& s : e) envp.push_back(s.data());
    envp.push_back(nullptr);
    const pid_t pid = fork();
    if (pid != 0) return pid;
    const int i = ::open(in.c_str(), O_RDONLY);
    const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int n = ::open("/dev/null", O_WRONLY);
    if (i < 0 || o < 0 || n < 0) _exit(127);
    dup2(i, 0);
    dup2(o, 1);
    dup2(n, 2);
    alarm(60);
    if (gate) {
        ::close(gate[1]);
        char c;
        while (::read(gate[0], &c, 1) < 0 && errno == EINTR) {
        }
        ::close(gate[0]);
    }
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
}

// The exit code of a child, or 128 and the signal that ended it.
int finish(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

// Two runs started at the same moment on one block, each setting 200
// variables of its own: each line is edited under the lock, so neither
// loses the other's changes.
TEST(EnvironmentEditing, RunsAtTheSameMomentBothKeepTheirChanges) {
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    const std::string block = dir.path + "/env";
    std::set<std::string> expected;
    for (const char* run : {"P", "Q"}) {
        std::string lines;
        for (int i = 0; i < 200; ++i) {
            const std::string line = std::string(run) + std::to_string(i) + "=" + std::to_string(i) + " x";
            lines += line + "\n";
            expected.insert(line);
        }
        write_file(dir.path + "/" + run, lines);
    }
    int gate[2];
    ASSERT_EQ(pipe(gate), 0);
    std::vector<pid_t> runs;
    for (const char* run : {"P", "Q"}) {
        runs.push_back(start({VX_BINARY, "-=", "-x17"}, {"VXENV=" + block}, dir.path + "/" + run, "/dev/null", gate));
        ASSERT_GT(runs.back(), 0);
    }
    ::close(gate[0]);
    ::close(gate[1]);  // both start now
    for (pid_t run : runs) EXPECT_EQ(finish(run), 0);

    const std::optional<std::vector<std::string>> strings = strings_of(read_file(block));
    ASSERT_TRUE(strings) << escaped(read_file(block).substr(0, 200));
    EXPECT_EQ(std::set<std::string>(strings->begin(), strings->end()), expected);
    EXPECT_EQ(strings->size(), expected.size());
    EXPECT_EQ(names_in(dir.path), (std::set<std::string>{"P", "Q", "env", "env.lock"}));
}

namespace {

// Large values whose length and letter their number fixes, so that a block
// read back tells which one was written and whether it is whole. They stay
// below the line width (21844), beyond which a line would go on as the
// next one.
std::string big_line(int k) {
    return "X=" + std::to_string(k) + ":" +
           std::string(static_cast<std::size_t>(1000 + (k % 7) * 3000), static_cast<char>('a' + k % 26));
}

}  // namespace

// A run stopped at any moment while it writes the block leaves the old
// block or a new one, never a part. SIGKILL may leave its temporary file
// behind; Ctrl-C (SIGINT) waits until the temporary file is renamed, so it
// leaves nothing.
TEST(EnvironmentEditing, AWriterStoppedWhileWritingLeavesAWholeBlock) {
    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    for (const int signal : {SIGKILL, SIGINT}) {
        TempDir dir;
        ASSERT_FALSE(dir.path.empty());
        const std::string block = dir.path + "/env", input = dir.path + "/in";
        const std::vector<std::string> env = {"VXENV=" + block, "VXENVSIZE=1000000"};
        // The signals fall within as long as a whole writer takes here, so
        // that a slow machine (or a sanitizer build) still sees writers cut
        // while they write.
        std::string first;
        for (int k = 0; k < 60; ++k) first += big_line(k) + "\n";
        write_file(input, first);
        const auto started = std::chrono::steady_clock::now();
        ASSERT_EQ(finish(start({VX_BINARY, "-=", "-x17"}, env, input)), 0);
        const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
        std::uniform_int_distribution<long> delay_us(0, std::max<long>(40000, static_cast<long>(whole.count()) * 3 / 2));
        write_file(input, big_line(0) + "\n");
        ASSERT_EQ(finish(start({VX_BINARY, "-=", "-x17"}, env, input)), 0);
        std::set<int> seen;
        for (int round = 1; round <= 20; ++round) {
            std::string lines;
            for (int k = round * 1000; k < round * 1000 + 60; ++k) lines += big_line(k) + "\n";
            write_file(input, lines);
            const pid_t writer = start({VX_BINARY, "-="}, env, input);
            ASSERT_GT(writer, 0);
            std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
            kill(writer, signal);
            const int code = finish(writer);
            if (signal == SIGINT) {
                EXPECT_TRUE(code == 0 || code == 128 + SIGINT) << code;
            }

            const std::string bytes = read_file(block);
            const int k = std::atoi(bytes.c_str() + 2);
            ASSERT_TRUE(bytes == block_of({big_line(k)}))
                << "not a whole block: " << bytes.size() << " bytes, " << escaped(bytes.substr(0, 20)) << "..."
                << escaped(bytes.substr(bytes.size() < 20 ? 0 : bytes.size() - 20)) << "; signal " << signal
                << " seed " << seed << " round " << round;
            seen.insert(k);
            if (signal == SIGINT) {
                ASSERT_EQ(names_in(dir.path), (std::set<std::string>{"env", "env.lock", "in"}))
                    << "seed " << seed << " round " << round;
            }
        }
        EXPECT_GT(seen.size(), 1u) << "every writer was stopped before it wrote";
    }
}

namespace {

// The example of the README's section on setting variables for the shell:
// its indented lines, and among them the loader.
struct ReadmeExample {
    std::string script;
    std::string loader;
};

ReadmeExample readme_example() {
    std::istringstream readme(read_file(fs::path(__FILE__).parent_path().parent_path().parent_path() / "README.md"));
    ReadmeExample example;
    bool in_section = false;
    for (std::string line; std::getline(readme, line);) {
        if (line.starts_with("## ")) in_section = line == "## Setting variables for the calling shell";
        if (!in_section) continue;
        if (line.starts_with("    ")) {
            example.script += line.substr(4) + "\n";
            if (line.starts_with("    while ")) example.loader = line.substr(4);
        } else if (!example.script.empty()) {
            break;
        }
    }
    return example;
}

// Runs the script in bash with exactly this environment: its standard
// output, or "exit N" when it did not end with 0.
std::string run_bash(const std::string& script, const std::vector<std::string>& env, const TempDir& dir) {
    const std::string in = dir.path + "/empty", out = dir.path + "/bash.out";
    write_file(in, "");
    const int code = finish(start({"/bin/bash", "--noprofile", "--norc", "-c", script}, env, in, out));
    return code == 0 ? read_file(out) : "exit " + std::to_string(code);
}

// NAME=value lines of env -0, as a set.
std::set<std::string> variables(const std::string& listing) {
    std::set<std::string> out;
    std::istringstream s(listing);
    for (std::string entry; std::getline(s, entry, '\0');) out.insert(entry);
    return out;
}

}  // namespace

// The README's example, run as it stands in bash with vx on the path, sets
// two variables and shows them; its loader line, run in a shell with an
// empty environment, exports exactly those two.
TEST(EnvironmentEditing, TheReadmeLoaderExportsExactlyTheVariablesSet) {
    if (!fs::exists("/bin/bash")) {
        GTEST_SKIP() << "no bash";
    }
    const ReadmeExample example = readme_example();
    ASSERT_FALSE(example.loader.empty()) << "the README shows no loader";
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    fs::create_directory(dir.path + "/bin");
    fs::create_symlink(VX_BINARY, dir.path + "/bin/vx");
    const std::vector<std::string> env = {"HOME=" + dir.path, "PATH=" + dir.path + "/bin:/usr/bin:/bin"};

    EXPECT_EQ(run_bash(example.script, env, dir), "1, two words\n") << example.script;
    const std::string block = dir.path + "/.vxenv";
    EXPECT_EQ(read_file(block), block_of({"A=1", "B=two words"}));

    const std::vector<std::string> clean = {"VXENV=" + block};
    const std::set<std::string> before = variables(run_bash("env -0", clean, dir));
    const std::set<std::string> after = variables(run_bash(example.loader + "\nenv -0", clean, dir));
    std::set<std::string> added, lost;
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::inserter(added, added.end()));
    std::set_difference(before.begin(), before.end(), after.begin(), after.end(), std::inserter(lost, lost.end()));
    EXPECT_EQ(added, (std::set<std::string>{"A=1", "B=two words"})) << example.loader;
    EXPECT_EQ(lost, std::set<std::string>{});
}
