// The run: its set-up in a fixed order, then one job for each input the
// cursor comes to, then the end of the run.
#include "engine/run.h"

#include <optional>
#include <string>
#include <string_view>

#include "base/process_state.h"
#include "console/break.h"
#include "console/key_reader.h"
#include "console/screen.h"
#include "console/sound.h"
#include "engine/filewise_console.h"
#include "engine/help.h"
#include "engine/input_cursor.h"
#include "engine/input_job.h"
#include "engine/output_file.h"
#include "engine/output_stage.h"
#include "engine/pipeline.h"
#include "engine/read_plan.h"
#include "engine/settings.h"
#include "engine/spread.h"
#include "environment/environment_chain.h"
#include "files/filewise.h"
#include "files/wildcard.h"
#include "options/option_store.h"
#include "platform/console.h"
#include "platform/stream.h"

namespace vx {

namespace {

class Run {
public:
    Run(RunContext& context, const Words& words)
        : context_(context), system_(context.system), words_(words), console_(context) {}

    std::int16_t execute();

private:
    bool set_up();
    bool take_options();
    void open_files();
    void install_break_handler();
    void do_console_actions();
    void prepare_stages();
    void write_run_start();
    void process_inputs();
    std::int16_t finish();
    void write_width_warning();
    void report_write_failures();
    void release();
    FilewiseRun filewise_run() {
        return {system_,
                console_,
                *settings_->filewise,
                run_inputs_ ? &*run_inputs_ : nullptr,
                context_.process.temp_directory(),
                settings_->reports.stream == NameStream::output && !output_file_.stream,
                sink_.error,
                sink_.reports};
    }

    RunContext& context_;
    platform::System& system_;
    const Words& words_;
    std::int16_t level_at_start_ = 0;  // alloc_level() when the run began, for -X99
    // Taken at set-up and not changed; released at the end, before the
    // memory report.
    std::optional<const RunSettings> settings_;
    OutputFile output_file_;  // the -^ file
    OutputSink sink_;         // where the run's output goes
    // What crosses the run's inputs: the events, the counts, the carried
    // state of the stages, the -: lines, the side files, the failures.
    std::optional<AcrossInputs> across_;
    std::optional<OutputStage> output_;
    std::optional<InputCursor> cursor_;
    List left_sides_, right_sides_;                // the side files, from the settings to the side readers
    std::optional<EnvironmentChain> environment_;  // -=: the program's environment, then the VXENV block
    std::optional<Pipeline> pipeline_;
    std::optional<ReadLoop> read_loop_;
    std::unique_ptr<LineReader> file_reader_;  // lent to the job of each file the run reads
    std::int16_t key_result_ = 0;              // -$: the key reader's result, read at set-up

    bool spreads_ = false;  // the inputs are read on several threads (engine/spread)

    // Filewise output (-{).
    RunConsole console_;                   // asks the questions, holds the break signals
    std::optional<RunInputs> run_inputs_;  // what no filewise output other than the input itself may be
};

std::int16_t Run::execute() {
    if (!set_up()) return 0;
    process_inputs();
    return finish();
}

// Set-up in its fixed order; false when help or the view ended the run.
// The option store lives only through the taking of the options.
bool Run::set_up() {
    level_at_start_ = alloc_level();
    if (!take_options()) return false;
    open_files();
    install_break_handler();
    do_console_actions();
    prepare_stages();
    write_run_start();
    return true;
}

// The help decision (help, the usage text or the manual message ends the
// run with 0), the option store, the -j width at once, the parameter view
// of -v (which ends the run with 0 too), then every other setting.
bool Run::take_options() {
    const std::size_t n = option_word_count(words_);
    if (show_help(decide_help(words_, n), words_.empty() ? std::string_view() : words_[0])) return false;
    const OptionStore store = build_option_store(words_, n);
    ProcessContext& process = context_.process;
    if (const std::optional<std::int16_t> width = line_width_of(store.number_options)) process.max_line_width = *width;
    if (view_requested(store)) {
        show_parameter_view(words_, n, process);
        return false;
    }
    settings_.emplace(take_settings(store, words_, n, process.shorthand_files, process.letters));
    return true;
}

// The input list from -f and the -F matches as the files are now, the -^
// output file, the output stage over them, the cursor over the inputs, and
// the side files, without those that are the run's own output.
void Run::open_files() {
    const RunSettings& s = *settings_;
    List inputs = build_input_files(system_, s.input_names, s.patterns);
    output_file_ = open_output_file(system_, s, inputs);
    sink_ = {output_file_.stream ? output_file_.stream.get() : &platform::standard_output(),
             &platform::standard_error(), &platform::standard_output()};
    across_.emplace(s);
    if (output_file_.refused) across_->io_failure = true;
    output_.emplace(s, across_->exit_code, across_->counts, across_->output, sink_);
    // Outputs named after their inputs may be other files: they must not
    // be what the run reads.
    if (const std::optional<FilewiseSettings>& f = s.filewise;
        f && f->mode > 0 && (!f->name_parts.empty() || !f->name_search.empty() || f->strip_count < 0)) {
        run_inputs_ = collect_run_inputs(system_, inputs, s.left_side_files, s.right_side_files, s.descend);
    }
    spreads_ = spread_choice(system_, context_.process, s, inputs) == SpreadChoice::spreads;
    cursor_.emplace(context_, s, std::move(inputs), output_file_.stream.get(), sink_, across_->exit_code, *output_,
                    across_->io_failure);
    left_sides_ = s.left_side_files;
    right_sides_ = s.right_side_files;
    cursor_->refuse_fed_side_files(left_sides_);
    cursor_->refuse_fed_side_files(right_sides_);
}

// The break handler; a fifth -& value sets its exit code, which later runs
// keep.
void Run::install_break_handler() {
    install_ctrl_break();
    if (settings_->break_code_given) set_break_exit_code(settings_->console.break_code);
}

// The -& console actions (straight to the terminal, after what is already
// written), and with -= the environment chain.
void Run::do_console_actions() {
    const RunSettings& s = *settings_;
    platform::flush_all_streams();
    if (has_screen_actions(s.console)) do_screen_actions(context_.console().terminal(), s.console);
    if (s.environment_editing) environment_.emplace(environment_chain(system_, context_.environment));
}

// The pipeline's prepared forms, the loops of the read plan, and the side
// readers.
void Run::prepare_stages() {
    const RunSettings& s = *settings_;
    AcrossInputs& across = *across_;
    pipeline_.emplace(s, across.exit_code, *output_, across.pipeline,
                      environment_ ? environment_->interpreter_block() : nullptr);
    read_loop_.emplace(s, *pipeline_, *output_, across.left_side, across.right_side);
    const std::size_t width = context_.process.line_width();
    across.left_side.set_up(system_, std::move(left_sides_), width);
    across.right_side.set_up(system_, std::move(right_sides_), width);
}

// The -B texts and the -c path, the notes, and with -$ the key.
void Run::write_run_start() {
    const RunSettings& s = *settings_;
    std::string path;
    if (s.path_mode == PathMode::directory || s.path_mode == PathMode::path) {
        path = system_.executable_path();
        if (path.empty() && !words_.empty()) path = words_[0];
        if (s.path_mode == PathMode::directory) {
            const std::optional<Text> dir = existing_dir_part(system_, path);
            path = dir ? std::string(*dir) : std::string();
        }
    }
    output_->write_run_start(path);
    platform::flush_all_streams();
    if (!s.sounds.empty()) play_sounds(context_.console().terminal(), context_.console().clock(), s.sounds);
    if (s.key_requested) {
        key_result_ = static_cast<std::int16_t>(
            read_key_code(context_.console(), output_->affix(), s.key_text, s.key_modes, s.console));
    }
}

// One job for each input the cursor comes to, in order, until the inputs
// are over or the run stops: on the workers when the run spreads its
// inputs, until a question makes the rest serial.
void Run::process_inputs() {
    const RunSettings& s = *settings_;
    JobContext jobs{context_, s, words_, *output_, *pipeline_, *read_loop_, sink_, *across_, file_reader_, {}};
    if (s.filewise) jobs.filewise.emplace(filewise_run());
    if (spreads_ && !output_->stopped()) {
        const SpreadEnd end = spread_inputs({jobs, *cursor_, console_, run_inputs_ ? &*run_inputs_ : nullptr,
                                             context_.process.workers});
        if (end == SpreadEnd::inputs_over) return;
    }
    while (!output_->stopped()) {
        InputJob job(jobs);
        if (!job.take_next(*cursor_)) break;
        const InputJob::End end = job.run();
        if (job.filewise_failed()) across_->filewise_failed = true;
        if (end == InputJob::End::end_inputs) break;
    }
}

// The end of the run, in its fixed order; the run's exit code.
std::int16_t Run::finish() {
    const RunSettings& s = *settings_;
    AcrossInputs& across = *across_;
    output_->write_run_end();
    across.exit_code.end_empty_input(across.counts.line_taken, s.output.limit);
    write_width_warning();
    if (s.reports.mode == 5) platform::clear_to_end_of_line(platform::standard_error());
    output_->flush();
    report_write_failures();
    across.exit_code.end_line_count(output_->counted_number(OutputStage::NumberFor::run_end));

    // The last rules of the code: an environment block that could not be
    // read or stored makes it 1 unless -x17, -$ or -. decides it, then a
    // failed read or write, -$ and -. in that order.
    ExitCode& code = across.exit_code;
    const std::string environment_message(environment_ ? environment_failure_message(*environment_) : "");
    const std::string environment_store_message(environment_ ? environment_store_failure(*environment_) : "");
    const bool environment_failure = across.pipeline.environment_failed;
    if (!environment_store_message.empty()) code.set(1);
    if (environment_failure) code.end_environment_failure();
    if (across.io_failure || across.filewise_failed) code.set(1);
    if (s.key_requested) code.end_key(key_result_);
    if (s.forced_exit_given) code.end_forced(s.forced_exit);
    const std::int16_t exit_code = code.code();
    const bool quiet_end = s.quiet_end, memory_report = s.memory_report;

    // Everything the run allocated is released, so that the memory report
    // sees what is left; then the environment-space messages and the
    // memory report.
    release();
    if (!environment_store_message.empty()) platform::standard_error().write(environment_store_message);
    if (environment_failure && !quiet_end) platform::standard_error().write(environment_message);
    if (memory_report) {
        platform::standard_output().flush();
        write_memory_report(static_cast<std::int16_t>(alloc_level() - level_at_start_));
    }
    return exit_code;
}

// A line cut at the width (here or in an earlier run), unless -X1 or -X0.
void Run::write_width_warning() {
    ProcessContext& process = context_.process;
    AcrossInputs& across = *across_;
    if (across.line_overflow || across.left_side.take_overflow() || across.right_side.take_overflow()) {
        process.line_overflow = true;
    }
    if (!process.line_overflow || settings_->quiet_end) return;
    output_->flush();
    platform::Stream& err = platform::standard_error();
    err.write("\nWARNING: Line width over capacity (");
    err.write_number(process.max_line_width);
    err.write(").\n");
}

// A stream that failed to write is named once, with the reason; a closed
// pipe ends quietly, as the standard tools do. Either way the code is 1.
// Standard error counts when it took the affixes (-V): it cannot carry its
// own message, but the code says so.
void Run::report_write_failures() {
    if (settings_->output.affixes_to_error && platform::standard_error().failed()) across_->io_failure = true;
    platform::Stream* streams[] = {output_file_.stream.get(), &platform::standard_output()};
    for (platform::Stream* s : streams) {
        if (!s || !s->failed()) continue;
        across_->io_failure = true;
        if (!s->take_failure_report() || s->error() == EPIPE) continue;
        platform::say({"vx: write error on ", s->name(), ": ", platform::error_text(s->error()), "\n"});
    }
}

// Everything the run holds, its -^ file closed; the stages go before what
// they point into.
void Run::release() {
    read_loop_.reset();
    pipeline_.reset();
    cursor_.reset();
    output_.reset();
    across_.reset();
    file_reader_.reset();
    run_inputs_.reset();
    environment_.reset();
    settings_.reset();
    output_file_.stream.reset();
}

}  // namespace

std::int16_t execute_run(RunContext& context, const Words& words) {
    Run run(context, words);
    return run.execute();
}

}  // namespace vx
