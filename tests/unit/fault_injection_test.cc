// Faults injected through the fake system into whole command lines run
// in-process: writes that fail after some bytes, a full disk, a rename and
// a temporary file that cannot be had, a read error inside an input, and a
// break signal at every step of an in-place rewrite. Whatever happens, the
// message and the code say so, the input holds wholly its old or wholly its
// new text, and no temporary file is left unless a message names it.
#include <gtest/gtest.h>

#include <signal.h>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "driver/program.h"
#include "fake_system.h"
#include "fresh_process.h"
#include "fake_terminal.h"
#include "base/process_state.h"

namespace vx {
namespace {

// An input larger than the output buffer, so that its temporary file is
// written in several steps, and what -qa -rb makes of it.
std::string lines_of(char letter) {
    std::string s;
    for (int i = 1; i <= 20000; ++i) s += std::string(1, letter) + " line " + std::to_string(i) + "\n";
    return s;
}
const std::string kOld = lines_of('a');
const std::string kNew = lines_of('b');

struct Outcome {
    int code;
    std::string err;
};

Outcome run(fake::FakeSystem& system, std::vector<std::string> args) {
    Words words{"vx"};
    words.insert(words.end(), args.begin(), args.end());
    fake::fresh_process_state();
    int code = 0;
    try {
        code = run_program(system, words, {});
    } catch (const fake::FakeExit& e) {
        code = e.code;
    }
    return {code, system.error()};
}

// The fake with the input and the directory for temporary files.
struct Files {
    Files() {
        system.add_directory("/tmp");
        system.add_file("a.txt", kOld);
    }
    fake::FakeSystem system;
};

const std::vector<std::string> kInPlace = {"-{3", "-X13", "-qa", "-rb", "-fa.txt"};

TEST(FaultInjection, EachFaultIsNamedAndLeavesTheInputWholeAndNoStrayTemporaryFile) {
    // new_text_kept: the copy back over the input failed part way, so the
    // input holds neither text; the temporary file named in the message
    // holds the whole new one.
    enum Input { old_text, new_text_kept };
    struct Case {
        const char* proves;
        std::vector<std::string> args;
        std::function<void(fake::FakeSystem&)> fault;
        int code;
        const char* err;
        Input input;
        std::vector<std::string> temporaries;  // left in /tmp; each must be named in err and hold the new text
    };
    // The first write to the temporary file arms a fault on it: the file
    // does not exist before the run, and making it first would change its name.
    auto on_first_write_to = [](const std::string& name, std::size_t bytes, int error) {
        return [=](fake::FakeSystem& s) {
            s.set_call_hook([&s, name, bytes, error, armed = false](const std::string& call) mutable {
                if (!armed && call == "write " + name) {
                    armed = true;
                    s.fail_writes_after(name, bytes, error);
                }
            });
        };
    };
    const Case cases[] = {
        {"a temporary file that fails after some bytes: the input is not updated", kInPlace,
         on_first_write_to("/tmp/tmp-a.txt-1", 70000, EIO), 1, "Incomplete /tmp/tmp-a.txt-1, a.txt not updated\n", old_text, {}},
        {"a full disk while the temporary file is written: the input is not updated", kInPlace,
         [](fake::FakeSystem& s) { s.set_disk_space(100000); }, 1, "Incomplete /tmp/tmp-a.txt-1, a.txt not updated\n",
         old_text, {}},
        {"a full disk at once", kInPlace, [](fake::FakeSystem& s) { s.set_disk_space(0); }, 1,
         "Incomplete /tmp/tmp-a.txt-1, a.txt not updated\n", old_text, {}},
        {"no temporary file can be made: the input is passed over", kInPlace,
         [](fake::FakeSystem& s) { s.fail_temporary_files(ENOSPC); }, 1,
         "Fail to write a temporary file in /tmp for a.txt: No space left on device\n", old_text, {}},
        {"a read error inside the input: the input is not updated from half of it", kInPlace,
         [](fake::FakeSystem& s) { s.fail_reads_at("a.txt", 100000); }, 1,
         "vx: read error on a.txt: Input/output error\nIncomplete /tmp/tmp-a.txt-1, a.txt not updated\n", old_text, {}},
        {"the copy back fails: the new text is kept in the temporary file, which is named", kInPlace,
         [](fake::FakeSystem& s) { s.fail_writes_after("a.txt", 5000); }, 1,
         "Fail to update a.txt, its new text is kept in /tmp/tmp-a.txt-1\n", new_text_kept, {"tmp-a.txt-1"}},
        {"a rename that fails is named with both names and the reason",
         {"-{0", "-[.TXT", "-].bak", "-fa.txt"}, [](fake::FakeSystem& s) { s.fail_renames(EACCES); }, 1,
         "Fail to rename a.txt to a.bak: Permission denied\n", old_text, {}},
        {"a separate output that fills up is named; the input is untouched",
         {"-{3", "-X13", "-qa", "-rb", "-}out.txt", "-fa.txt"}, [](fake::FakeSystem& s) { s.set_disk_space(1000); }, 1,
         "Incomplete /work/out.txt may be written\n", old_text, {}},
        {"standard output that fails after some bytes ends the run", {"-qa", "-rb", "-fa.txt"},
         [](fake::FakeSystem& s) { s.fail_writes_after(fake::FakeSystem::kOutput, 70000, EIO); }, 1,
         "vx: write error on standard output: Input/output error\n", old_text, {}},
    };
    for (const Case& c : cases) {
        Files f;
        c.fault(f.system);
        const Outcome o = run(f.system, c.args);
        f.system.set_call_hook(nullptr);
        EXPECT_EQ(o.code, c.code) << c.proves;
        EXPECT_EQ(o.err, c.err) << c.proves;
        if (c.input == old_text) {
            EXPECT_TRUE(f.system.content("a.txt") == kOld) << c.proves << ": the input is not wholly old";
        }
        EXPECT_EQ(f.system.entries("/tmp"), c.temporaries) << c.proves;
        for (const std::string& t : c.temporaries) {
            EXPECT_NE(o.err.find("/tmp/" + t), std::string::npos) << c.proves << ": " << t << " is not named";
            EXPECT_EQ(f.system.content("/tmp/" + t), kNew) << c.proves << ": " << t << " does not hold the new text";
        }
        EXPECT_EQ(current_temp_file(), nullptr) << c.proves;
        EXPECT_EQ(f.system.open_files(), 0) << c.proves;
    }
}

// A break signal ends the process at once: the handler deletes the pending
// temporary file and nothing more, unless the break signals are held, when
// it acts as soon as they are released. So what a break at some moment
// leaves is the files as they are then, less the pending temporary file;
// a held moment is judged at the first moment after the hold.
class BreakProbe {
public:
    explicit BreakProbe(fake::FakeSystem& system) : system_(system) {}

    // A break arriving now.
    void now(const std::string& step) {
        if (signals_held()) {
            held_steps_.insert(step);
            return;
        }
        // The held moments are judged now, as the break acts now.
        steps_.merge(held_steps_);
        held_steps_.clear();
        steps_.insert(step);
        std::vector<std::string> left = system_.entries("/tmp");
        const char* pending = current_temp_file();
        std::erase_if(left, [&](const std::string& t) { return pending && "/tmp/" + t == pending; });
        const std::optional<std::string> input = system_.content("a.txt");
        if (input != kOld && input != kNew) wrong_.push_back(step + ": the input is neither old nor new");
        if (!left.empty()) wrong_.push_back(step + ": a break would leave " + left.front());
    }
    const std::set<std::string>& steps() const { return steps_; }
    const std::vector<std::string>& wrong() const { return wrong_; }

private:
    static bool signals_held() {
        sigset_t mask;
        sigemptyset(&mask);
        pthread_sigmask(SIG_BLOCK, nullptr, &mask);
        return sigismember(&mask, SIGINT) == 1 && sigismember(&mask, SIGTERM) == 1;
    }
    fake::FakeSystem& system_;
    std::set<std::string> held_steps_;
    std::set<std::string> steps_;
    std::vector<std::string> wrong_;
};

// The terminal of the question, with a break probed while it waits for the key.
class ProbingTerminal final : public platform::Terminal {
public:
    ProbingTerminal(fake::ScriptedTerminal& keys, BreakProbe& probe) : keys_(keys), probe_(probe) {}
    bool enter_raw_mode() override { return keys_.enter_raw_mode(); }
    void leave_raw_mode() override { keys_.leave_raw_mode(); }
    int read_byte(int timeout_ms) override {
        probe_.now("at the question");
        return keys_.read_byte(timeout_ms);
    }
    bool input_pending() override { return keys_.input_pending(); }
    void write(std::string_view bytes) override { keys_.write(bytes); }
    platform::TerminalSize size() override { return keys_.size(); }
    bool tone_on(int frequency) override { return keys_.tone_on(frequency); }
    void tone_off() override { keys_.tone_off(); }

private:
    fake::ScriptedTerminal& keys_;
    BreakProbe& probe_;
};

TEST(FaultInjection, ABreakAtAnyStepOfAnInPlaceRewriteLeavesTheInputWholeAndNoTemporaryFile) {
    Files f;
    BreakProbe probe(f.system);
    fake::ScriptedTerminal keys(f.system.fake_clock());
    keys.type("y");
    ProbingTerminal terminal(keys, probe);
    f.system.set_terminal(&terminal);
    f.system.set_call_hook([&](const std::string& call) {
        const std::vector<std::string> temporaries = f.system.entries("/tmp");
        if (temporaries.empty()) probe.now("before the temporary file exists");
        else if (call.starts_with("write /tmp/")) probe.now("while the temporary file is written");
        else if (call == "write a.txt") probe.now("during the copy back");
        else probe.now(call);
    });
    const Outcome o = run(f.system, {"-{1", "-qa", "-rb", "-fa.txt"});
    f.system.set_call_hook(nullptr);
    probe.now("after the rewrite");
    EXPECT_EQ(o.code, 0);
    EXPECT_EQ(o.err, "Update /work/a.txt? <yes>\n");
    EXPECT_EQ(f.system.content("a.txt"), kNew);
    for (const char* step : {"before the temporary file exists", "while the temporary file is written",
                             "at the question", "during the copy back", "after the rewrite"}) {
        EXPECT_EQ(probe.steps().count(step), 1u) << "no break was tried " << step;
    }
    for (const std::string& w : probe.wrong()) ADD_FAILURE() << w;
}

}  // namespace
}  // namespace vx
