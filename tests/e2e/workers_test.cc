// End-to-end: a run spread over worker threads writes what the serial run
// writes. Each option mix runs over the same generated tree (empty files,
// no last line feed, over-wide lines, binary bytes, an unreadable file, a
// FIFO, symbolic and hard links) once with VXTHREADS=1 and once with
// VXTHREADS=8: standard output, standard error, the exit code and every
// file afterwards must be identical, also with both streams on one file.
// A seeded random form of the table, faults under workers (a file too
// large for the disk's limit among many, SIGTERM in a run over 2000 files)
// follow.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "e2e.h"

namespace {

namespace fs = std::filesystem;
using vx_e2e::escaped;
using vx_e2e::read_file;
using vx_e2e::write_file;

// Runs as nobody when the suite runs as root, so that the unreadable file
// cannot be read.
bool as_nobody() { return geteuid() == 0; }

// The directory and all it holds made nobody's, who runs vx then.
void give_to_nobody(const std::string& work) {
    if (!as_nobody()) return;
    for (const auto& e : fs::recursive_directory_iterator(work)) {
        if (::lchown(e.path().c_str(), 65534, 65534) != 0) std::perror("lchown");
    }
    if (::chown(work.c_str(), 65534, 65534) != 0) std::perror("chown");
}

std::string line_of(std::mt19937& rng) {
    static const char* const words[] = {"alpha", "beta", "Gamma", "delta", "ALPHA", "a", "b", "x", "  ", "\t",
                                        "epsilon", "zeta-eta", "Alpha"};
    std::string line;
    const int n = static_cast<int>(rng() % 9);
    for (int i = 0; i < n; ++i) {
        if (i > 0) line += ' ';
        line += words[rng() % (sizeof words / sizeof *words)];
    }
    return line;
}

// The tree t/ in work, the same bytes for the same seed, and tmp/ for the
// temporary files.
void make_tree(const std::string& work, unsigned seed) {
    std::mt19937 rng(seed);
    for (const char* d : {"t", "t/sub", "t/sub/deep", "t/many", "tmp"}) ::mkdir((work + "/" + d).c_str(), 0777);
    const std::string t = work + "/t/";
    write_file(t + "a.txt", "alpha beta\nGamma delta\nepsilon alpha ALPHA\n\n\nlast alpha\n");
    write_file(t + "empty.txt", "");
    write_file(t + "nolf.txt", "first alpha\nno feed beta");
    write_file(t + "wide.txt", "short alpha\n" + std::string(70000, 'w') + " alpha\n" + std::string(9000, 'v') + "\nend\n");
    write_file(t + "bin.dat", std::string("x\0y alpha\n\xff\xfe beta\n\x01\x02\n", 19));
    write_file(t + "locked.txt", "alpha locked\n");
    ::chmod((t + "locked.txt").c_str(), 0);
    write_file(t + "sub/deep/b.txt", "deep alpha\nbeta deep\n");
    write_file(t + "letters.txt", "stra\xc3\x9f" "e \xc3\xa9\xc3\xa7\xc3\xa0 ALPHA \xce\xa3\xcf\x82 \xe6\xbc\xa2\xe5\xad\x97 \xf0\x9f\x98\x80\n"
                                  "\x80 cut \xe6\xbc\n\xff alpha\n");
    ::mkfifo((t + "pipe").c_str(), 0666);
    ::symlink("a.txt", (t + "link.txt").c_str());
    ::symlink("nowhere.txt", (t + "dangling.txt").c_str());
    ::link((t + "sub/deep/b.txt").c_str(), (t + "hard.txt").c_str());
    for (int i = 0; i < 40; ++i) {
        std::string text;
        // A few large files, longer than any buffer, among small ones.
        const int lines = i % 13 == 5 ? 20000 : static_cast<int>(rng() % 40);
        for (int l = 0; l < lines; ++l) text += line_of(rng) + "\n";
        if (i % 7 == 3 && !text.empty()) text.pop_back();
        char name[32];
        std::snprintf(name, sizeof name, "many/f%02d.txt", i);
        write_file(t + name, text);
    }
    give_to_nobody(work);
}

// What the directory holds afterwards: every name with its kind and bytes
// (a link its target), and its mode and number of links.
std::string snapshot(const std::string& work) {
    std::map<std::string, std::string> seen;
    for (const auto& e : fs::recursive_directory_iterator(work)) {
        struct stat st;
        if (::lstat(e.path().c_str(), &st) != 0) continue;
        std::string what = std::to_string(st.st_mode) + " " + std::to_string(st.st_nlink) + " ";
        if (S_ISLNK(st.st_mode)) what += "-> " + fs::read_symlink(e.path()).string();
        else if (S_ISREG(st.st_mode)) what += escaped(read_file(e.path()));
        seen[fs::relative(e.path(), work).string()] = what;
    }
    std::string out;
    for (const auto& [name, what] : seen) out += name + ": " + what.substr(0, 200) + " (" + std::to_string(what.size()) + ")\n";
    return out;
}

struct Outcome {
    std::string out, err;
    int code = -1;
    std::string files;
};

// Starts vx with the words in base/work, VXTHREADS=threads, standard
// input empty, standard output in base/out and standard error in base/err
// or, with together, in base/out too. A file size limit, when given, makes
// a write past it fail (SIGXFSZ ignored), as on a full disk.
pid_t start_vx(const std::string& base, const std::vector<std::string>& words, int threads, bool together,
               rlim_t file_size_limit = 0, const std::string& locale = "") {
    const std::string work = base + "/work", out_path = base + "/out", err_path = base + "/err";
    const std::string binary = as_nobody() ? vx_e2e::binary_for_everyone() : std::string(VX_BINARY);
    const pid_t pid = fork();
    if (pid == 0) {
        const int in = ::open("/dev/null", O_RDONLY);
        const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = together ? out : ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0 || chdir(work.c_str()) != 0) _exit(127);
        setsid();
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        std::vector<std::string> argv = {binary};
        argv.insert(argv.end(), words.begin(), words.end());
        std::vector<std::string> env = {"VXTHREADS=" + std::to_string(threads), "TMPDIR=tmp", "PATH=/usr/bin:/bin"};
        if (!locale.empty()) env.push_back("LC_ALL=" + locale);
        std::vector<char*> args, envp;
        for (std::string& a : argv) args.push_back(a.data());
        for (std::string& e : env) envp.push_back(e.data());
        args.push_back(nullptr);
        envp.push_back(nullptr);
        if (file_size_limit > 0) {
            signal(SIGXFSZ, SIG_IGN);
            const struct rlimit limit = {file_size_limit, file_size_limit};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(125);
        }
        if (as_nobody() && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) _exit(126);
        alarm(120);
        execve(binary.c_str(), args.data(), envp.data());
        _exit(127);
    }
    return pid;
}

// The exit code of the process, or the negated signal that ended it.
int wait_for_code(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

// vx run to its end, with a writer waiting on the FIFO that is ended
// after the run, as the FIFO is read only when it is named.
Outcome run_vx(const std::string& base, const std::vector<std::string>& words, int threads, bool together,
               rlim_t file_size_limit = 0, const std::string& locale = "") {
    const pid_t writer = fork();
    if (writer == 0) {
        const int fd = ::open((base + "/work/t/pipe").c_str(), O_WRONLY);
        if (fd >= 0 && ::write(fd, "piped alpha\n", 12) < 0) _exit(1);
        _exit(0);
    }
    Outcome o;
    o.code = wait_for_code(start_vx(base, words, threads, together, file_size_limit, locale));
    kill(writer, SIGKILL);
    waitpid(writer, nullptr, 0);
    o.out = read_file(base + "/out");
    o.err = together ? std::string() : read_file(base + "/err");
    o.files = snapshot(base + "/work");
    return o;
}

// A fresh tree in a directory of the same name for each run, so that
// names in messages agree.
Outcome run_on_fresh_tree(const std::string& base, const std::vector<std::string>& words, int threads, bool together,
                          unsigned seed, const std::string& locale = "") {
    const std::string work = base + "/work";
    vx_e2e::remove_tree(work);
    ::mkdir(work.c_str(), 0777);
    make_tree(work, seed);
    return run_vx(base, words, threads, together, 0, locale);
}

std::string replay(const std::vector<std::string>& words) {
    std::string s = "vx";
    for (const std::string& w : words) s += " '" + w + "'";
    return s;
}

// What differs between the serial and the spread run, empty when nothing.
std::string differences(const std::vector<std::string>& words, bool together, unsigned seed,
                        const std::string& locale = "") {
    char tmpl[] = "/tmp/vx-workers-XXXXXX";
    const char* made = mkdtemp(tmpl);
    if (made == nullptr) return "cannot make a temporary directory";
    const std::string base = made;
    ::chmod(base.c_str(), 0777);
    const Outcome one = run_on_fresh_tree(base, words, 1, together, seed, locale);
    std::string wrong;
    // Two workers take their inputs themselves (under filewise output, far
    // more threads than places wait for the disk); eight are fed by the
    // run's thread.
    for (int threads : {2, 8}) {
        const Outcome many = run_on_fresh_tree(base, words, threads, together, seed, locale);
        const std::string with = "with " + std::to_string(threads);
        if (one.out != many.out)
            wrong += "\n  stdout with 1: \"" + escaped(one.out.substr(0, 3000)) + "\"\n  stdout " + with + ": \"" +
                     escaped(many.out.substr(0, 3000)) + "\"";
        if (one.err != many.err)
            wrong += "\n  stderr with 1: \"" + escaped(one.err) + "\"\n  stderr " + with + ": \"" + escaped(many.err) + "\"";
        if (one.code != many.code)
            wrong += "\n  exit code with 1: " + std::to_string(one.code) + ", " + with + ": " + std::to_string(many.code);
        if (one.files != many.files) wrong += "\n  files with 1:\n" + one.files + "  files " + with + ":\n" + many.files;
    }
    vx_e2e::remove_tree(base);
    if (one.code < 0) wrong += "\n  ended by signal " + std::to_string(-one.code);
    if (!wrong.empty())
        wrong = "\n  run: " + (locale.empty() ? "" : "LC_ALL=" + locale + " ") + replay(words) + (together ? " 2>&1" : "") +
                wrong;
    return wrong;
}

// The walk over the tree, and the same tree named one by one and by
// pattern, with a name that does not exist and the FIFO read in its turn.
const std::vector<std::string> kWalk = {"-+0", "-ft"};
const std::vector<std::string> kNamed = {"-Ft/many/*.txt", "-ft/a.txt",   "-ft/pipe",      "-ft/locked.txt",
                                         "-ft/nothere.txt", "-ft/hard.txt", "-ft/link.txt", "-ft/sub/deep/b.txt",
                                         "-ft/wide.txt",    "-ft/bin.dat",  "-ft/nolf.txt", "-ft/empty.txt"};

std::vector<std::string> with(std::vector<std::string> options, const std::vector<std::string>& inputs) {
    options.insert(options.end(), inputs.begin(), inputs.end());
    return options;
}

struct Mix {
    const char* shows;
    std::vector<std::string> options;
};

const std::vector<Mix> kMixes = {
    {"every line as it is", {}},
    {"grips", {"-galpha", "-gdelta"}},
    {"grips ignoring case, all must occur", {"-G3", "-galpha", "-gbeta", "-J1"}},
    {"plain words drop lines", {"beta", "Gamma"}},
    {"drops ignoring case", {"-C0", "-~ALPHA"}},
    {"replacements and case", {"-qalpha", "-rOMEGA", "-Qbeta", "-Rb", "-t1"}},
    {"whole words replaced", {"-j6", "-qa", "-rZ"}},
    {"letter and word cuts, trimmed and squeezed", {"-l2L9", "-s1S2", "-T0", "-a"}},
    {"delimiters", {"-d ", "-D "}},
    {"headers to standard error", {"-galpha", "-X3"}},
    {"headers to standard output", {"-galpha", "-X4"}},
    {"headers of every input", {"-X5"}},
    {"names of matched inputs", {"-galpha", "-X7"}},
    {"bare names", {"-gzeta", "-X8"}},
    {"unopened names only", {"-X9"}},
    {"gripped lines marked, texts at start and end", {"-galpha", "-(<<", "-)>>", "-Bbegin", "-Eend"}},
    {"numbered lines", {"-b#: ", "-#?", "-e;"}},
    {"lines after each grip", {"-gdelta", "-!2"}},
    {"a grip event sets the code", {"-x7", "-galpha"}},
    {"the code is the line count", {"-x20", "-gbeta"}},
    {"an empty-line event", {"-x1", "-y1"}},
    {"a report file", {"-^rep.txt", "-galpha", "-X4", "-x7"}},
    {"lines per input", {"-N-2", "-i-2"}},
    {"output lines per input", {"-o-2", "-O-3"}},
    {"narrow output wrapped", {"-w20"}},
    {"a line width cut", {"-j10"}},
    {"the stderr texts", {"-V", "-Bstart", "-Estop", "-galpha"}},
    {"warnings off", {"-X1", "-j10"}},
    {"include and exclude masks", {"-**f1*", "-`*3.txt"}},
    {"blank lines dropped after blank", {"-y0"}},
};

// Filewise: outputs beside the inputs, in place (two names of one file
// among them), and into new directories.
const std::vector<Mix> kFilewise = {
    {"written beside", {"-{1", "-[.txt", "-].out", "-qa", "-rb"}},
    {"in place", {"-{3", "-X13", "-qalpha", "-rOMEGA"}},
    {"in place with prefix and suffix", {"-{3", "-X13", "-}n-", "-}.new", "-galpha"}},
    {"into made directories", {"-{4", "-X13", "-}o/", "-}.n", "-qa", "-rb"}},
    {"in place with headers and a report", {"-{3", "-X13", "-X4", "-^rep.txt", "-t2"}},
};

TEST(Workers, EachMixWritesWhatTheSerialRunWrites) {
    ASSERT_FALSE(vx_e2e::binary_for_everyone().empty());
    for (const Mix& m : kMixes) {
        for (const auto* inputs : {&kWalk, &kNamed}) {
            const std::string wrong = differences(with(m.options, *inputs), false, 1);
            EXPECT_TRUE(wrong.empty()) << m.shows << wrong;
        }
    }
    for (const Mix& m : kFilewise) {
        // The walk, then a file named twice and its hard link; and the
        // named inputs with a file named twice.
        std::vector<std::string> walked = kWalk, named = kNamed;
        walked.insert(walked.end(), {"-ft/a.txt", "-ft/a.txt", "-ft/sub/deep/b.txt"});
        named.insert(named.end(), {"-ft/a.txt", "-ft/many/f07.txt"});
        for (const auto* inputs : {&walked, &named}) {
            const std::string wrong = differences(with(m.options, *inputs), false, 1);
            EXPECT_TRUE(wrong.empty()) << m.shows << wrong;
        }
    }
}

// Letters that are UTF-8 characters: the same in a spread run.
TEST(Workers, LettersOfAUtf8LocaleAreCountedAlikeOnEveryWorker) {
    const std::vector<Mix> letters = {
        {"case and width", {"-t1", "-w7"}},
        {"letter cuts and reversal", {"-l2L5", "-t3"}},
        {"grips ignoring case", {"-G3", "-g\xc3\x89\xc3\x87", "-galpha", "-X3"}},
        {"in place, case changed", {"-{3", "-X13", "-t2"}},
    };
    for (const Mix& m : letters) {
        for (const auto* inputs : {&kWalk, &kNamed}) {
            std::vector<std::string> named = *inputs;
            if (inputs == &kNamed) named.push_back("-ft/letters.txt");
            const std::string wrong = differences(with(m.options, named), false, 1, "C.UTF-8");
            EXPECT_TRUE(wrong.empty()) << m.shows << wrong;
        }
    }
}

TEST(Workers, OneFileForBothStreamsKeepsTheSerialOrder) {
    for (const Mix& m : {kMixes[9], kMixes[21], kMixes[26], kFilewise[1], kFilewise[4]}) {
        const std::string wrong = differences(with(m.options, kNamed), true, 1);
        EXPECT_TRUE(wrong.empty()) << m.shows << wrong;
        const std::string walked = differences(with(m.options, kWalk), true, 1);
        EXPECT_TRUE(walked.empty()) << m.shows << walked;
    }
}

int from_environment(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::atoi(v) : fallback;
}

// The table's mixes drawn at random: options of up to three mixes, now and
// then a filewise one, over inputs drawn from the named ones in a random
// order (names repeated too) or the walk, on a tree of a random seed.
// VX_SOAK_SPREAD_RUNS sets the number of runs, VX_SOAK_SEED the seed.
TEST(Soak, RandomMixesSpreadOverWorkersWriteWhatTheSerialRunWrites) {
    const int runs = from_environment("VX_SOAK_SPREAD_RUNS", 60);
    const unsigned seed = static_cast<unsigned>(from_environment("VX_SOAK_SEED", 1234));
    std::mt19937 rng(seed);
    for (int i = 0; i < runs; ++i) {
        std::vector<std::string> words;
        const int mixes = 1 + static_cast<int>(rng() % 3);
        for (int m = 0; m < mixes; ++m) {
            const Mix& mix = kMixes[rng() % kMixes.size()];
            words.insert(words.end(), mix.options.begin(), mix.options.end());
        }
        if (rng() % 4 == 0) {
            const Mix& mix = kFilewise[rng() % kFilewise.size()];
            words.insert(words.end(), mix.options.begin(), mix.options.end());
        }
        if (rng() % 3 == 0) {
            words.insert(words.end(), kWalk.begin(), kWalk.end());
        } else {
            const int inputs = 1 + static_cast<int>(rng() % 16);
            // The FIFO has one writer: it is named once at most.
            bool piped = false;
            for (int n = 0; n < inputs; ++n) {
                const std::string& input = kNamed[rng() % kNamed.size()];
                if (input == "-ft/pipe" && std::exchange(piped, true)) continue;
                words.push_back(input);
            }
        }
        const bool together = rng() % 3 == 0;
        const std::string wrong = differences(words, together, static_cast<unsigned>(rng()));
        ASSERT_TRUE(wrong.empty()) << "run " << i << " of seed " << seed << " (VX_SOAK_SEED=" << seed << ")" << wrong;
    }
    std::printf("soak: %d runs over one and eight workers alike, seed %u\n", runs, seed);
}

}  // namespace

namespace {

// n files t/fNNNN.txt of lines "a line N", the one at index big (if any)
// of 20000 lines, and tmp/.
std::vector<std::string> make_many(const std::string& work, int n, int big = -1, std::size_t lines = 40) {
    ::mkdir((work + "/t").c_str(), 0777);
    ::mkdir((work + "/tmp").c_str(), 0777);
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "t/f%04d.txt", i);
        names.push_back(name);
        write_file(work + "/" + name, vx_e2e::repeat("a line " + std::to_string(i) + "\n", i == big ? 20000 : lines));
    }
    give_to_nobody(work);
    return names;
}

// What a -qa -rb rewrite makes of a file's text.
std::string a_to_b(std::string text) {
    for (char& c : text) {
        if (c == 'a') c = 'b';
    }
    return text;
}

// The name of a temporary file with its random parts replaced by XXXXXX:
// that of the file, and that of the run's directory for it in TMPDIR.
std::string without_random_parts(std::string text) {
    for (std::size_t p = text.find("tmp/vx-"); p != std::string::npos; p = text.find("tmp/vx-", p + 1)) {
        if (p + 13 < text.size() && text[p + 13] == '/') text.replace(p + 7, 6, "XXXXXX");
    }
    for (std::size_t p = text.find("/tmp-"); p != std::string::npos; p = text.find("/tmp-", p + 1)) {
        const std::size_t comma = text.find(',', p);
        if (comma != std::string::npos && comma >= p + 6) text.replace(comma - 6, 6, "XXXXXX");
    }
    return text;
}

std::vector<std::string> entries(const std::string& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    return out;
}

TEST(WorkersUnderFaults, AFullDiskOnOneInputOfManyLeavesThatInputOldAndTheOthersNew) {
    // The limit lets every temporary file be written but the large one's.
    const rlim_t limit = 64 * 1024;
    const std::vector<std::string> words = {"-{3", "-X13", "-X0", "-qa", "-rb", "-Ft/*.txt"};
    for (int threads : {1, 8}) {
        char tmpl[] = "/tmp/vx-workers-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        const std::string base = tmpl, work = base + "/work";
        ::chmod(base.c_str(), 0777);
        ::mkdir(work.c_str(), 0777);
        const std::vector<std::string> names = make_many(work, 60, 25);
        std::vector<std::string> before;
        for (const std::string& n : names) before.push_back(read_file(work + "/" + n));
        const int code = wait_for_code(start_vx(base, words, threads, false, limit));
        const std::string err = without_random_parts(read_file(base + "/err"));
        EXPECT_EQ(code, 1) << threads << " workers";
        // On workers the temporary files lie in directories of the run's
        // own in TMPDIR, so that their syncs do not all wait on one.
        const std::string where = threads == 1 ? "tmp/" : "tmp/vx-XXXXXX/";
        EXPECT_EQ(err, "Incomplete " + where + "tmp-f0025.txt-XXXXXX, t/f0025.txt not updated\n")
            << threads << " workers";
        for (std::size_t i = 0; i < names.size(); ++i) {
            const std::string now = read_file(work + "/" + names[i]);
            EXPECT_EQ(now, i == 25 ? before[i] : a_to_b(before[i])) << threads << " workers: " << names[i];
        }
        EXPECT_TRUE(entries(work + "/tmp").empty()) << threads << " workers: a temporary file is left";
        vx_e2e::remove_tree(base);
    }
}

TEST(WorkersUnderFaults, SigtermAtAnyMomentLeavesEveryFileWhollyOldOrNewAndNoTemporaryFile) {
    const std::vector<std::string> words = {"-{3", "-X13", "-qa", "-rb", "-Ft/*.txt"};
    const int files = 2000;
    char tmpl[] = "/tmp/vx-workers-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string base = tmpl, work = base + "/work";
    ::chmod(base.c_str(), 0777);
    // How long a whole run takes, so that the signals fall inside one.
    auto fresh = [&] {
        vx_e2e::remove_tree(work);
        ::mkdir(work.c_str(), 0777);
        return make_many(work, files, -1, 50);
    };
    int interrupted = 0;
    // Two workers: far more threads than places, most of them waiting for the disk.
    for (int threads : {8, 2}) {
        fresh();
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(wait_for_code(start_vx(base, words, threads, false)), 0) << read_file(base + "/err");
        const auto whole =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
        std::mt19937 rng(static_cast<unsigned>(whole.count()));
        for (int round = 0; round < 12; ++round) {
            const std::vector<std::string> names = fresh();
            const auto delay = std::chrono::microseconds(rng() % static_cast<unsigned>(whole.count() + 1));
            const pid_t pid = start_vx(base, words, threads, false);
            std::this_thread::sleep_for(delay);
            kill(pid, SIGTERM);
            const int code = wait_for_code(pid);
            if (code != 0) ++interrupted;
            // The new files are the first ones, as when one input follows
            // another and the signal ends the run at one of them.
            std::size_t first_old = names.size();
            for (std::size_t i = 0; i < names.size(); ++i) {
                const std::string old_text = vx_e2e::repeat("a line " + std::to_string(i) + "\n", 50);
                const std::string now = read_file(work + "/" + names[i]);
                EXPECT_TRUE(now == old_text || now == a_to_b(old_text))
                    << threads << " workers, after " << delay.count() << " us: " << names[i]
                    << " is neither old nor new";
                if (now == old_text && first_old == names.size()) first_old = i;
                if (now != old_text && first_old < names.size()) {
                    ADD_FAILURE() << "after " << delay.count() << " us: " << names[i] << " is new, but "
                                  << names[first_old] << " before it is old";
                    break;
                }
            }
            const std::vector<std::string> left = entries(work + "/tmp");
            EXPECT_TRUE(left.empty()) << "after " << delay.count() << " us: " << left.size()
                                      << " temporary files left, " << (left.empty() ? "" : left.front());
            // Ended by the signal, or done before it came.
            EXPECT_TRUE(code == 0 || code == -SIGTERM || code == 128 + SIGTERM) << "exit code " << code;
        }
    }
    vx_e2e::remove_tree(base);
    // The signals fell inside runs, not only after them.
    EXPECT_GT(interrupted, 0);
}

}  // namespace
