// The input cursor of a run: its inputs in order, each admitted by the
// masks and opened, the -+0 walk into those that are directories, and the
// files that no input may be (the run's own output).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/list.h"
#include "engine/output_stage.h"
#include "engine/settings.h"
#include "files/filewise.h"
#include "files/wildcard.h"
#include "platform/system.h"
#include "text/utf8_lines.h"

namespace vx {

struct RunContext;

// One input as the cursor came to it, opened or not, with where it lies.
struct NextInput {
    Text name;           // as opened; empty for standard input (taken from the input list)
    Text changed_name;   // the name as -t1/-t2 show it, when one of them is given
    bool found = false;  // found by -F or the walk, not named by -f
    // The standard-input entry of a run whose -F patterns found nothing:
    // it serves only the -: lines and is not read.
    bool unread = false;
    std::unique_ptr<platform::File> file;  // the input when it is a file that opened
    platform::File* stream = nullptr;      // the input: that file, standard input, or none
    int open_error = 0;                    // why it did not open
    // With filewise output, the walk's open directory the name lies in,
    // valid while the walk stays there (until the cursor moves on); none:
    // the current directory. The name from this offset on is the name in it.
    platform::Directory* directory = nullptr;
    std::size_t name_in_directory_at = 0;
    // The walk came to it through a linked directory: the name's first
    // bytes up to and including that directory's "/"; 0 when it did not.
    std::size_t link_prefix_size = 0;
    bool case_shown = false;  // -t1 or -t2: changed_name is how it is shown
    // A regular file the walk listed, which the input's work opens itself
    // (on a worker): from this directory, shared with the walk (none: by
    // its name), the name from this offset on. Until then the input has no
    // file and no open error.
    bool open_later = false;
    std::shared_ptr<platform::Directory> open_from;
    std::size_t open_name_at = 0;

    bool standard_input() const { return name.empty(); }
    // As headers and messages show it.
    std::string_view shown_name() const { return case_shown ? changed_name : name; }

    // Where it lies, for filewise output; the views are into this input.
    InputPlace place() const;
};

// The files the run writes, which no input may be.
struct OwnOutputs {
    std::optional<platform::FileIdentity> output_file;  // the -^ file: the walk came upon it
    // The run's output, and standard error when it takes the affixes (-V),
    // when each is a regular file: reading them would feed the run its own
    // output.
    std::optional<platform::FileIdentity> fed_output;
    std::optional<platform::FileIdentity> fed_error;

    bool feeds(const platform::FileIdentity& id) const {
        return (fed_output && id == *fed_output) || (fed_error && id == *fed_error);
    }
    bool feeds(const platform::FileStatus& st) const { return feeds(st.identity); }
};

// Where what an input's opening brings goes: the -X7 report to the output
// stage, the event to the exit code, a refusal to the error stream with
// the failure noted.
struct OpeningReports {
    OutputStage& output;
    ExitCode& exit_code;
    platform::Stream& error;
    bool& io_failure;
};

// What becomes of an input once its file is opened or failed to open
// (input.file, input.open_error): a file the run writes is dropped (the -^
// file as a file that did not open; one that would feed the run its own
// output with the message "input file is output file" and the failure);
// the name is reported under -X7/-X8 and the opened input's event noted.
// true when it opened.
bool take_opened_input(NextInput& input, std::string_view shown_name, const OwnOutputs& own,
                       const OpeningReports& reports);

// Opens an input whose opening was left to its work (NextInput::open_later),
// then takes it as take_opened_input does.
bool open_input_later(platform::System& system, NextInput& input, const OwnOutputs& own,
                      const OpeningReports& reports);

class InputCursor {
public:
    // inputs: the run's input list, built at its set-up (the -f names, then
    // the -F matches); without any, standard input. output_file: the -^
    // stream, null when the run writes to standard output. Events go to
    // the exit code, the -X7 reports and the flush before a message to the
    // output stage, refusals to the sink's standard error, and a refusal
    // makes the run's code 1 (io_failure).
    InputCursor(RunContext& context, const RunSettings& settings, List inputs, const platform::Stream* output_file,
                const OutputSink& sink, ExitCode& exit_code, OutputStage& output, bool& io_failure);

    // Whether the file is one the run writes to (the -^ file, or standard
    // output, or standard error under -V, when a regular file): reading it
    // would feed the run its own output.
    bool is_fed_output(const platform::FileStatus& st) const { return own_.feeds(st); }

    // The files no input may be.
    const OwnOutputs& own_outputs() const { return own_; }

    // Reports and refusals go to this sink from now on (the next input's
    // work on a worker has a sink of its own).
    void set_sink(const OutputSink& sink) { sink_ = sink; }

    // Regular files that the walk listed are opened by their input's work
    // (NextInput::open_later), not here: for a run whose inputs are read on
    // several threads without filewise output.
    void leave_opening_to_inputs(bool leave) { open_later_ = leave; }

    // Called before a name given by -f that is no regular file (a FIFO, a
    // device) is opened, so that a run whose inputs are read on several
    // threads lets the inputs before it finish first: such an input is
    // opened and read only in its turn. None: opened at once.
    void before_irregular_open(std::function<void()> wait) { before_irregular_open_ = std::move(wait); }

    // The walk takes the listings of the directories it comes to from
    // there when they were listed ahead (none: it lists each itself).
    void list_ahead(ListingAhead* ahead) { ahead_ = ahead; }

    // The side files that are the run's output are named, refused and
    // taken out of the list.
    void refuse_fed_side_files(List& names);

    // The next input into input: admitted and opened, or not; a name that
    // does not open is walked into under -+0 and its entries come next.
    // With filewise output (filewise not null) its output name is made in
    // state before it is opened, so that an input rewritten in place is
    // opened as only a regular file can be. false when no input is left.
    bool next(NextInput& input, const FilewiseRun* filewise, FilewiseState* state);

    // The walk's directories are let go (the end of the run).
    void clear() {
        inputs_.clear();
        walk_.clear();
    }

private:
    bool open(const ListNode& node, std::string_view shown_name, bool regular_only, NextInput& input);
    void refuse_input(std::string_view name);
    void note_place(std::string_view name, NextInput& input) const;

    RunContext& context_;
    platform::System& system_;
    const RunSettings& settings_;
    OutputSink sink_;
    ExitCode& exit_code_;
    OutputStage& output_;
    bool& io_failure_;
    List inputs_;  // the inputs still to come, the next one first; "" is standard input
    // No input file was given although -F patterns were: standard input
    // serves only the -: lines.
    bool read_standard_input_ = true;
    WalkPath walk_;  // the directories -+0 is inside
    OwnOutputs own_;
    bool open_later_ = false;  // leave_opening_to_inputs
    ListingAhead* ahead_ = nullptr;
    std::function<void()> before_irregular_open_;
    // -t1/-t2 on the shown names by UTF-8 letters, made at the first name,
    // with its working room.
    std::optional<CaseMapper> name_case_;
    std::string name_case_room_;
    std::string admit_room_;  // the upper-cased copy of each name admitted
};

}  // namespace vx
