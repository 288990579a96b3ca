// The run loop: set-up in its fixed order, the loop over the inputs with
// the -: lines first, the reading of each input in the way the run's plan
// chose, and the end of the run.
#include "engine/run.h"

#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "console/break.h"
#include "console/environment_chain.h"
#include "console/key_reader.h"
#include "console/screen.h"
#include "console/sound.h"
#include "engine/explain.h"
#include "engine/filewise_console.h"
#include "engine/help.h"
#include "engine/output_stage.h"
#include "engine/pipeline.h"
#include "engine/settings.h"
#include "files/filewise.h"
#include "files/side_files.h"
#include "files/wildcard.h"
#include "options/bytes.h"
#include "options/multi_search.h"
#include "options/option_store.h"
#include "options/process_state.h"
#include "options/utf8_multi_search.h"
#include "options/utf8_search.h"
#include "platform/console.h"
#include "platform/process.h"
#include "text/utf8_lines.h"

namespace vx {

namespace {

class Run {
public:
    Run(RunContext& context, const Words& words)
        : context_(context), system_(context.system), words_(words), console_(context) {}

    std::int16_t execute();

private:
    bool set_up();
    void process_inputs();
    bool open_input(List::iterator node, bool regular_only);
    void refuse_fed_side_files(List& names);
    InputPlace input_place() const;
    bool test_empty_input();
    void process_input();
    void hint_before_waiting();
    void read_input(LineReader& reader);
    void read_lines(LineReader& reader);
    enum class Sorting {
        write_hit_lines,    // the lines with a hit are written as read, the others dropped
        pipe_hit_lines,     // the lines with a hit go through the pipeline, the others are dropped
        write_other_lines,  // the lines with a hit are dropped, the others written as read
    };
    void search_blocks(LineReader& reader, const List& strings, bool fold, Sorting sorting);
    template <class Search>
    void read_lines_sorted(LineReader& reader, const Search& search, Sorting sorting);
    void copy_blocks(LineReader& reader);
    [[gnu::noinline]] void map_letter_blocks(LineReader& reader, const ByteMap& map);
    void read_side_lines();
    void close_input(LineReader* reader);
    void report_read_error(int error);
    void refuse_input(std::string_view name);
    bool is_fed_output(const platform::FileStatus& st) const {
        return (fed_output_ && st.identity == *fed_output_) || (fed_error_ && st.identity == *fed_error_);
    }
    FilewiseRun filewise_run() {
        return {system_, console_, filewise_settings_, run_inputs_ ? &*run_inputs_ : nullptr};
    }
    void finish_filewise();
    void finish();
    void report_write_failures();
    // Checked for every line: the stream the lines go to is the one whose
    // failure matters there (with -V standard error, which takes the
    // affixes, too); the others are checked at the end.
    bool stopped() {
        return output_->counts().stop_run || output_->output().failed() ||
               (settings_.affixes_to_error && platform::standard_error().failed());
    }

    RunContext& context_;
    platform::System& system_;
    const Words& words_;
    RunSettings settings_;
    ExitCode exit_code_;
    std::int16_t level_at_start_ = 0;
    std::optional<OutputStage> output_;
    std::optional<Pipeline> pipeline_;
    // Several strings of a block path, searched in one pass; prepared at
    // the first input that needs it.
    std::optional<MultiSearch> multi_search_;
    std::optional<FoldedMultiSearch> folded_multi_search_;  // the same ignoring the case of UTF-8 letters

    // The loop over the inputs.
    List input_files_;                     // inputs still to be processed, current first; "" is standard input
    std::string input_name_;               // the current input's name as opened
    std::string shown_name_;               // the same as shown (-t1/-t2 change only this)
    std::optional<CaseMapper> name_case_;  // -t1/-t2 on the shown names in UTF-8 letters
    bool input_found_ = false;             // found by -F or the walk, not named by -f
    std::unique_ptr<platform::File> opened_;  // the current input when it is a file
    platform::File* input_ = nullptr;      // the current input, or none
    List::const_iterator colon_cursor_;    // the next -: line still to be used
    bool read_standard_input_ = true;
    std::unique_ptr<LineReader> reader_;   // reads every file of the run, one after another
    SideReader left_side_, right_side_;    // -u and -U
    WalkPath walk_;                        // the directories -+0 is inside
    std::optional<platform::FileIdentity> output_identity_;  // the -^ file, never read as an input
    std::optional<platform::FileIdentity> fed_output_;  // the run's output when a regular file: no input may be it
    std::optional<platform::FileIdentity> fed_error_;   // standard error, when it takes the affixes (-V) and is a regular file
    bool io_failure_ = false;              // a read or write failed, or an input was the output: the code is 1
    bool input_read_failed_ = false;       // a read of the current input failed: its filewise output is incomplete
    bool input_nul_read_ = false;          // the current input held a NUL byte
    int open_error_ = 0;                   // why the current input did not open
    std::optional<EnvironmentChain> environment_;  // -=: the program's environment, then the VXENV block
    std::int16_t key_result_ = 0;          // -$: the key reader's result, read at set-up
    bool hinted_ = false;                  // the hint before reading standard input was considered

    // Filewise output (-{).
    RunConsole console_;                   // asks the questions, holds the break signals
    FilewiseSettings filewise_settings_;
    FilewiseState filewise_;               // the current input's; its failed flag is the run's
    bool filewise_open_ = false;           // the current input has a filewise output to finish
    std::optional<RunInputs> run_inputs_;  // what no filewise output other than the input itself may be
};

std::int16_t Run::execute() {
    if (!set_up()) return 0;
    process_inputs();
    finish();
    return exit_code_.code();
}

// Set-up in its fixed order; false when help or the view ended the run.
// What filewise output takes from the run's settings (it lives below the
// engine and cannot see them whole).
FilewiseSettings filewise_settings_of(const RunSettings& s) {
    FilewiseSettings f;
    f.mode = s.filewise_mode;
    f.strip_count = s.strip_count;
    f.name_search = &s.name_search;
    f.name_replace = &s.name_replace;
    f.name_parts = &s.name_parts;
    f.append = s.append_output;
    f.quiet_rename = s.quiet_rename;
    f.renames_to_standard_output = s.name_stream == NameStream::output && !s.output_file;
    return f;
}

bool Run::set_up() {
    // 1. The allocation level the memory report compares with.
    level_at_start_ = alloc_level;
    const std::size_t n = option_word_count(words_);

    // 2. The help decision: help, the usage text or the manual message
    // ends the run with 0.
    if (show_help(decide_help(words_, n), words_.empty() ? std::string_view() : words_[0])) return false;

    // 3. The option store, and the -j width at once.
    OptionStore store = build_option_store(words_, n);
    take_line_width(store.number_options);

    // 4. -v shows the parameter view and ends the run with 0.
    if (view_requested(store)) {
        show_parameter_view(words_, n);
        return false;
    }

    // 5. All other settings: the -^ output file is opened and the input
    // list built from -f and the -F matches.
    settings_ = take_settings(system_, store, words_, n, OutputFile::open, context_.letters);
    exit_code_ = ExitCode(settings_.selector);
    platform::Stream& run_output = settings_.output_file ? *settings_.output_file : platform::standard_output();
    if (auto st = run_output.file().status()) {
        if (settings_.output_file) output_identity_ = st->identity;
        // Filewise output sends an input's lines to a file of its own.
        if (st->kind == platform::FileKind::regular && settings_.filewise_mode < 0) fed_output_ = st->identity;
    }
    // With -V standard error takes text for every line: reading it would
    // feed the run its own output just as well.
    if (settings_.affixes_to_error) {
        const std::optional<platform::FileStatus> st = platform::standard_error().file().status();
        if (st && st->kind == platform::FileKind::regular) fed_error_ = st->identity;
    }
    if (settings_.output_refused) io_failure_ = true;
    output_.emplace(settings_, exit_code_, run_output);
    input_files_ = std::move(settings_.input_names);
    filewise_settings_ = filewise_settings_of(settings_);
    // Outputs named after their inputs may be other files: they must not
    // be what the run reads.
    if (settings_.filewise_mode > 0 &&
        (!settings_.name_parts.empty() || !settings_.name_search.empty() || settings_.strip_count < 0)) {
        run_inputs_ = collect_run_inputs(system_, input_files_, settings_.left_side_files,
                                         settings_.right_side_files, settings_.descend);
    }
    refuse_fed_side_files(settings_.left_side_files);
    refuse_fed_side_files(settings_.right_side_files);

    // 6. The break handler; a fifth -& value sets its exit code, which
    // later runs keep.
    install_ctrl_break();
    if (settings_.break_code_given) set_break_exit_code(settings_.console.break_code);

    // 7. The -& console actions (straight to the terminal, after what is
    // already written), and with -= the environment chain.
    platform::flush_all_streams();
    if (has_screen_actions(settings_.console)) do_screen_actions(context_.console().terminal(), settings_.console);
    if (settings_.environment_editing) environment_.emplace(environment_chain(system_, context_.environment));

    // 8. The pipeline's prepared forms and the side readers.
    pipeline_.emplace(settings_, exit_code_, *output_, environment_ ? environment_->interpreter_block() : nullptr);
    left_side_.set_up(system_, std::move(settings_.left_side_files), effective_line_width());
    right_side_.set_up(system_, std::move(settings_.right_side_files), effective_line_width());

    // 9. Without input files the one input is standard input; it is not
    // read when -F patterns were given but found nothing.
    if (input_files_.empty()) {
        if (settings_.patterns_given) read_standard_input_ = false;
        input_files_.push_back(make_node("", 'f'));
    }
    colon_cursor_ = settings_.colon_lines.cbegin();

    // 10. The option store is released when this returns.

    // 11. The -B texts and the -c path, the notes, and with -$ the key.
    std::string path;
    if (settings_.path_mode == 1 || settings_.path_mode == 2) {
        path = system_.executable_path();
        if (path.empty() && !words_.empty()) path = words_[0];
        if (settings_.path_mode == 1) {
            const std::optional<Text> dir = existing_dir_part(system_, path);
            path = dir ? std::string(*dir) : std::string();
        }
    }
    output_->write_run_start(path);
    platform::flush_all_streams();
    if (!settings_.sounds.empty()) play_sounds(context_.console().terminal(), context_.console().clock(), settings_.sounds);
    if (settings_.key_requested) {
        key_result_ = static_cast<std::int16_t>(read_key_code(context_.console(), output_->affix(), settings_.key_text,
                                                              settings_.key_modes, settings_.console));
    }
    return true;
}

// A side file that is the run's output (standard output, or standard error
// under -V, as a regular file) would give back the run's own lines: it is
// not used, and the code is 1.
void Run::refuse_fed_side_files(List& names) {
    if (!fed_output_ && !fed_error_) return;
    for (auto it = names.begin(); it != names.end();) {
        const std::optional<platform::FileStatus> st = it->has_text ? system_.status(it->text) : std::nullopt;
        if (st && is_fed_output(*st)) {
            refuse_input(it->text);
            it = names.erase(it);
        } else {
            ++it;
        }
    }
}

// Admission, opening, the name report and the selectors of one named
// input; true when it opened.
bool Run::open_input(List::iterator node, bool regular_only) {
    const std::string_view name = node->text;
    open_error_ = 0;
    if (!admit_input_name(name, settings_.include_masks, settings_.exclude_masks)) return false;
    exit_code_.note_event(Event::name_admitted);
    // A name that was found, not given, is read only when it is a regular
    // file: a FIFO would wait for a writer for ever, a device might never
    // end. A name given by -f is opened whatever it is, unless it is to be
    // rewritten in place, which only a regular file can be.
    const auto mode =
        node->key == kFoundName || regular_only ? platform::OpenMode::read_regular : platform::OpenMode::read;
    int error = 0;
    walk_.leave_to(system_, input_name_);
    opened_ = walk_.open(system_, input_name_, mode, error);
    if (!opened_) open_error_ = error;
    if (opened_) {
        const std::optional<platform::FileStatus> st = opened_->status();
        // The walk can come upon the run's own output file: reading it
        // while it grows might never end, so it is taken as an input that
        // did not open.
        if (st && output_identity_ && st->identity == *output_identity_) {
            opened_.reset();
        } else if (st && is_fed_output(*st)) {
            refuse_input(shown_name_);
            opened_.reset();
        }
    }
    const bool opened = opened_ != nullptr;
    output_->report_name(shown_name_, opened);
    if (opened) {
        input_ = opened_.get();
        exit_code_.note_event(Event::file_opened);
    }
    return opened;
}

// An input that is the regular file the run writes to is not read: the
// run would feed on its own output. It is named, and the code is 1.
void Run::refuse_input(std::string_view name) {
    output_->flush();
    platform::say({"vx: ", name, ": input file is output file\n"});
    io_failure_ = true;
}

// The -N0 test of one input: an input without a stream, or one whose first
// read meets its end, makes the code 2 under selector 1 (or 0). The input
// is closed either way, standard input too. false when the loop over the
// inputs ends here.
bool Run::test_empty_input() {
    const bool standard_input = input_name_.empty();
    if (!standard_input && exit_code_.selects(Event::empty_input)) {
        char byte;
        if (!input_ || input_->read(&byte, 1) <= 0) exit_code_.set(2);
    }
    if (standard_input && input_) context_.standard_input_closed = true;
    input_ = nullptr;
    opened_.reset();
    return settings_.limit_per_input;
}

void Run::process_inputs() {
    while (!input_files_.empty() && !stopped()) {
        // 1. The current input's name; per-input counters start again.
        List::iterator node = input_files_.begin();
        input_name_ = std::string(node->text);
        input_found_ = node->key == kFoundName;
        shown_name_ = input_name_;
        if (settings_.upper_case || settings_.lower_case) {
            if (settings_.letters == Letters::utf8) {
                if (!name_case_) name_case_.emplace(settings_.upper_case);
                std::string buffer;
                change_case(shown_name_, *name_case_, buffer);
            } else {
                case_fold(shown_name_, settings_.upper_case);
            }
        }
        output_->start_input(nullptr);

        // 2. The input stream: standard input for the empty name; a named
        // input is admitted by the masks and opened, or walked into.
        opened_.reset();
        input_ = nullptr;
        if (input_name_.empty()) {
            if (!context_.standard_input_closed) input_ = &platform::standard_input();
            if (input_ && read_standard_input_) {
                const std::optional<platform::FileStatus> st = input_->status();
                if (st && is_fed_output(*st)) {
                    refuse_input("standard input");
                    input_ = nullptr;
                }
            }
        } else {
            // An input to be rewritten in place is known by its output name
            // before it is opened.
            const bool in_place =
                settings_.filewise_mode >= 0 && filewise_prepare(filewise_run(), input_name_, filewise_);
            if (!open_input(node, in_place) && settings_.descend &&
                descend_into(system_, input_files_, node, walk_, settings_.include_masks, settings_.exclude_masks)) {
                input_files_.erase(node);
                continue;
            }
        }

        // 3. Filewise output: the input's lines go to a file of its own;
        // a renamed input, or one whose output did not open, is done with.
        std::optional<std::string_view> output_name;
        if (settings_.filewise_mode >= 0) {
            if (input_name_.empty()) filewise_prepare(filewise_run(), input_name_, filewise_);
            const FilewiseResult r = filewise_begin(filewise_run(), input_place(), opened_, filewise_);
            if (r == FilewiseResult::renamed || r == FilewiseResult::skip) {
                input_ = nullptr;
                input_files_.erase(node);
                continue;
            }
            if (r == FilewiseResult::open) {
                output_->start_input(filewise_.output.get());
                filewise_open_ = true;
                if (!filewise_.temporary) output_name = filewise_.output_name;
            }
        }

        // 4. The -N0 emptiness test. When it ends the loop, an output
        // already opened is still finished: nothing stays open or behind.
        if (settings_.output_limit == 0 && !test_empty_input()) {
            output_->end_input();
            finish_filewise();
            break;
        }

        // 5. The header and the scan line.
        InputView view;
        view.shown_name = shown_name_;
        view.standard_input = input_name_.empty();
        view.no_stream = input_ == nullptr && !view.standard_input;
        view.unread = view.standard_input && !read_standard_input_;
        view.output_name = output_name;
        output_->begin_input(view, colon_cursor_ != settings_.colon_lines.cend());

        // 6. The current node is done with; its name stays in input_name_.
        input_files_.erase(node);

        input_read_failed_ = false;
        input_nul_read_ = false;
        process_input();

        // 8. Close the input unless it is standard input; then its
        // filewise output is checked and put in place.
        input_ = nullptr;
        opened_.reset();
        output_->end_input();
        finish_filewise();
    }
}

// Where the current input lies and how the walk came to it.
InputPlace Run::input_place() const {
    InputPlace place;
    place.name = input_name_;
    place.shown_name = shown_name_;
    place.open_error = open_error_;
    if (input_name_.empty()) return place;
    place.found = input_found_;
    std::string_view rest;
    if (platform::Directory* directory = walk_.directory_of(input_name_, rest)) {
        place.directory = directory;
        place.name_in_directory = rest;
        const std::string_view linked = walk_.link_prefix();
        if (!linked.empty() && input_name_.starts_with(linked)) place.link_prefix = linked;
    }
    return place;
}

void Run::finish_filewise() {
    if (!filewise_open_) return;
    filewise_open_ = false;
    // A failed stream that ended the run cut the input short: what it
    // made of it is not the input's new text. (A failed write to the
    // output itself fails its write check.) The -N limit is a stop the
    // options ask for.
    const bool failed_stream = settings_.affixes_to_error && platform::standard_error().failed();
    InputEnd end;
    end.read_whole = !input_read_failed_ && !failed_stream;
    end.held_nul = input_nul_read_;
    filewise_finish(filewise_run(), shown_name_, filewise_, end);
}

// The line steps of one input: the -: lines under the first input, then
// the lines read from it.
void Run::process_input() {
    const auto colon_end = settings_.colon_lines.cend();
    const bool had_colon_lines = colon_cursor_ != colon_end;
    output_->set_side_texts({}, {});
    while (colon_cursor_ != colon_end && !stopped()) {
        const ListNode& node = *colon_cursor_++;
        if (pipeline_->process_line(node.text, true) == LineStep::end_input) return;
    }
    if (stopped()) return;
    // 7.1 The -: lines are over: the header is written again.
    if (had_colon_lines) output_->end_colon_lines();
    if (settings_.colon_only()) {
        output_->counts().stop_run = true;
        return;
    }
    if (!input_ || !read_standard_input_) return;

    LineReader* reader = &context_.standard_input;
    if (input_ == &platform::standard_input()) hint_before_waiting();
    if (input_ != &platform::standard_input()) {
        if (reader_) reader_->reset(*input_);
        else reader_ = std::make_unique<LineReader>(*input_);
        reader = reader_.get();
    }
    reader->set_width(effective_line_width());
    read_input(*reader);
    close_input(reader);
    input_nul_read_ = reader->nul_read();
}

// Standard input is about to be read from a terminal, where vx waits for
// lines in silence: a plain word that names a file was likely meant as
// one, and a person at the terminal is told so, once. Nothing changes for
// scripts: only when standard error is a terminal too.
void Run::hint_before_waiting() {
    if (hinted_) return;
    hinted_ = true;
    if (!input_->is_terminal() || !platform::standard_error().file().is_terminal()) return;
    for (std::size_t i = option_word_count(words_) + 1; i < words_.size(); ++i) {
        if (names_a_file(system_, words_[i])) platform::say({"vx: ", plain_word_file_hint(words_[i]), "\n"});
    }
}

void Run::read_input(LineReader& reader) {
    // While the reader reads, the pipeline hears before lines move: it may
    // keep a view of a line it has passed.
    struct Watch {
        LineReader& reader;
        ~Watch() { reader.set_watcher(nullptr); }
    } watch{reader};
    reader.set_watcher(&*pipeline_);
    switch (settings_.read_plan.mode) {
        case ReadMode::blocks:
        case ReadMode::byte_map: copy_blocks(reader); break;
        case ReadMode::block_search:
            search_blocks(reader, settings_.grips, settings_.grip_mode == 3,
                          settings_.read_plan.kept_lines_as_read ? Sorting::write_hit_lines : Sorting::pipe_hit_lines);
            break;
        case ReadMode::block_drop:
            search_blocks(reader, settings_.nongrips, settings_.nocase_nongrips, Sorting::write_other_lines);
            break;
        case ReadMode::lines: read_lines(reader); break;
    }
}

// What the reader noticed about the input it has just read to its end: a
// line cut at the width, a read that failed.
void Run::close_input(LineReader* reader) {
    if (reader->take_overflow()) line_overflow = true;
    if (reader->read_error() != 0) report_read_error(reader->read_error());
}

// A read that failed ends the input as its end would; the name and the
// reason are written, and the run goes on with the next input.
void Run::report_read_error(int error) {
    output_->flush();
    platform::say({"vx: read error on ", input_name_.empty() ? std::string_view("standard input") : shown_name_, ": ",
                   platform::error_text(error), "\n"});
    io_failure_ = true;
    input_read_failed_ = true;
}

void Run::read_side_lines() {
    std::string_view left, right;
    if (!left_side_.read_side_line(left, settings_.side_files_restart)) left = {};
    if (!right_side_.read_side_line(right, settings_.side_files_restart)) right = {};
    output_->set_side_texts(left, right);
}

void Run::read_lines(LineReader& reader) {
    const bool sides = left_side_.has_files() || right_side_.has_files();
    std::string_view line;
    while (!stopped() && reader.next(line)) {
        if (sides) read_side_lines();
        if (pipeline_->process_line(line, false) == LineStep::end_input) return;
    }
}

// The block paths' search: one string by the substring search, several
// in one pass by the multi-string search, which the read plan has found
// able to serve them; when they ignore the case of UTF-8 letters that are
// not all ASCII ones of ASCII cases, by the searches that compare letters.
void Run::search_blocks(LineReader& reader, const List& strings, bool fold, Sorting sorting) {
    const bool letters = fold && settings_.letters == Letters::utf8;
    if (strings.size() == 1) {
        if (letters) read_lines_sorted(reader, FoldedSearch(strings.front().text), sorting);
        else read_lines_sorted(reader, SubstringSearch(strings.front().text, fold), sorting);
        return;
    }
    if (!multi_search_ && !folded_multi_search_) {
        std::vector<std::string_view> views;
        views.reserve(strings.size());
        for (const ListNode& n : strings) views.emplace_back(n.text);
        if (letters && !FoldedMultiSearch::folds_as_bytes(views)) folded_multi_search_.emplace(views);
        else multi_search_.emplace(views, fold);
    }
    if (folded_multi_search_) read_lines_sorted(reader, *folded_multi_search_, sorting);
    else read_lines_sorted(reader, *multi_search_, sorting);
}

// How each search finds its first hit in what is left of one block.
auto block_finder(const SubstringSearch& search, std::string_view) {
    return [&search](const char* text, std::size_t text_len) { return search.find_in_block(text, text_len); };
}

auto block_finder(const MultiSearch& search, std::string_view) {
    return [&search](const char* text, std::size_t text_len) { return search.find(text, text_len); };
}

// The searches that compare UTF-8 letters search a block of ASCII bytes
// alone as bytes; which kind a block is, is seen once.
auto block_finder(const FoldedSearch& search, std::string_view block) {
    const bool ascii = is_ascii(block);
    return [&search, ascii](const char* text, std::size_t text_len) {
        return ascii ? search.find_ascii_in_block(text, text_len) : search.find_letters(text, text_len).at;
    };
}

auto block_finder(const FoldedMultiSearch& search, std::string_view block) {
    const bool ascii = is_ascii(block);
    return [&search, ascii](const char* text, std::size_t text_len) {
        return ascii ? search.find_ascii(text, text_len) : search.find_letters(text, text_len);
    };
}

// Searches whole blocks for the strings and maps each hit to the line that
// holds it. Under a grip that leaves no trace of the lines it drops, the
// lines without a hit are passed over unseen and those with one are
// written as read (nothing else looks at them) or go through the pipeline;
// under non-grip strings alone it is the other way round. Lines written as
// read go out in runs of neighbouring lines, one write each. A line with a
// hit that is longer than the width (its pieces are lines of their own) or
// runs past the buffered bytes goes through the pipeline, and so does a
// line that fills the buffer without a line feed.
template <class Search>
void Run::read_lines_sorted(LineReader& reader, const Search& search, Sorting sorting) {
    platform::Stream& out = output_->output();
    const std::size_t width = reader.width();
    const bool keep_hits = sorting != Sorting::write_other_lines;
    std::string_view line;
    while (!stopped()) {
        const std::string_view block = reader.peek();
        if (block.empty()) return;
        const auto find = block_finder(search, block);
        const char* const begin = block.data();
        const char* const end = begin + block.size();
        const char* pos = begin;       // the first line not yet sorted
        const char* done = begin;      // the reader's position
        const char* kept = begin;      // the kept lines not yet written: kept to kept_end
        const char* kept_end = begin;  // (without keep_hits, kept to where sorting stopped)
        bool piecewise = false;        // the line at pos goes through the pipeline
        while (pos < end) {
            const char* hit = find(pos, static_cast<std::size_t>(end - pos));
            if (!hit) break;
            const char* feed = static_cast<const char*>(memrchr(pos, '\n', static_cast<std::size_t>(hit - pos)));
            const char* start = feed ? feed + 1 : pos;
            const char* stop = static_cast<const char*>(std::memchr(hit, '\n', static_cast<std::size_t>(end - hit)));
            if (!stop || static_cast<std::size_t>(stop + 1 - start) > width) {
                pos = start;
                piecewise = true;
                break;
            }
            if (sorting == Sorting::pipe_hit_lines) {
                // The lines before it are dropped; the line itself is
                // passed over in the reader too and goes to the pipeline
                // from the reader's buffer, which stays until the next read.
                output_->counts().line_taken = true;
                reader.skip(static_cast<std::size_t>(stop + 1 - done));
                done = stop + 1;
                const std::string_view hit_line(start, static_cast<std::size_t>(stop + 1 - start));
                if (pipeline_->process_line(hit_line, false) == LineStep::end_input || stopped()) return;
            } else if (keep_hits) {
                if (start != kept_end) {
                    out.write(kept, static_cast<std::size_t>(kept_end - kept));
                    kept = start;
                }
                kept_end = stop + 1;
            } else {
                out.write(kept, static_cast<std::size_t>(start - kept));
                kept = stop + 1;
            }
            pos = stop + 1;
        }
        // The lines up to the last line feed are sorted; a partial line
        // after it waits for the next block.
        const char* sorted = pos;
        if (!piecewise && pos < end) {
            const char* last = static_cast<const char*>(memrchr(pos, '\n', static_cast<std::size_t>(end - pos)));
            if (last) sorted = last + 1;
        }
        if (!keep_hits) kept_end = sorted;
        out.write(kept, static_cast<std::size_t>(kept_end - kept));
        if (sorted != done) {
            output_->counts().line_taken = true;
            reader.skip(static_cast<std::size_t>(sorted - done));
        }
        if (piecewise || sorted == begin) {
            if (!reader.next(line)) return;
            if (pipeline_->process_line(line, false) == LineStep::end_input) return;
        }
    }
}

// A run with no stage switched on moves blocks, not lines; one whose only
// stages change bytes one for one (-t0, -t1, -t2, single-byte
// replacements) maps each block first. The reader's buffer is ours to change.
void Run::copy_blocks(LineReader& reader) {
    platform::Stream& out = output_->output();
    std::span<char> span;
    if (settings_.read_plan.mode == ReadMode::blocks) {
        while (!out.failed() && reader.next_span(span)) out.write(span.data(), span.size());
        return;
    }
    const ByteMap map = byte_map_of(settings_, true);
    if (settings_.read_plan.case_by_letters) {
        map_letter_blocks(reader, map);
        return;
    }
    while (!out.failed() && reader.next_span(span)) {
        map.apply(span.data(), span.size());
        out.write(span.data(), span.size());
    }
}

// The byte map changes the ASCII bytes, and the UTF-8 letters of the
// others are put in their case after it.
void Run::map_letter_blocks(LineReader& reader, const ByteMap& map) {
    platform::Stream& out = output_->output();
    LetterCaseBlocks letters(settings_.upper_case, reader.width());
    const LetterCaseBlocks::Write write = [&out](std::string_view bytes) { out.write(bytes); };
    std::span<char> span;
    while (!out.failed() && reader.next_span(span)) {
        map.apply(span.data(), span.size());
        letters.change(span, write);
    }
    letters.finish(write);
}

// A stream that failed to write is named once, with the reason; a closed
// pipe ends quietly, as the standard tools do. Either way the code is 1.
// Standard error counts when it took the affixes (-V): it cannot carry its
// own message, but the code says so.
void Run::report_write_failures() {
    if (settings_.affixes_to_error && platform::standard_error().failed()) io_failure_ = true;
    platform::Stream* streams[] = {settings_.output_file.get(), &platform::standard_output()};
    for (platform::Stream* s : streams) {
        if (!s || !s->failed()) continue;
        io_failure_ = true;
        if (!s->take_failure_report() || s->error() == EPIPE) continue;
        platform::say({"vx: write error on ", s->name(), ": ", platform::error_text(s->error()), "\n"});
    }
}

void Run::finish() {
    const RunCounts& counts = output_->counts();

    // 1. The -E texts.
    output_->write_run_end();

    // 2. Selector 1: no line passed the input range test.
    exit_code_.end_empty_input(counts.line_taken, settings_.output_limit);

    // 3. The width warning, unless -X1 or -X0.
    if (left_side_.take_overflow() || right_side_.take_overflow()) line_overflow = true;
    if (line_overflow && !settings_.quiet_end) {
        output_->flush();
        platform::Stream& err = platform::standard_error();
        err.write("\nWARNING: Line width over capacity (");
        err.write_number(max_line_width);
        err.write(").\n");
    }

    // 4. With name-report mode 5 the console line is cleared.
    if (settings_.name_report_mode == 5) platform::clear_to_end_of_line(platform::standard_error());

    // 5. The run's output is flushed and the -^ output file closed; a
    // stream that failed is named.
    output_->flush();
    report_write_failures();

    // 6. Selector 20: the code is a line count.
    exit_code_.end_line_count(output_->counted_number(OutputStage::NumberFor::run_end));

    // 7. Everything the run allocated is released; what the last rules
    // need is kept first.
    const bool quiet_end = settings_.quiet_end;
    const bool key_requested = settings_.key_requested;
    const bool memory_report = settings_.memory_report;
    const bool forced_exit_given = settings_.forced_exit_given;
    const std::int16_t forced_exit = settings_.forced_exit;
    const bool environment_failure = pipeline_->environment_failed();
    const std::string environment_message(environment_ ? environment_failure_message(*environment_) : "");
    const std::string environment_store_message(environment_ ? environment_store_failure(*environment_) : "");
    pipeline_.reset();
    multi_search_.reset();
    folded_multi_search_.reset();
    output_.reset();
    settings_ = RunSettings{};
    input_files_.clear();
    opened_.reset();
    left_side_.release();
    right_side_.release();
    walk_.clear();
    run_inputs_.reset();
    environment_.reset();
    // The names of the last filewise output (only its failure counts now).
    Text().swap(filewise_.output_name);
    Text().swap(filewise_.target);

    // 8. The environment-space message and selector 17; a failed read or
    // write; then -$, the memory report and -.
    // A block that could not be read or stored is named whatever -X says,
    // and the code is 1 unless -x17, -$ or -. decides it.
    if (!environment_store_message.empty()) {
        platform::standard_error().write(environment_store_message);
        exit_code_.set(1);
    }
    if (environment_failure) {
        if (!quiet_end) platform::standard_error().write(environment_message);
        exit_code_.end_environment_failure();
    }
    if (io_failure_ || filewise_.failed) exit_code_.set(1);
    if (key_requested) exit_code_.end_key(key_result_);
    if (memory_report) {
        platform::standard_output().flush();
        write_memory_report(static_cast<std::int16_t>(alloc_level - level_at_start_));
    }
    if (forced_exit_given) exit_code_.end_forced(forced_exit);
}

}  // namespace

std::int16_t execute_run(RunContext& context, const Words& words) {
    Run run(context, words);
    return run.execute();
}

}  // namespace vx
