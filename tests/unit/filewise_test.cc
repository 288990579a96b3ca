// Filewise output on the fake system with a scripted console: every
// question and message, the answers yes, no and Ctrl-C, the modes, full
// disks, a failing copy back, rename and temporary file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_system.h"
#include "files/filewise.h"
#include "options/process_state.h"
#include "platform/stream.h"

namespace vx {
namespace {

// Answers from a script, written as the real prompt writes them; records
// where in the system's log the break signals were held.
class ScriptedConsole final : public FilewiseConsole {
public:
    explicit ScriptedConsole(const fake::FakeSystem& system) : system_(system) {}
    std::vector<int> answers;
    std::vector<std::pair<std::size_t, std::size_t>> holds;  // log sizes at hold and release
    std::string said_at_release;  // standard error when the last hold ended
    int depth = 0;

    int ask_yes_no(bool newline) override {
        EXPECT_LT(next_, answers.size()) << "a question the script does not answer";
        const int a = next_ < answers.size() ? answers[next_++] : 0;
        platform::standard_error().write(a == 1 ? "<yes>" : "<no>");
        if (newline) platform::standard_error().put('\n');
        return a;
    }
    void hold_break_signals() override {
        ++depth;
        holds.emplace_back(system_.log().size(), 0);
    }
    void release_break_signals() override {
        --depth;
        holds.back().second = system_.log().size();
        said_at_release = system_.error();
    }
    std::size_t asked() const { return next_; }

private:
    const fake::FakeSystem& system_;
    std::size_t next_ = 0;
};

class Filewise : public ::testing::Test {
protected:
    Filewise() : scope_(system), console(system) {
        system.add_directory("/tmp");
        system.add_file("a.txt", "old a\n");
        settings.name_search = &search;
        settings.name_replace = &replace;
        settings.name_parts = &parts;
        temp_dir.reset();
    }
    ~Filewise() override {
        temp_dir.reset();
        clear_current_temp_file();
    }

    // filewise_begin on the named input, opened as the engine opens it.
    FilewiseResult begin(const std::string& name) {
        int error = 0;
        input = name.empty() ? nullptr : system.open(name, platform::OpenMode::read, error);
        return filewise_begin(run(), name, name, input, state);
    }
    void finish(const std::string& name = "a.txt") {
        input.reset();
        filewise_finish(run(), name, state);
    }
    // One input from start to end, its lines written to its output.
    FilewiseResult through(const std::string& name, const std::string& lines) {
        const FilewiseResult r = begin(name);
        if (r == FilewiseResult::open) {
            state.output->write(lines);
            finish(name);
        }
        return r;
    }
    // The process ended: the code it ended with, -1 when it did not.
    template <class F>
    int exit_code_of(F f) {
        try {
            f();
        } catch (const fake::FakeExit& e) {
            return e.code;
        }
        return -1;
    }
    FilewiseRun run() { return {system, console, settings}; }
    // What was written to standard error since the last call.
    std::string said() {
        const std::string all = system.error();
        const std::string fresh = all.substr(seen_);
        seen_ = all.size();
        return fresh;
    }
    std::vector<std::string> temporaries() { return system.entries("/tmp"); }

    fake::FakeSystem system;
    platform::SystemScope scope_;
    ScriptedConsole console;
    List search, replace, parts;
    FilewiseSettings settings;
    FilewiseState state;
    std::unique_ptr<platform::File> input;

private:
    std::size_t seen_ = 0;
};

void set_list(List& l, std::initializer_list<const char*> texts) {
    l.clear();
    for (const char* t : texts) l.push_back(make_node(t));
}

TEST_F(Filewise, InPlaceAsksBeforeTheUpdate) {
    struct Case {
        std::int16_t mode;
        std::vector<int> answers;
        const char* err;
        const char* content;
    };
    const Case cases[] = {
        {1, {1}, "Update /work/a.txt? <yes>\n", "new a\n"},
        {1, {0}, "Update /work/a.txt? <no>\n", "old a\n"},
        {2, {1}, "Update /work/a.txt? <yes>\n", "new a\n"},
        {3, {}, "", "new a\n"},  // only with -X13: no question
        {4, {}, "", "new a\n"},
        {7, {}, "", "new a\n"},  // above 4: as 3
    };
    for (const Case& c : cases) {
        system.add_file("a.txt", "old a\n");
        settings.mode = c.mode;
        console.answers.insert(console.answers.end(), c.answers.begin(), c.answers.end());
        ASSERT_EQ(begin("a.txt"), FilewiseResult::open);
        EXPECT_TRUE(state.temporary);
        EXPECT_EQ(std::string(state.target), "/tmp/" + temporaries().at(0));
        ASSERT_NE(current_temp_file(), nullptr);
        EXPECT_EQ(current_temp_file(), std::string(state.target));
        state.output->write("new a\n");
        finish();
        EXPECT_EQ(said(), c.err) << "mode " << c.mode;
        EXPECT_EQ(system.content("a.txt"), c.content) << "mode " << c.mode;
        EXPECT_TRUE(temporaries().empty()) << "mode " << c.mode;
        EXPECT_EQ(current_temp_file(), nullptr);
        EXPECT_FALSE(state.failed);
    }
    EXPECT_EQ(console.asked(), 3u);
    EXPECT_EQ(system.open_files(), 0);
}

TEST_F(Filewise, EveryFormOfTheInputsNameCountsAsTheInput) {
    system.add_hard_link("hard.txt", "a.txt");
    system.add_link("soft.txt", "a.txt");
    settings.mode = 3;
    for (const char* part : {"hard.txt", "soft.txt", "./a.txt", "sub/../a.txt", "/work//a.txt"}) {
        set_list(parts, {part});
        system.add_file("a.txt", "old a\n");  // a fresh file; the links keep the old one
        system.add_hard_link("hard.txt", "a.txt");
        EXPECT_EQ(through("a.txt", "new\n"), FilewiseResult::open) << part;
        EXPECT_TRUE(temporaries().empty()) << part;
        EXPECT_EQ(system.content("a.txt"), "new\n") << part;
        EXPECT_EQ(system.content("hard.txt"), "new\n") << part;
    }
    EXPECT_EQ(system.error(), "");
}

TEST_F(Filewise, TheTemporaryFileGoesToTmpdirWhenItIsUsable) {
    settings.mode = 3;
    system.add_directory("mytmp");
    temp_dir = "/work/mytmp";
    ASSERT_EQ(begin("a.txt"), FilewiseResult::open);
    EXPECT_EQ(std::string(state.target), "/work/mytmp/tmp1");
    finish();
    EXPECT_TRUE(system.entries("mytmp").empty());

    temp_dir = "/work/nosuch";  // unusable: /tmp then
    ASSERT_EQ(begin("a.txt"), FilewiseResult::open);
    EXPECT_EQ(std::string(state.target).rfind("/tmp/tmp", 0), 0u);
    finish();
    EXPECT_TRUE(temporaries().empty());
    EXPECT_EQ(system.error(), "");
}

TEST_F(Filewise, TheBreakSignalsAreHeldOverTheCopyBack) {
    settings.mode = 3;
    through("a.txt", "new\n");
    // One hold while the temporary file was made and named, one over the copy.
    ASSERT_EQ(console.holds.size(), 2u);
    EXPECT_EQ(console.depth, 0);
    const auto [from, to] = console.holds[1];
    std::vector<std::string> during(system.log().begin() + static_cast<long>(from),
                                    system.log().begin() + static_cast<long>(to));
    EXPECT_EQ(during, (std::vector<std::string>{"open r /tmp/tmp1", "open w /work/a.txt"}));
    const auto [made_from, made_to] = console.holds[0];
    EXPECT_EQ(system.log()[made_from], "temp /tmp/tmp1");
    EXPECT_LT(made_from, made_to);

    // A FIFO cannot be left half written, and a write to it may wait for a
    // reader for ever: its copy back is not held, so a break can end it.
    system.add_fifo("f.txt");
    console.holds.clear();
    ASSERT_EQ(begin("f.txt"), FilewiseResult::open);
    EXPECT_TRUE(state.temporary);
    state.output->write("new\n");
    finish("f.txt");
    EXPECT_EQ(console.holds.size(), 1u);  // the temporary file's making alone
    EXPECT_EQ(console.depth, 0);
    EXPECT_TRUE(temporaries().empty());
}

TEST_F(Filewise, CtrlCEndsTheProcessAndLeavesNoTemporaryFile) {
    settings.mode = 1;
    console.answers = {-1};
    ASSERT_EQ(begin("a.txt"), FilewiseResult::open);
    state.output->write("new a\n");
    EXPECT_EQ(exit_code_of([&] { finish(); }), 1);
    EXPECT_EQ(system.error(), "Update /work/a.txt? <no>\n");
    EXPECT_EQ(system.content("a.txt"), "old a\n");
    EXPECT_TRUE(temporaries().empty());
    EXPECT_EQ(current_temp_file(), nullptr);

    // At the other two questions.
    system.add_file("out.txt", "");
    set_list(parts, {"out.txt"});
    console.answers.push_back(-1);
    EXPECT_EQ(exit_code_of([&] { begin("a.txt"); }), 1);
    settings.mode = 2;
    set_list(parts, {"new/", ""});
    console.answers.push_back(-1);
    EXPECT_EQ(exit_code_of([&] { begin("a.txt"); }), 1);
    EXPECT_FALSE(system.exists("new"));
    EXPECT_TRUE(temporaries().empty());
}

TEST_F(Filewise, AnExistingOutputIsOverwrittenOnlyAfterAYes) {
    system.add_file("out.txt", "was out\n");
    system.add_file("ro.txt", "read-only\n");
    system.make_read_only("ro.txt");
    settings.mode = 1;
    set_list(parts, {"out.txt"});

    console.answers = {0};
    EXPECT_EQ(through("a.txt", "new\n"), FilewiseResult::skip);
    EXPECT_EQ(said(), "Overwrite /work/out.txt for a.txt? <no>: skipped\n");
    EXPECT_EQ(system.content("out.txt"), "was out\n");
    EXPECT_FALSE(input);  // the input is closed
    EXPECT_FALSE(state.failed);

    console.answers.push_back(1);
    EXPECT_EQ(through("a.txt", "new\n"), FilewiseResult::open);
    EXPECT_EQ(said(), "Overwrite /work/out.txt for a.txt? <yes>\n");
    EXPECT_EQ(system.content("out.txt"), "new\n");
    EXPECT_EQ(system.content("a.txt"), "old a\n");
    EXPECT_FALSE(state.failed);

    set_list(parts, {"ro.txt"});
    console.answers.push_back(1);
    EXPECT_EQ(through("a.txt", "new\n"), FilewiseResult::skip);
    EXPECT_EQ(said(), "Overwrite /work/ro.txt for a.txt? <yes>: but write failed\n");
    EXPECT_TRUE(state.failed);

    // A directory does not open for reading: it counts as missing, and
    // then fails to open as a file.
    system.add_directory("dir");
    set_list(parts, {"dir"});
    state.failed = false;
    EXPECT_EQ(through("a.txt", "new\n"), FilewiseResult::skip);
    EXPECT_EQ(said(), "Fail to write /work/dir\n");
    EXPECT_TRUE(state.failed);

    // A FIFO is asked about without being opened for reading first, which
    // would wait for a writer before the question.
    system.add_fifo("pipe");
    set_list(parts, {"pipe"});
    console.answers.push_back(0);
    EXPECT_EQ(through("a.txt", "new\n"), FilewiseResult::skip);
    EXPECT_EQ(said(), "Overwrite /work/pipe for a.txt? <no>: skipped\n");
    for (const std::string& line : system.log()) EXPECT_FALSE(line.starts_with("open r") && line.ends_with("pipe")) << line;
    EXPECT_EQ(console.asked(), 4u);
    EXPECT_EQ(system.open_files(), 0);
}

TEST_F(Filewise, OtherModesWriteWithoutAQuestion) {
    system.add_file("out.txt", "was out\n");
    set_list(parts, {"out.txt"});
    for (std::int16_t mode : {std::int16_t{3}, std::int16_t{4}}) {
        settings.mode = mode;
        EXPECT_EQ(through("a.txt", "new\n"), FilewiseResult::open);
        EXPECT_EQ(system.content("out.txt"), "new\n");
    }
    // An empty input leaves an existing, empty output.
    settings.mode = 1;
    system.add_file("empty.txt", "");
    set_list(parts, {"", ".out"});
    EXPECT_EQ(through("empty.txt", ""), FilewiseResult::open);
    EXPECT_EQ(system.content("empty.txt.out"), "");
    EXPECT_EQ(system.error(), "");
}

TEST_F(Filewise, MissingDirectoriesAreMadeInModesTwoAndFour) {
    struct Case {
        std::int16_t mode;
        std::vector<int> answers;
        const char* dir;
        FilewiseResult result;
        const char* err;
        bool failed;
    };
    const Case cases[] = {
        {1, {}, "n1/sub/", FilewiseResult::skip, "Fail to write /work/n1/sub/a.txt\n", true},
        {2, {0}, "n2/sub/", FilewiseResult::skip,
         "Create subdirs for /work/n2/sub/a.txt? <no>\nFail to write /work/n2/sub/a.txt\n", true},
        {2, {1}, "n3/sub/", FilewiseResult::open, "Create subdirs for /work/n3/sub/a.txt? <yes>\n", false},
        {4, {}, "n4/sub/", FilewiseResult::open, "", false},
    };
    for (const Case& c : cases) {
        set_list(parts, {c.dir, ""});
        settings.mode = c.mode;
        state.failed = false;
        console.answers.insert(console.answers.end(), c.answers.begin(), c.answers.end());
        EXPECT_EQ(through("a.txt", "new\n"), c.result) << c.dir;
        EXPECT_EQ(said(), c.err) << c.dir;
        EXPECT_EQ(state.failed, c.failed) << c.dir;
        const std::string made = std::string(c.dir) + "a.txt";
        EXPECT_EQ(system.content(made), c.result == FilewiseResult::open ? std::optional<std::string>("new\n")
                                                                         : std::nullopt)
            << c.dir;
    }
    // Once made, the next input is not asked.
    set_list(parts, {"n3/sub/", ""});
    settings.mode = 2;
    system.add_file("b.txt", "b\n");
    EXPECT_EQ(through("b.txt", "new b\n"), FilewiseResult::open);
    EXPECT_EQ(said(), "");
    EXPECT_EQ(system.content("n3/sub/b.txt"), "new b\n");
}

TEST_F(Filewise, AppendingAddsTheOutputOnceWithoutAQuestion) {
    system.add_file("log.txt", "old\n");
    set_list(parts, {"log.txt"});
    settings.mode = 1;
    settings.append = true;
    EXPECT_EQ(through("a.txt", "one\n"), FilewiseResult::open);
    EXPECT_EQ(through("a.txt", "two"), FilewiseResult::open);
    // The write check only asks: the last byte is never written again.
    EXPECT_EQ(system.content("log.txt"), "old\none\ntwo");
    EXPECT_EQ(system.error(), "");
}

TEST_F(Filewise, AFullDiskLeavesTheInputUntouched) {
    settings.mode = 3;
    // The temporary file fills up: the input is not updated.
    ASSERT_EQ(begin("a.txt"), FilewiseResult::open);
    system.fail_writes_after(std::string(state.target), 3);
    state.output->write("new a\n");
    finish();
    EXPECT_EQ(said(), "Incomplete /tmp/tmp1, a.txt not updated\n");
    EXPECT_EQ(system.content("a.txt"), "old a\n");
    EXPECT_TRUE(temporaries().empty());
    EXPECT_EQ(current_temp_file(), nullptr);
    EXPECT_TRUE(state.failed);

    // The system takes the writes but cannot put them on the disk.
    ASSERT_EQ(begin("a.txt"), FilewiseResult::open);
    system.fail_syncs(std::string(state.target));
    state.output->write("new a\n");
    finish();
    EXPECT_EQ(said(), "Incomplete /tmp/tmp2, a.txt not updated\n");
    EXPECT_EQ(system.content("a.txt"), "old a\n");
    EXPECT_TRUE(temporaries().empty());

    // A separate output: it may hold part of the text.
    system.fail_writes_after("out.txt", 2);
    set_list(parts, {"out.txt"});
    EXPECT_EQ(through("a.txt", "new a\n"), FilewiseResult::open);
    EXPECT_EQ(said(), "Incomplete /work/out.txt may be written\n");
    EXPECT_EQ(system.content("a.txt"), "old a\n");
    EXPECT_EQ(system.open_files(), 0);
}

TEST_F(Filewise, AFailedCopyBackKeepsTheNewTextAndNamesIt) {
    settings.mode = 3;
    ASSERT_EQ(begin("a.txt"), FilewiseResult::open);
    system.fail_writes_after("a.txt", 2);
    state.output->write("new a\n");
    finish();
    EXPECT_EQ(system.error(), "Fail to update a.txt, its new text is kept in /tmp/tmp1\n");
    // A break held over the copy acts at the release: the message that
    // names the kept file is out by then.
    EXPECT_EQ(console.said_at_release, system.error());
    EXPECT_EQ(system.content("/tmp/tmp1"), "new a\n");
    EXPECT_EQ(current_temp_file(), nullptr);  // a break must not delete it now
    EXPECT_TRUE(state.failed);
    EXPECT_EQ(console.depth, 0);
}

TEST_F(Filewise, NoTemporaryFileCanBeMade) {
    settings.mode = 3;
    system.fail_temporary_files(ENOSPC);
    EXPECT_EQ(begin("a.txt"), FilewiseResult::skip);
    EXPECT_EQ(system.error(), "Fail to write a temporary file in /tmp for a.txt: No space left on device\n");
    EXPECT_FALSE(input);
    EXPECT_TRUE(state.failed);
    EXPECT_EQ(current_temp_file(), nullptr);
    EXPECT_EQ(console.depth, 0);
}

TEST_F(Filewise, StandardInputAndUnopenedInputsUseTheRunsOutput) {
    settings.mode = 3;
    EXPECT_EQ(begin(""), FilewiseResult::none);
    EXPECT_EQ(begin("missing.txt"), FilewiseResult::none);
    settings.mode = 0;
    EXPECT_EQ(begin(""), FilewiseResult::renamed);
    EXPECT_EQ(begin("missing.txt"), FilewiseResult::renamed);
    EXPECT_EQ(system.error(), "");
    EXPECT_TRUE(temporaries().empty());
    for (const std::string& line : system.log()) EXPECT_NE(line.substr(0, 6), "rename") << line;
}

TEST_F(Filewise, ModeZeroRenamesNeverOverAnExistingFile) {
    settings.mode = 0;
    set_list(search, {".TXT"});
    set_list(replace, {".bak"});
    system.add_file("sub/b.txt", "b\n");
    system.add_file("c.txt", "c\n");
    system.add_file("c.bak", "kept\n");

    EXPECT_EQ(begin("a.txt"), FilewiseResult::renamed);
    EXPECT_FALSE(input);
    EXPECT_EQ(system.error(), "ren a.txt a.bak\n");
    EXPECT_EQ(system.content("a.bak"), "old a\n");
    EXPECT_FALSE(system.exists("a.txt"));

    // Within the input's own directory; the line on standard output when
    // the name reports go there; nothing with -X12.
    settings.renames_to_standard_output = true;
    EXPECT_EQ(begin("sub/b.txt"), FilewiseResult::renamed);
    platform::standard_output().flush();
    EXPECT_EQ(system.output(), "ren sub/b.txt b.bak\n");
    EXPECT_TRUE(system.exists("sub/b.bak"));

    settings.quiet_rename = true;
    EXPECT_EQ(begin("a.bak"), FilewiseResult::renamed);  // a.bak gives a.bak: nothing to do
    EXPECT_FALSE(state.failed);
    said();
    EXPECT_EQ(begin("c.txt"), FilewiseResult::renamed);
    EXPECT_EQ(said(), "Fail to rename c.txt to c.bak: File exists\n");
    EXPECT_EQ(system.content("c.bak"), "kept\n");
    EXPECT_EQ(system.content("c.txt"), "c\n");
    EXPECT_TRUE(state.failed);

    state.failed = false;
    system.fail_renames(EACCES);
    system.add_file("d.txt", "d\n");
    EXPECT_EQ(begin("d.txt"), FilewiseResult::renamed);
    EXPECT_EQ(said(), "Fail to rename d.txt to d.bak: Permission denied\n");
    EXPECT_TRUE(state.failed);
    EXPECT_EQ(system.open_files(), 0);
}

}  // namespace
}  // namespace vx
