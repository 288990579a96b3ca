// Filewise output on the fake system with a scripted console: every
// question and message, the answers yes, no and Ctrl-C, the modes, full
// disks, a failing copy back, rename and temporary file; and the in-place
// rewrite against hostile layouts: links before "..", an input swapped or
// changed while it is rewritten, a second writer, a run cut short, NUL
// bytes, outputs that are inputs, links found by the walk, FIFOs.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "base/process_state.h"
#include "fake_system.h"
#include "files/filewise.h"
#include "files/spare_temporaries.h"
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
    }
    ~Filewise() override { clear_pending_temp_file(state.temp_slot); }

    // filewise_begin on the named input, opened as the engine opens it:
    // found by -F or the walk, or named by -f; from a directory the walk
    // holds open (the name then relative to it), or from the current one.
    FilewiseResult begin(const std::string& name, bool found = false, platform::Directory* directory = nullptr,
                         const std::string& name_in_directory = {}) {
        const bool in_place = filewise_prepare(run(), name, state);
        int error = 0;
        const auto mode = found || in_place ? platform::OpenMode::read_regular : platform::OpenMode::read;
        input = name.empty()  ? nullptr
                : directory ? system.open_in(directory, name_in_directory, mode, error)
                            : system.open(name, mode, error);
        InputPlace place;
        place.name = name;
        place.shown_name = name;
        place.found = found;
        place.directory = directory;
        place.name_in_directory = name_in_directory;
        place.link_prefix = link_prefix;
        place.open_error = input ? 0 : error;
        return filewise_begin(run(), place, input, state);
    }
    // The input read to its end, as the engine reads it.
    void read_input() {
        char buffer[4096];
        while (input && input->read(buffer, sizeof buffer) > 0) {
        }
        if (state.input) {
            while (state.input->read(buffer, sizeof buffer) > 0) {
            }
        }
    }
    void finish(const std::string& name = "a.txt", InputEnd end = {}) {
        input.reset();
        filewise_finish(run(), name, state, end);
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
    FilewiseRun run() {
        return {system,  console, settings, &inputs, temp_dir,    renames_to_standard_output,
                nullptr, nullptr, order,    spares,  directories, directory_number};
    }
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
    FilewiseSettings settings;
    List &search = settings.name_search, &replace = settings.name_replace, &parts = settings.name_parts;
    FilewiseState state;
    RunInputs inputs;
    std::string temp_dir;  // TMPDIR: empty for none
    bool renames_to_standard_output = false;
    std::string link_prefix;  // what the walk reports for the next input
    std::unique_ptr<platform::File> input;
    SpareTemporaries* spares = nullptr;  // the run's, when it keeps them
    FilewiseOrder* order = nullptr;      // the turns of a run on several threads
    TemporaryDirectories* directories = nullptr;  // the run's own, when it has them
    std::size_t directory_number = 0;             // the input's among them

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
        char pending[kTempFileNameCapacity];
        ASSERT_TRUE(pending_temp_file(static_cast<std::size_t>(state.temp_slot), pending));
        EXPECT_EQ(std::string(pending), std::string(state.target));
        state.output->write("new a\n");
        finish();
        EXPECT_EQ(said(), c.err) << "mode " << c.mode;
        EXPECT_EQ(system.content("a.txt"), c.content) << "mode " << c.mode;
        EXPECT_TRUE(temporaries().empty()) << "mode " << c.mode;
        EXPECT_EQ(pending_temp_file_count(), 0u);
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
    EXPECT_EQ(std::string(state.target), "/work/mytmp/tmp-a.txt-1");  // named after the input, to be found
    finish();
    EXPECT_TRUE(system.entries("mytmp").empty());

    temp_dir = "/work/nosuch";  // unusable: /tmp then
    ASSERT_EQ(begin("a.txt"), FilewiseResult::open);
    EXPECT_EQ(std::string(state.target).rfind("/tmp/tmp-a.txt-", 0), 0u);
    finish();
    EXPECT_TRUE(temporaries().empty());

    // A long name is cut so that the temporary name fits the name limit.
    const std::string long_name(300, 'n');
    system.add_file(long_name, "old\n");
    ASSERT_EQ(begin(long_name), FilewiseResult::open);
    EXPECT_EQ(std::string(state.target), "/tmp/tmp-" + std::string(244, 'n') + "-3");
    finish(long_name);
    EXPECT_EQ(system.error(), "");
}

TEST_F(Filewise, TheBreakSignalsAreHeldOverTheCopyBack) {
    settings.mode = 3;
    std::vector<std::string> calls;
    system.set_call_hook([&calls](const std::string& call) { calls.push_back(call); });
    through("a.txt", "new\n");
    system.set_call_hook(nullptr);
    // The new text is on the disk before the input is touched: a crash
    // during the copy leaves it whole in the temporary file.
    const auto synced = std::find(calls.begin(), calls.end(), "sync /tmp/tmp-a.txt-1");
    const auto reopened = std::find(calls.begin(), calls.end(), "open u a.txt");
    EXPECT_TRUE(synced < reopened && reopened != calls.end());
    // One hold while the temporary file was made and named, one over the copy.
    ASSERT_EQ(console.holds.size(), 2u);
    EXPECT_EQ(console.depth, 0);
    const auto [from, to] = console.holds[1];
    std::vector<std::string> during(system.log().begin() + static_cast<long>(from),
                                    system.log().begin() + static_cast<long>(to));
    // The input reopened by its name, neither created nor emptied, then
    // emptied once it is known to be the file that was read; the
    // temporary file deleted before a held break can act.
    EXPECT_EQ(during, (std::vector<std::string>{"open u a.txt", "truncate a.txt", "remove /tmp/tmp-a.txt-1"}));
    const auto [made_from, made_to] = console.holds[0];
    EXPECT_EQ(system.log()[made_from], "temp /tmp/tmp-a.txt-1");
    EXPECT_LT(made_from, made_to);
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
    EXPECT_EQ(pending_temp_file_count(), 0u);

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
    EXPECT_EQ(said(), "Incomplete /tmp/tmp-a.txt-1, a.txt not updated\n");
    EXPECT_EQ(system.content("a.txt"), "old a\n");
    EXPECT_TRUE(temporaries().empty());
    EXPECT_EQ(pending_temp_file_count(), 0u);
    EXPECT_TRUE(state.failed);

    // The system takes the writes but cannot put them on the disk.
    ASSERT_EQ(begin("a.txt"), FilewiseResult::open);
    system.fail_syncs(std::string(state.target));
    state.output->write("new a\n");
    finish();
    EXPECT_EQ(said(), "Incomplete /tmp/tmp-a.txt-2, a.txt not updated\n");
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
    EXPECT_EQ(system.error(), "Fail to update a.txt, its new text is kept in /tmp/tmp-a.txt-1\n");
    // A break held over the copy acts at the release: the message that
    // names the kept file is out by then.
    EXPECT_EQ(console.said_at_release, system.error());
    EXPECT_EQ(system.content("/tmp/tmp-a.txt-1"), "new a\n");
    EXPECT_EQ(pending_temp_file_count(), 0u);  // a break must not delete it now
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
    EXPECT_EQ(pending_temp_file_count(), 0u);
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
    renames_to_standard_output = true;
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

// An input rewritten in place, with a fault arranged while its lines are
// read: what must hold afterwards.
TEST_F(Filewise, AnInputSwappedOrChangedWhileItIsRewrittenIsNotWritten) {
    settings.mode = 3;
    struct Case {
        const char* proves;
        std::function<void(fake::FakeSystem&)> meanwhile;
    };
    const Case cases[] = {
        {"the input moved away and a link to another file put in its place",
         [](fake::FakeSystem& s) {
             s.rename_replace("a.txt", "a.moved");
             s.add_link("a.txt", "victim");
         }},
        {"a new file renamed over the input, as an editor or sed -i does",
         [](fake::FakeSystem& s) {
             s.add_file("new", "edited\n");
             s.rename_replace("new", "a.txt");
         }},
        {"the input removed", [](fake::FakeSystem& s) { s.remove_file("a.txt"); }},
        {"the input written by a program that takes no lock",
         [](fake::FakeSystem& s) {
             int error = 0;
             s.open("a.txt", platform::OpenMode::append, error)->write("more\n", 5);
         }},
    };
    for (const Case& c : cases) {
        system.add_file("a.txt", "old a\n");
        system.add_file("victim", "precious\n");
        system.remove_file("a.moved");
        said();
        ASSERT_EQ(begin("a.txt"), FilewiseResult::open) << c.proves;
        read_input();
        state.output->write("new a\n");
        const std::string temporary(state.target);
        c.meanwhile(system);
        finish();
        EXPECT_EQ(said(), "vx: a.txt changed while it was rewritten: not updated, its new text is kept in " +
                              temporary + "\n")
            << c.proves;
        EXPECT_EQ(system.content("victim"), "precious\n") << c.proves;
        EXPECT_NE(system.content("a.txt"), "new a\n") << c.proves;
        EXPECT_EQ(system.content(temporary), "new a\n") << c.proves;
        if (system.exists("a.moved")) {
            EXPECT_EQ(system.content("a.moved"), "old a\n") << c.proves;
        }
        EXPECT_EQ(pending_temp_file_count(), 0u) << c.proves;
        EXPECT_TRUE(state.failed) << c.proves;
        EXPECT_EQ(console.depth, 0) << c.proves;
        system.remove_file(temporary);
        state.failed = false;
    }
    EXPECT_EQ(system.open_files(), 0);
}

TEST_F(Filewise, TheInputIsLockedFromBeforeItsFirstReadToTheEndOfItsCopyBack) {
    settings.mode = 3;
    system.set_call_hook([this](const std::string& call) {
        if (call == "read a.txt" || call == "write a.txt") {
            EXPECT_TRUE(system.lock_held("a.txt")) << call << " without the lock";
        }
    });
    ASSERT_EQ(begin("a.txt"), FilewiseResult::open);
    read_input();
    // A second run on the file would wait here (the fake says so at once).
    int error = 0;
    const std::unique_ptr<platform::File> other = system.open("a.txt", platform::OpenMode::read, error);
    EXPECT_EQ(other->lock_exclusive(), -EDEADLK);
    state.output->write("new a\n");
    finish();
    system.set_call_hook(nullptr);
    EXPECT_FALSE(system.lock_held("a.txt"));
    EXPECT_EQ(system.content("a.txt"), "new a\n");

    // Where the file system has no locks, the change check alone guards.
    system.fail_locks(ENOLCK);
    ASSERT_EQ(begin("a.txt"), FilewiseResult::open);
    state.output->write("newer a\n");
    finish();
    EXPECT_EQ(system.content("a.txt"), "newer a\n");
    EXPECT_EQ(system.error(), "");
}

TEST_F(Filewise, AnInputWhoseOwnBytesCannotComeBackIsNotUpdated) {
    settings.mode = 3;
    struct Case {
        const char* proves;
        InputEnd end;
        const char* err;
    };
    const Case cases[] = {
        {"a failed stream ended the run early", {false, false}, "Incomplete /tmp/tmp-a.txt-1, a.txt not updated\n"},
        {"a NUL byte was read", {true, true}, "vx: a.txt holds a NUL byte: not updated\n"},
        {"both", {false, true}, "vx: a.txt holds a NUL byte: not updated\n"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(begin("a.txt"), FilewiseResult::open) << c.proves;
        state.output->write("new a\n");
        finish("a.txt", c.end);
        EXPECT_EQ(said(), c.err) << c.proves;
        EXPECT_EQ(system.content("a.txt"), "old a\n") << c.proves;
        EXPECT_TRUE(temporaries().empty()) << c.proves;
        EXPECT_EQ(pending_temp_file_count(), 0u) << c.proves;
        EXPECT_TRUE(state.failed) << c.proves;
        EXPECT_FALSE(system.lock_held("a.txt")) << c.proves;
        state.failed = false;
    }
}

TEST_F(Filewise, AResultEqualToTheInputIsNeitherAskedAboutNorWritten) {
    settings.mode = 1;  // would ask before an update
    const std::optional<platform::FileStatus> before = system.status_of("a.txt");
    ASSERT_EQ(begin("a.txt"), FilewiseResult::open);
    read_input();
    state.output->write("old a\n");
    finish();
    EXPECT_EQ(console.asked(), 0u);
    EXPECT_EQ(system.error(), "");
    EXPECT_TRUE(temporaries().empty());
    const std::optional<platform::FileStatus> after = system.status_of("a.txt");
    ASSERT_TRUE(before && after);
    EXPECT_FALSE(platform::changed_between(*before, *after));
    for (const std::string& line : system.log()) EXPECT_NE(line, "open u a.txt") << "the input was opened to be written";
}

TEST_F(Filewise, OnlyARegularFileIsRewrittenInPlace) {
    settings.mode = 3;
    system.add_fifo("ff");
    system.add_device("dev");
    for (const char* name : {"ff", "dev"}) {
        EXPECT_EQ(begin(name), FilewiseResult::skip) << name;
        EXPECT_EQ(said(), "vx: " + std::string(name) + " is not a regular file: not updated\n");
        EXPECT_TRUE(state.failed);
        state.failed = false;
    }
    // Decided without opening it: a FIFO would wait for a writer.
    for (const std::string& line : system.log()) EXPECT_NE(line, "open r ff") << line;
    EXPECT_TRUE(temporaries().empty());
    // A FIFO given as an input with an output of its own is read as designed.
    set_list(parts, {"", ".out"});
    EXPECT_EQ(through("ff", "new\n"), FilewiseResult::open);
    EXPECT_EQ(system.content("ff.out"), "new\n");
}

TEST_F(Filewise, TheOutputNameOfANameWithALinkBeforeDotDotIsWhereTheInputReallyIs) {
    settings.mode = 3;
    system.add_file("a.txt", "precious\n");
    system.add_file("real/a.txt", "colour\n");
    system.add_directory("real/sub");
    system.add_link("link", "real/sub");
    for (bool found : {false, true}) {
        system.add_file("real/a.txt", "colour\n");
        ASSERT_EQ(begin("link/../a.txt", found), FilewiseResult::open);
        EXPECT_EQ(std::string(state.output_name), "/work/real/a.txt");
        EXPECT_TRUE(state.temporary);
        read_input();
        state.output->write("color\n");
        finish("link/../a.txt");
        EXPECT_EQ(system.content("real/a.txt"), "color\n");
        EXPECT_EQ(system.content("a.txt"), "precious\n");
    }
    // An output of its own goes beside where the input really is.
    set_list(search, {".TXT"});
    set_list(replace, {".bak"});
    EXPECT_EQ(through("link/../a.txt", "color\n"), FilewiseResult::open);
    EXPECT_EQ(system.content("real/a.bak"), "color\n");
    EXPECT_FALSE(system.exists("a.bak"));
    EXPECT_EQ(system.error(), "");
}

TEST_F(Filewise, NothingIsWrittenThroughALinkTheWalkOrAPatternFound) {
    settings.mode = 3;
    system.add_file("tree/a.txt", "colour\n");
    system.add_file("out/db", std::string("keep\0me\0", 8));
    system.add_link("tree/db.txt", "../out/db");
    system.add_directory("out/ext");
    system.add_file("out/ext/x.txt", "outside\n");
    system.add_link("tree/ext", "../out/ext");
    // The file itself a link.
    EXPECT_EQ(begin("tree/db.txt", true), FilewiseResult::skip);
    EXPECT_EQ(said(), "vx: tree/db.txt is reached through a link: not updated\n");
    // A linked directory on the way down, in place or to an output in it.
    link_prefix = "tree/ext/";
    EXPECT_EQ(begin("tree/ext/x.txt", true), FilewiseResult::skip);
    EXPECT_EQ(said(), "vx: tree/ext/x.txt is reached through a link: not updated\n");
    set_list(parts, {"", ".bak"});
    EXPECT_EQ(begin("tree/ext/x.txt", true), FilewiseResult::skip);
    EXPECT_EQ(said(), "vx: tree/ext/x.txt is reached through a link: not updated\n");
    EXPECT_FALSE(system.exists("out/ext/x.txt.bak"));
    EXPECT_EQ(system.content("out/db"), std::string("keep\0me\0", 8));
    EXPECT_EQ(system.content("out/ext/x.txt"), "outside\n");
    EXPECT_TRUE(state.failed);
    EXPECT_TRUE(temporaries().empty());

    // A link named by -f is the user's choice: it is followed.
    link_prefix.clear();
    parts.clear();
    state.failed = false;
    EXPECT_EQ(through("tree/db.txt", "new db\n"), FilewiseResult::open);
    EXPECT_EQ(system.content("out/db"), "new db\n");
    EXPECT_TRUE(system.exists("tree/db.txt"));  // still the link
    EXPECT_FALSE(state.failed);
}

TEST_F(Filewise, AnOutputThatIsAnotherInputOrASideFileOrUnderTheWalkIsRefused) {
    settings.mode = 3;
    system.add_file("p", "AAA\n");
    system.add_file("p.txt", "BBB precious\n");
    system.add_file("s.txt", "side\n");
    system.add_file("tree/t.txt", "T\n");
    List names, left, right;
    set_list(names, {"p", "p.txt", "tree"});
    set_list(right, {"s.txt"});
    inputs = collect_run_inputs(system, names, left, right, true);
    set_list(parts, {"", ".txt"});
    EXPECT_EQ(begin("p"), FilewiseResult::skip);
    EXPECT_EQ(said(), "vx: /work/p.txt: input file is output file\n");
    EXPECT_FALSE(input);
    set_list(parts, {"s.txt"});
    EXPECT_EQ(begin("p"), FilewiseResult::skip);
    EXPECT_EQ(said(), "vx: /work/s.txt: input file is output file\n");
    // Under a root of the walk, made by the run or not.
    set_list(parts, {"tree/new.txt"});
    EXPECT_EQ(begin("p"), FilewiseResult::skip);
    EXPECT_EQ(said(), "vx: /work/tree/new.txt: input file is output file\n");
    EXPECT_EQ(system.content("p.txt"), "BBB precious\n");
    EXPECT_EQ(system.content("s.txt"), "side\n");
    EXPECT_FALSE(system.exists("tree/new.txt"));
    EXPECT_TRUE(state.failed);
    // The input itself stays an in-place rewrite; another file is written.
    state.failed = false;
    set_list(parts, {"p.txt"});
    EXPECT_EQ(through("p.txt", "CCC\n"), FilewiseResult::open);
    EXPECT_EQ(system.content("p.txt"), "CCC\n");
    set_list(parts, {"fresh.txt"});
    EXPECT_EQ(through("p", "DDD\n"), FilewiseResult::open);
    EXPECT_EQ(system.content("fresh.txt"), "DDD\n");
    EXPECT_FALSE(state.failed);
}

TEST_F(Filewise, TheCopyBackGoesThroughTheDirectoryTheWalkHolds) {
    settings.mode = 3;
    // A path longer than the system takes: only the held directory reaches it.
    const std::string deep = "d/" + std::string(40, 'x') + "/";
    system.add_file(deep + "a.txt", "old deep\n");
    system.set_path_limit(45);
    int error = 0;
    std::unique_ptr<platform::Directory> held = system.open_directory(nullptr, "d", error);
    ASSERT_TRUE(held);
    held = system.open_directory(held.get(), std::string(40, 'x'), error);
    ASSERT_TRUE(held);
    ASSERT_EQ(begin(deep + "a.txt", true, held.get(), "a.txt"), FilewiseResult::open);
    read_input();
    state.output->write("new deep\n");
    // The walked directory swapped for a link to another one meanwhile: the
    // file that was read is updated, and nothing goes to the other one.
    system.set_path_limit(0);
    system.rename_replace("d", "d.moved");
    system.add_directory("other");
    system.add_link("d", "other");
    system.set_path_limit(45);
    finish(deep + "a.txt");
    system.set_path_limit(0);
    EXPECT_EQ(system.error(), "");
    EXPECT_EQ(system.content("d.moved/" + std::string(40, 'x') + "/a.txt"), "new deep\n");
    EXPECT_TRUE(system.entries("other").empty());
    EXPECT_TRUE(temporaries().empty());
}

// Where a line of the system's log is, from a place on; npos when it is not there.
std::size_t log_line(const fake::FakeSystem& system, const std::string& prefix, std::size_t from = 0) {
    const std::vector<std::string>& log = system.log();
    for (std::size_t i = from; i < log.size(); ++i) {
        if (log[i].rfind(prefix, 0) == 0) return i;
    }
    return std::string::npos;
}

TEST_F(Filewise, ATemporaryFileKeptAsASpareIsRenamedWrittenOverAndItsNameSyncedBeforeTheCopyBack) {
    settings.mode = 3;
    system.add_file("b.txt", "old b, longer\n");
    SpareTemporaries kept(system);
    spares = &kept;
    EXPECT_EQ(through("b.txt", "new b, longer\n"), FilewiseResult::open);
    // Kept, and still named as pending: a break deletes it.
    EXPECT_EQ(temporaries(), std::vector<std::string>{"tmp-b.txt-1"});
    EXPECT_EQ(pending_temp_file_count(), 1u);

    const std::size_t from = system.log().size();
    std::vector<std::string> calls;
    system.set_call_hook([&](const std::string& call) { calls.push_back(call); });
    EXPECT_EQ(through("a.txt", "new a\n"), FilewiseResult::open);
    system.set_call_hook(nullptr);
    EXPECT_EQ(said(), "");
    EXPECT_EQ(system.content("a.txt"), "new a\n");
    // No new file: the spare renamed after the input, and cut to its new text.
    EXPECT_EQ(log_line(system, "temp ", from), std::string::npos);
    const std::size_t rename = log_line(system, "rename /tmp/tmp-b.txt-1 /tmp/tmp-a.txt-", from);
    ASSERT_NE(rename, std::string::npos);
    const std::vector<std::string> now = temporaries();
    ASSERT_EQ(now.size(), 1u);
    EXPECT_EQ(now[0].substr(0, 10), "tmp-a.txt-");
    EXPECT_EQ(now[0].size(), 16u);
    EXPECT_EQ(system.content("/tmp/" + now[0]), "new a\n");
    // The file (opened as tmp-b.txt-1) and then its new name are on the
    // disk before the copy back opens the input.
    auto at = [&](const std::string& call) { return std::find(calls.begin(), calls.end(), call) - calls.begin(); };
    const auto synced = at("sync /tmp/tmp-b.txt-1"), named = at("sync open directory"), copied = at("open u a.txt");
    ASSERT_LT(copied, static_cast<long>(calls.size()));
    EXPECT_LT(at("rename /tmp/tmp-b.txt-1 /tmp/" + now[0]), synced);
    EXPECT_LT(synced, named);
    EXPECT_LT(named, copied);

    kept.remove_all();
    EXPECT_TRUE(temporaries().empty());
    EXPECT_EQ(pending_temp_file_count(), 0u);
}

TEST_F(Filewise, WithDirectoriesOfItsOwnARunKeepsEachInputsTemporaryFileAndSparesInItsDirectory) {
    settings.mode = 3;
    system.add_file("b.txt", "old b\n");
    system.add_file("c.txt", "old c\n");
    SpareTemporaries kept(system);
    TemporaryDirectories own(system, "");
    spares = &kept;
    directories = &own;
    const std::string zero(own.directory(0)), one(own.directory(1));
    EXPECT_EQ(through("b.txt", "new b\n"), FilewiseResult::open);
    const std::vector<std::string> spare = system.entries(zero);
    ASSERT_EQ(spare.size(), 1u);
    // Another directory's input makes a file of its own, and leaves the
    // spare where it is.
    directory_number = 1;
    std::size_t from = system.log().size();
    EXPECT_EQ(through("a.txt", "new a\n"), FilewiseResult::open);
    EXPECT_NE(log_line(system, "temp " + one + "tmp-a.txt-", from), std::string::npos);
    EXPECT_EQ(log_line(system, "rename ", from), std::string::npos);
    // The first directory's next input takes its spare, renamed in place.
    directory_number = TemporaryDirectories::kCount;
    from = system.log().size();
    EXPECT_EQ(through("c.txt", "new c\n"), FilewiseResult::open);
    EXPECT_NE(log_line(system, "rename " + zero + spare[0] + " " + zero + "tmp-c.txt-", from), std::string::npos);
    EXPECT_EQ(log_line(system, "temp ", from), std::string::npos);
    EXPECT_EQ(said(), "");
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
        EXPECT_EQ(system.content(name), std::string("new ") + name[0] + "\n") << name;
    }
    kept.remove_all();
    own.remove_all();
    EXPECT_TRUE(temporaries().empty());
    EXPECT_EQ(pending_temp_file_count(), 0u);
}

TEST_F(Filewise, ASpareWhoseNewNameFailsToReachTheDiskLeavesItsInputUntouched) {
    settings.mode = 3;
    system.add_file("b.txt", "old b\n");
    system.add_file("c.txt", "old c\n");
    SpareTemporaries kept(system);
    spares = &kept;
    EXPECT_EQ(through("b.txt", "new b\n"), FilewiseResult::open);
    system.fail_open_directory_sync(1);
    EXPECT_EQ(through("a.txt", "new a\n"), FilewiseResult::open);
    const std::string message = said();
    EXPECT_EQ(message.substr(0, 26), "Incomplete /tmp/tmp-a.txt-") << message;
    EXPECT_TRUE(message.ends_with(", a.txt not updated\n")) << message;
    EXPECT_EQ(system.content("a.txt"), "old a\n");
    EXPECT_TRUE(state.failed);
    // The spare is gone with it; the next input's file is a new one.
    EXPECT_TRUE(temporaries().empty());
    state.failed = false;
    EXPECT_EQ(through("c.txt", "new c\n"), FilewiseResult::open);
    EXPECT_EQ(said(), "");
    EXPECT_EQ(system.content("c.txt"), "new c\n");
    EXPECT_EQ(pending_temp_file_count(), 1u);
}

// The turns of a run on several threads: each call noted among the
// system's calls, the turn granted or not.
class NotedOrder final : public FilewiseOrder {
public:
    explicit NotedOrder(std::vector<std::string>& calls) : calls_(calls) {}
    bool grant = true;
    void wait_alone() override { calls_.push_back("wait alone"); }
    bool wait_for_copy_back() override {
        calls_.push_back("turn");
        return grant;
    }
    void waits_for_disk() override { calls_.push_back("disk"); }

private:
    std::vector<std::string>& calls_;
};

TEST_F(Filewise, OnSeveralThreadsTheTurnToCopyBackComesBeforeTheSyncsUnlessAQuestionIsAsked) {
    struct Case {
        const char* shows;
        std::int16_t mode;
        bool grant;
        bool sync_fails;
        // The calls in the order they come; the break signals held from
        // the turn on when it comes first.
        std::vector<std::string> order;
        const char* content;
        const char* err;
    };
    const Case cases[] = {
        {"no question: the turn, then the syncs",
         3,
         true,
         false,
         {"disk", "turn", "sync", "open u a.txt"},
         "new a\n",
         ""},
        {"no turn: nothing copied back", 3, false, false, {"disk", "turn", "sync"}, "old a\n", ""},
        {"a failed sync after the turn", 3, true, true, {"disk", "turn", "sync"}, "old a\n", "Incomplete "},
        {"a question: the syncs, then the question, then the turn",
         1,
         true,
         false,
         {"disk", "sync", "turn", "open u a.txt"},
         "new a\n",
         "Update "},
    };
    for (const Case& c : cases) {
        system.add_file("a.txt", "old a\n");
        settings.mode = c.mode;
        console.answers = {1};
        std::vector<std::string> calls;
        int held_at_sync = -1;
        NotedOrder noted(calls);
        noted.grant = c.grant;
        order = &noted;
        ASSERT_EQ(begin("a.txt"), FilewiseResult::open) << c.shows;
        if (c.sync_fails) system.fail_syncs(std::string(state.target));
        state.output->write("new a\n");
        system.set_call_hook([&](const std::string& call) {
            if (call.rfind("sync /tmp/", 0) == 0) {
                calls.push_back("sync");
                held_at_sync = console.depth;
            } else if (call == "open u a.txt") {
                calls.push_back(call);
            }
        });
        finish();
        system.set_call_hook(nullptr);
        order = nullptr;
        EXPECT_EQ(calls, c.order) << c.shows;
        // No question: the turn holds the break signals over the sync too.
        EXPECT_EQ(held_at_sync, c.mode == 3 && c.grant ? 1 : 0) << c.shows;
        EXPECT_EQ(console.depth, 0) << c.shows << ": the break signals are still held";
        EXPECT_EQ(system.content("a.txt"), c.content) << c.shows;
        EXPECT_EQ(said().substr(0, std::string(c.err).size()), c.err) << c.shows;
        EXPECT_TRUE(temporaries().empty()) << c.shows;
        state.failed = false;
    }
}

TEST(SpareTemporaries, OneSyncOfTheDirectoryCoversEveryRenameBeforeItBeganAndNoneAfter) {
    fake::FakeSystem system;
    system.add_directory("/tmp");
    SpareTemporaries kept(system);
    auto spare = [&](const std::string& name) {
        int error = 0;
        std::unique_ptr<platform::File> file = system.open(name, platform::OpenMode::write, error);
        kept.put({std::move(file), name, "/tmp", add_pending_temp_file(name)});
        return *kept.take();
    };
    auto syncs = [&] {
        return std::count(system.log().begin(), system.log().end(), std::string("sync open directory"));
    };
    SpareTemporary one = spare("/tmp/one"), two = spare("/tmp/two"), three = spare("/tmp/three");
    const SpareRename first = kept.renamed(one), second = kept.renamed(two);
    // A rename made while a sync is under way waits for the next one.
    SpareRename late;
    system.set_call_hook([&](const std::string& call) {
        if (call == "sync open directory" && late.sync == 0) late = kept.renamed(three);
    });
    EXPECT_TRUE(kept.wait_for_name(first));
    EXPECT_EQ(syncs(), 1);
    EXPECT_TRUE(kept.wait_for_name(second));
    EXPECT_EQ(syncs(), 1);
    EXPECT_TRUE(kept.wait_for_name(late));
    EXPECT_EQ(syncs(), 2);
    // A failed sync fails what it covered and what comes after: what it
    // did not write may be any of the names.
    system.fail_open_directory_sync(1);
    EXPECT_FALSE(kept.wait_for_name(kept.renamed(one)));
    EXPECT_FALSE(kept.wait_for_name(kept.renamed(two)));
    for (SpareTemporary* s : {&one, &two, &three}) remove_spare(system, *s);
    EXPECT_EQ(pending_temp_file_count(), 0u);
}

TEST(TemporaryDirectories, EachIsMadeAtItsFirstUseInTmpdirElseTmpNamedAsPendingAndRemovedAtTheEnd) {
    fake::FakeSystem system;
    system.add_directory("/tmp");
    system.add_directory("/work/t");
    auto made = [&] {
        return std::count_if(system.log().begin(), system.log().end(),
                             [](const std::string& l) { return l.starts_with("tempdir "); });
    };
    {
        TemporaryDirectories own(system, "t");
        const std::string zero(own.directory(0));
        EXPECT_TRUE(zero.starts_with("t/vx-")) << zero;
        EXPECT_TRUE(zero.ends_with("/")) << zero;
        EXPECT_EQ(own.directory(TemporaryDirectories::kCount), zero);
        const std::string one(own.directory(1));
        EXPECT_NE(one, zero);
        EXPECT_EQ(made(), 2);
        EXPECT_EQ(pending_temp_file_count(), 2u);
        // One still holding a kept temporary file stays; its name is no
        // longer pending either way.
        system.add_file(one + "tmp-a.txt-1", "new a\n");
        own.remove_all();
        EXPECT_EQ(system.entries("/work/t"), std::vector<std::string>{one.substr(2, one.size() - 3)});
        EXPECT_EQ(pending_temp_file_count(), 0u);
        system.remove_file(one + "tmp-a.txt-1");
        system.remove_directory(one);
    }
    {
        // A TMPDIR where no directory can be made: /tmp.
        TemporaryDirectories own(system, "/nowhere");
        EXPECT_TRUE(own.directory(0).starts_with("/tmp/vx-"));
    }
    EXPECT_TRUE(system.entries("/tmp").empty());
    {
        // None can be made: none, and nothing pending.
        system.fail_temporary_files(EACCES);
        TemporaryDirectories own(system, "t");
        EXPECT_EQ(own.directory(0), "");
        EXPECT_EQ(pending_temp_file_count(), 0u);
    }
}

}  // namespace
}  // namespace vx
