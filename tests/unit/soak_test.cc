// The soak: many whole command lines of random option mixes, run in-process
// on the Linux system over generated inputs and files. After every run its
// -X99 report says 0 blocks, no block of the system is left, and the
// process holds exactly the descriptors it held before (/proc/self/fd).
//
// VX_SOAK_RUNS sets the number of runs (1000 by default: about two seconds
// under the sanitizers), VX_SOAK_SEED the seed of the mixes. A failing run
// is printed with the line that replays it with the binary.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "driver/program.h"
#include "fake_terminal.h"
#include "fresh_process.h"
#include "options/option_table.h"
#include "base/process_state.h"
#include "platform/linux_system.h"

namespace vx {
namespace {

namespace fs = std::filesystem;

// Thrown by SoakSystem::exit: a fatal exit ends the run, not the test.
struct SoakExit {
    int code;
};

// The Linux system with the process's own ways out taken away: standard
// input, output and error are files of the run, there is no terminal, time
// is a clock that moves only when waited on, and ending the process throws.
class SoakSystem final : public platform::System {
public:
    explicit SoakSystem(const std::string& dir) {
        int error = 0;
        input_ = real_.open(dir + "/stdin", platform::OpenMode::read, error);
        output_ = real_.open(dir + "/stdout", platform::OpenMode::write, error);
        error_ = real_.open(dir + "/stderr", platform::OpenMode::write, error);
    }
    bool ready() const { return input_ && output_ && error_; }

    std::unique_ptr<platform::Directory> open_directory(platform::Directory* parent, std::string_view name,
                                                        int& error) override {
        return real_.open_directory(parent, name, error);
    }
    std::unique_ptr<platform::File> open_in(platform::Directory* parent, std::string_view name,
                                            platform::OpenMode mode, int& error) override {
        return real_.open_in(parent, name, mode, error);
    }
    std::unique_ptr<platform::DirectoryListing> list_open_directory(platform::Directory& directory) override {
        return real_.list_open_directory(directory);
    }
    platform::File& standard_file(platform::StandardFile which) override {
        switch (which) {
            case platform::StandardFile::input: return *input_;
            case platform::StandardFile::output: return *output_;
            default: return *error_;
        }
    }
    std::unique_ptr<platform::DirectoryListing> list_directory(std::string_view name) override {
        return real_.list_directory(name);
    }
    std::optional<platform::FileStatus> status(std::string_view name) override { return real_.status(name); }
    std::optional<platform::FileStatus> link_status_in(platform::Directory* parent, std::string_view name) override {
        return real_.link_status_in(parent, name);
    }
    int make_directory(std::string_view name) override { return real_.make_directory(name); }
    int remove_file(std::string_view name) override { return real_.remove_file(name); }
    int rename_no_replace(std::string_view from, std::string_view to) override {
        return real_.rename_no_replace(from, to);
    }
    int rename_replace(std::string_view from, std::string_view to) override { return real_.rename_replace(from, to); }
    int sync_directory(std::string_view name) override { return real_.sync_directory(name); }
    int sync_open_directory(platform::Directory& directory) override { return real_.sync_open_directory(directory); }
    std::string resolve_links(std::string_view name) override { return real_.resolve_links(name); }
    std::unique_ptr<platform::File> create_temporary(std::string_view directory, std::string_view prefix,
                                                     std::string& name, int& error) override {
        return real_.create_temporary(directory, prefix, name, error);
    }
    int create_temporary_directory(std::string_view directory, std::string_view prefix, std::string& name) override {
        return real_.create_temporary_directory(directory, prefix, name);
    }
    int remove_directory(std::string_view name) override { return real_.remove_directory(name); }
    std::string current_directory() override { return real_.current_directory(); }
    std::string executable_path() override { return real_.executable_path(); }
    platform::Terminal* terminal() override { return nullptr; }
    platform::Clock& clock() override { return clock_; }
    int processor_count() override { return real_.processor_count(); }
    std::size_t open_file_limit() override { return real_.open_file_limit(); }
    [[noreturn]] void exit(int code) override { throw SoakExit{code}; }

private:
    platform::LinuxSystem real_;
    fake::FakeClock clock_;
    std::unique_ptr<platform::File> input_, output_, error_;
};

std::size_t open_descriptors() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

void write_file(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

// The files every run starts with: text lines, binary bytes, a long line,
// an empty file, a side file, a tree for the walk, and an option file.
void make_files(const fs::path& dir, std::mt19937& rng) {
    fs::remove_all(dir);
    fs::create_directories(dir / "tmp");
    auto lines = [&](int count) {
        std::string s;
        const char* words[] = {"alpha", "beta", "gamma", "a", "b", "ab", "x y", "\t", "", "12", "A*B", "#"};
        for (int i = 0; i < count; ++i) {
            const int n = static_cast<int>(rng() % 6);
            for (int w = 0; w < n; ++w) s += std::string(words[rng() % std::size(words)]) + (rng() % 3 ? " " : "");
            s += '\n';
        }
        return s;
    };
    write_file(dir / "a.txt", lines(200));
    std::string binary;
    for (int i = 0; i < 3000; ++i) binary += static_cast<char>(rng() % 256);
    write_file(dir / "b.bin", binary);
    write_file(dir / "long.txt", std::string(30000, 'a') + "\n" + lines(3));
    write_file(dir / "empty.txt", "");
    write_file(dir / "side.txt", lines(20));
    write_file(dir / "sub/c.txt", lines(30));
    write_file(dir / "sub/deep/d.txt", lines(10));
    write_file(dir / "opts", "-qa -rb -fa.txt\n\n-gbeta -fsub/c.txt -X99\n");
    write_file(dir.parent_path() / "stdin", lines(50));
}

// One random option word of the table's letters with a value of its kind,
// or one of the words that name the run's files.
std::string random_word(std::mt19937& rng) {
    static const char* numbers[] = {"", "0", "1", "2", "3", "4", "5", "7", "10", "-1", "-2", "99", "32767", "-32768",
                                    "65537", "2-4", "3,5", "20", "13"};
    static const char* texts[] = {"", "a", "b", "ab", "a*", "?", "*", "x y", "#", "\t", "A", "-", ";", "a?b", "*b*"};
    static const char* files[] = {"-fa.txt",  "-fb.bin",    "-flong.txt", "-fempty.txt", "-fsub",     "-F*.txt",
                                  "-Fsub/*",  "-+0",        "-uside.txt", "-Uside.txt",  "-^out.txt", "-<opts",
                                  "-{3",      "-{4",        "-X13",       "-{0",         "-[.TXT",    "-].new",
                                  "-}o/",     "-}",         "-;",         "-fnosuch",    "-+1",       "-+3"};
    if (rng() % 4 == 0) return files[rng() % std::size(files)];
    const OptionEntry& e = kOptions[rng() % std::size(kOptions)];
    std::string word = "-" + std::string(1, e.letters[rng() % e.letters.size()]);
    switch (e.mark) {
        case '#': return word + numbers[rng() % std::size(numbers)];
        case '*': return word + texts[rng() % std::size(texts)];
        case '?': return word + "a1";
        default: return word;
    }
}

std::string read_all(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

int from_environment(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::atoi(v) : fallback;
}

TEST(Soak, RandomOptionMixesReleaseEveryBlockAndDescriptor) {
    const int runs = from_environment("VX_SOAK_RUNS", 1000);
    const unsigned seed = static_cast<unsigned>(from_environment("VX_SOAK_SEED", 1234));
    std::mt19937 rng(seed);
    const fs::path base = fs::temp_directory_path() / ("vx-soak-" + std::to_string(::getpid()));
    const fs::path dir = base / "work";
    const fs::path before = fs::current_path();
    int reports = 0;
    for (int i = 0; i < runs; ++i) {
        make_files(dir, rng);
        fs::current_path(dir);
        Words words{"vx"};
        const int count = 1 + static_cast<int>(rng() % 10);
        for (int w = 0; w < count; ++w) words.push_back(random_word(rng));
        words.push_back("-X99");
        std::string replay;
        for (const std::string& w : words) replay += " '" + w + "'";

        fake::fresh_process_state();
        const std::int16_t level = alloc_level();
        const std::size_t descriptors = open_descriptors();
        bool fatal = false;
        {
            SoakSystem system(base.string());
            ASSERT_TRUE(system.ready());
            try {
                run_program(system, words, {"TMPDIR=" + (dir / "tmp").string()});
            } catch (const SoakExit&) {
                fatal = true;  // the process would end here: its blocks are the system's
            }
        }
        fs::current_path(before);
        EXPECT_EQ(open_descriptors(), descriptors) << "run " << i << ":" << replay;
        if (fatal) {
            set_alloc_level(level);
            continue;
        }
        EXPECT_EQ(alloc_level(), level) << "run " << i << ":" << replay;
        // Every -X99 report of the run's runs says 0.
        const std::string err = read_all(base / "stderr");
        for (std::size_t at = err.find("level="); at != std::string::npos; at = err.find("level=", at + 1)) {
            ++reports;
            EXPECT_EQ(err.compare(at, 8, "level=0\n"), 0) << "run " << i << ":" << replay << "\n" << err.substr(at, 20);
        }
        EXPECT_TRUE(fs::is_empty(dir / "tmp") || err.find("kept in") != std::string::npos)
            << "run " << i << ": a temporary file is left:" << replay;
        if (HasFailure()) {
            // The files as the failing run left them, for a replay with the binary.
            std::printf("replay: cd %s && TMPDIR=%s vx%s < ../stdin\n", dir.c_str(), (dir / "tmp").c_str(),
                        replay.substr(5).c_str());
            return;
        }
    }
    EXPECT_GT(reports, runs / 2);  // most runs reached their report
    fs::remove_all(base);
    std::printf("soak: %d runs, %d reports of 0 blocks, seed %u\n", runs, reports, seed);
}

}  // namespace
}  // namespace vx
