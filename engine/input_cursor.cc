// The input cursor: the names of a run's inputs in order, their admission
// and opening, the walk into directories, and the refusal of an input that
// is the run's own output.
#include "engine/input_cursor.h"

#include "base/bytes.h"
#include "engine/run.h"
#include "platform/stream.h"

namespace vx {

namespace {

// An input that is the regular file the run writes to is not read: the
// run would feed on its own output. It is named, and the code is 1.
void refuse_input(std::string_view name, const OpeningReports& reports) {
    reports.output.flush();
    platform::Stream& err = reports.error;
    err.write("vx: ");
    err.write(name);
    err.write(": input file is output file\n");
    reports.io_failure = true;
}

}  // namespace

InputPlace NextInput::place() const {
    InputPlace p;
    p.name = name;
    p.shown_name = shown_name();
    p.open_error = open_error;
    if (standard_input()) return p;
    p.found = found;
    p.directory = directory;
    if (directory) p.name_in_directory = std::string_view(name).substr(name_in_directory_at);
    p.link_prefix = std::string_view(name).substr(0, link_prefix_size);
    return p;
}

InputCursor::InputCursor(RunContext& context, const RunSettings& settings, List inputs,
                         const platform::Stream* output_file, const OutputSink& sink, ExitCode& exit_code,
                         OutputStage& output, bool& io_failure)
    : context_(context),
      system_(context.system),
      settings_(settings),
      sink_(sink),
      exit_code_(exit_code),
      output_(output),
      io_failure_(io_failure),
      inputs_(std::move(inputs)) {
    if (const std::optional<platform::FileStatus> st = sink.output->file().status()) {
        if (output_file) own_.output_file = st->identity;
        // Filewise output sends an input's lines to a file of its own.
        if (st->kind == platform::FileKind::regular && !settings.filewise) own_.fed_output = st->identity;
    }
    // With -V standard error takes text for every line: reading it would
    // feed the run its own output just as well.
    if (settings.output.affixes_to_error) {
        const std::optional<platform::FileStatus> st = sink.error->file().status();
        if (st && st->kind == platform::FileKind::regular) own_.fed_error = st->identity;
    }
    // Without input files the one input is standard input; it is not read
    // when -F patterns were given but found nothing.
    if (inputs_.empty()) {
        if (settings.patterns_given) read_standard_input_ = false;
        inputs_.push_back(make_node("", 'f'));
    }
}

// A side file that is the run's output (standard output, or standard error
// under -V, as a regular file) would give back the run's own lines: it is
// not used, and the code is 1.
void InputCursor::refuse_fed_side_files(List& names) {
    if (!own_.fed_output && !own_.fed_error) return;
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

bool InputCursor::next(NextInput& input, const FilewiseRun* filewise, FilewiseState* state) {
    while (!inputs_.empty()) {
        const List::iterator node = inputs_.begin();
        const std::string_view name = node->text;
        input.found = node->key == kFoundName;
        input.case_shown = settings_.rewriting.upper_case || settings_.rewriting.lower_case;
        if (input.case_shown) {
            input.changed_name.assign(name.data(), name.size());
            if (settings_.rewriting.letters == Letters::utf8) {
                if (!name_case_) name_case_.emplace(settings_.rewriting.upper_case);
                change_case(input.changed_name, *name_case_, name_case_room_);
            } else {
                case_fold(input.changed_name, settings_.rewriting.upper_case);
            }
        }
        const std::string_view shown_name = input.case_shown ? std::string_view(input.changed_name) : name;

        if (name.empty()) {
            // Standard input, unless an earlier run's -N0 test closed it.
            if (!context_.standard_input_closed) input.stream = &platform::standard_input();
            if (input.stream && read_standard_input_) {
                const std::optional<platform::FileStatus> st = input.stream->status();
                if (st && is_fed_output(*st)) {
                    refuse_input("standard input");
                    input.stream = nullptr;
                }
            }
            input.unread = !read_standard_input_;
            if (filewise) filewise_prepare(*filewise, name, *state);
        } else {
            // An input to be rewritten in place is known by its output name
            // before it is opened.
            const bool in_place = filewise && filewise_prepare(*filewise, name, *state);
            if (!open(*node, shown_name, in_place, input) && settings_.descend &&
                descend_into(system_, inputs_, node, walk_, settings_.include_masks, settings_.exclude_masks, ahead_)) {
                inputs_.erase(node);
                continue;
            }
            if (filewise) note_place(name, input);
        }
        // The node goes: its name becomes the input's.
        input.name = std::move(node->text);
        inputs_.erase(node);
        return true;
    }
    return false;
}

// Admission, opening, the name report and the selectors of one named
// input; true when it opened, or when its opening is left to its work (a
// regular file the walk listed is no directory to walk into).
bool InputCursor::open(const ListNode& node, std::string_view shown_name, bool regular_only, NextInput& input) {
    const std::string_view name = node.text;
    if (!admit_input_name(name, settings_.include_masks, settings_.exclude_masks, admit_room_)) return false;
    exit_code_.note_event(Event::name_admitted);
    // A name that was found, not given, is read only when it is a regular
    // file: a FIFO would wait for a writer for ever, a device might never
    // end. A name given by -f is opened whatever it is, unless it is to be
    // rewritten in place, which only a regular file can be.
    const bool listed_regular =
        node.key == kFoundName && node.entry_kind == static_cast<std::uint8_t>(platform::EntryKind::regular);
    const auto mode = listed_regular                       ? platform::OpenMode::read_listed
                      : node.key == kFoundName || regular_only ? platform::OpenMode::read_regular
                                                               : platform::OpenMode::read;
    walk_.leave_to(system_, name);
    if (open_later_ && listed_regular) {
        std::string_view rest = name;
        input.open_from = walk_.shared_directory_of(name, rest);
        input.open_name_at = name.size() - rest.size();
        input.open_later = true;
        return true;
    }
    if (before_irregular_open_ && mode == platform::OpenMode::read) {
        // Looked at without waiting first: only a name that is no regular
        // file waits for its turn.
        input.file = walk_.open(system_, name, platform::OpenMode::read_regular, input.open_error);
        if (!input.file && input.open_error == ENXIO) {
            before_irregular_open_();
            input.file = walk_.open(system_, name, mode, input.open_error);
        }
    } else {
        input.file = walk_.open(system_, name, mode, input.open_error);
    }
    return take_opened_input(input, shown_name, own_, {output_, exit_code_, *sink_.error, io_failure_});
}

bool take_opened_input(NextInput& input, std::string_view shown_name, const OwnOutputs& own,
                       const OpeningReports& reports) {
    if (input.file) {
        input.open_error = 0;
        const std::optional<platform::FileIdentity> id = input.file->identity();
        // The walk can come upon the run's own output file: reading it
        // while it grows might never end, so it is taken as an input that
        // did not open.
        if (id && own.output_file && *id == *own.output_file) {
            input.file.reset();
        } else if (id && own.feeds(*id)) {
            refuse_input(shown_name, reports);
            input.file.reset();
        }
    }
    const bool opened = input.file != nullptr;
    reports.output.report_name(shown_name, opened);
    if (opened) {
        input.stream = input.file.get();
        reports.exit_code.note_event(Event::file_opened);
    }
    return opened;
}

bool open_input_later(platform::System& system, NextInput& input, const OwnOutputs& own,
                      const OpeningReports& reports) {
    input.open_later = false;
    const std::string_view rest = std::string_view(input.name).substr(input.open_name_at);
    // Only a name the walk listed as a regular file is opened later.
    input.file = input.open_from ? system.open_in(input.open_from.get(), rest, platform::OpenMode::read_listed,
                                                  input.open_error)
                                 : system.open(input.name, platform::OpenMode::read_listed, input.open_error);
    input.open_from.reset();
    return take_opened_input(input, input.shown_name(), own, reports);
}

// Where the input lies and how the walk came to it.
void InputCursor::note_place(std::string_view name, NextInput& input) const {
    std::string_view rest;
    if (platform::Directory* directory = walk_.directory_of(name, rest)) {
        input.directory = directory;
        input.name_in_directory_at = name.size() - rest.size();
        const std::string_view linked = walk_.link_prefix();
        if (!linked.empty() && name.starts_with(linked)) input.link_prefix_size = linked.size();
    }
}

void InputCursor::refuse_input(std::string_view name) {
    vx::refuse_input(name, {output_, exit_code_, *sink_.error, io_failure_});
}

}  // namespace vx
