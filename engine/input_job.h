// One input's work as a unit: the job that takes an input the cursor came
// to through its filewise output, its header, its lines and its end, and
// the state that crosses a run's inputs, which the run owns.
#pragma once

#include <memory>
#include <optional>

#include "base/list.h"
#include "engine/exit_code.h"
#include "engine/input_cursor.h"
#include "engine/output_stage.h"
#include "engine/pipeline.h"
#include "engine/read_plan.h"
#include "engine/settings.h"
#include "files/filewise.h"
#include "files/line_reader.h"
#include "files/side_files.h"
#include "options/letters.h"

namespace vx {

struct RunContext;

// What a later input of a run reads from an earlier one, all of it: the
// run holds one, and every job of the run changes it. A run whose inputs
// are independent (engine/run.h) uses none of it but the counts, the
// events and the failures, which add up.
struct AcrossInputs {
    explicit AcrossInputs(const RunSettings& settings)
        : exit_code(settings.selector), pipeline(settings), colon_cursor(settings.colon_lines.cbegin()) {}

    ExitCode exit_code;  // the events of every input, and the code they make
    // The lines taken, passed and written over the run (-i/-I, -o/-O, -N
    // and -# count over it), whether some line was taken, and whether the
    // run stops: the -N limit reached, the -i/-I range over, -c.
    RunCounts counts;
    // The number of the headers, whether the last input had a line under
    // its header, the blank run of -y0.
    OutputCarry output;
    // The -p/-P markers and their switch, the -! count, the previous line
    // of -y2, a failed edit of -=.
    PipelineCarry pipeline;
    List::const_iterator colon_cursor;  // the -: lines, taken by the first input that reaches its lines
    SideReader left_side, right_side;   // -u, -U: one side line for each line read, whatever its input
    bool io_failure = false;       // a read or write failed, or an input was the output: the code is 1
    bool filewise_failed = false;  // some filewise output failed: the code is 1
    bool hinted = false;           // the hint before reading a terminal was considered
};

// What the jobs of a run are given by it: its context, settings and
// words, its stages (which keep their prepared forms and work buffers from
// input to input), the sink of its output, what crosses its inputs, the
// reader its files are read with, and how its filewise output is done.
struct JobContext {
    RunContext& context;
    const RunSettings& settings;
    const Words& words;
    OutputStage& output;
    Pipeline& pipeline;
    ReadLoop& read_loop;
    OutputSink sink;
    AcrossInputs& across;
    // The reader of the run's files, lent to each job that reads one, so
    // that a run over many files allocates its buffer once.
    std::unique_ptr<LineReader>& file_reader;
    std::optional<FilewiseRun> filewise;  // none without -{
};

// One input's work, from the input the cursor came to until its filewise
// output is put in place. The job owns, for its input: the open file, the
// reader while it reads (the run's, lent; standard input's reader is the
// process's, as its lines left over go to later runs), the output stage's
// state of the input, the filewise state and the sink its output goes
// to. Nothing of it outlives the job but what it leaves in AcrossInputs.
class InputJob {
public:
    explicit InputJob(JobContext& run) : run_(run), sink_(run.sink) {}
    InputJob(const InputJob&) = delete;
    InputJob& operator=(const InputJob&) = delete;

    // Takes the cursor's next input (its filewise output name made, when
    // the run has filewise output); false when no input is left.
    bool take_next(InputCursor& cursor) {
        return cursor.next(input_, run_.filewise ? &*run_.filewise : nullptr, &filewise_);
    }

    // What the input leaves the run.
    enum class End {
        next_input,  // the run goes on with its next input (unless it stopped)
        end_inputs,  // the run's inputs end here (the -N0 test)
    };
    // Does the input's work, once it has taken one.
    End run();

    // Some filewise output of this input failed.
    bool filewise_failed() const { return filewise_.failed; }

private:
    bool begin_filewise();
    bool test_empty_input();
    void write_header();
    void take_lines();
    void read_input();
    void hint_before_waiting();
    void report_read_error(int error);
    void close_input();
    void finish_filewise();

    JobContext& run_;
    NextInput input_;
    FilewiseState filewise_;
    bool filewise_open_ = false;  // the input has a filewise output to finish
    InputOutput output_state_;
    OutputSink sink_;
    std::unique_ptr<LineReader> reader_;  // the run's file reader while this job reads a file
    bool read_failed_ = false;            // a read failed: the filewise output is incomplete
    bool nul_read_ = false;               // the input held a NUL byte
};

}  // namespace vx
