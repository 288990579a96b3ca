// The output stage writes an input's lines, texts, headers, scan lines and
// name reports through the sink it is given and nowhere else, so that a
// sink of buffers of its own gets all of an input's output.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/input_job.h"
#include "engine/output_stage.h"
#include "engine/settings.h"
#include "fake_system.h"
#include "options/option_store.h"

namespace vx {
namespace {

struct Sink {
    fake::CapturedStream output, error, reports;
    OutputSink sink() { return {&output.stream(), &error.stream(), &reports.stream()}; }
};

RunSettings settings_of(std::vector<std::string> args) {
    Words words{"vx"};
    words.insert(words.end(), args.begin(), args.end());
    const std::size_t n = option_word_count(words);
    return take_settings(build_option_store(words, n), words, n, {});
}

// One input of two lines through the stage, as a job takes it.
void one_input(OutputStage& stage, std::string_view name) {
    stage.report_name(name, true);
    InputOutput input;
    input.view.shown_name = name;
    stage.start_input(input);
    stage.begin_input(false);
    stage.begin_line();
    stage.write("one\n", false);
    stage.begin_line();
    stage.write("two\n", false);
    stage.end_input();
}

TEST(OutputSink, EveryStreamOfAnInputIsTheSinks) {
    struct Case {
        std::vector<std::string> args;
        std::string output, error, reports;
    };
    const Case cases[] = {
        {{"-B<", "-E>", "-b#:", "-#"}, "<1:one\n2:two\n>", "", ""},
        {{"-X3", "-X7"}, "one\ntwo\n", "\nINPUT [1]: a.txt\r\n", "MATCHED: a.txt\n"},
        {{"-X6", "-X8"}, "INPUT [1]: a.txt\none\ntwo\n", "", "a.txt\n"},
        {{"-X11", "-V", "-b>"}, "one\ntwo\n", "--------  scan [1]: a.txt  \x1b[K\r>>", ""},
    };
    for (const Case& c : cases) {
        fake::FakeSystem system;
        platform::SystemScope scope(system);
        const RunSettings settings = settings_of(c.args);
        AcrossInputs across(settings);
        Sink sink;
        OutputStage stage(settings, across.exit_code, across.counts, across.output, sink.sink());
        stage.write_run_start("");
        one_input(stage, "a.txt");
        stage.write_run_end();
        stage.flush();
        const std::string shown = testing::PrintToString(c.args);
        EXPECT_EQ(sink.output.text(), c.output) << shown;
        EXPECT_EQ(sink.error.text(), c.error) << shown;
        EXPECT_EQ(sink.reports.text(), c.reports) << shown;
        platform::standard_output().flush();
        EXPECT_EQ(system.output(), "") << shown;  // nothing goes around the sink
        EXPECT_EQ(system.error(), "") << shown;
    }
}

}  // namespace
}  // namespace vx
