// Filewise output: one output file per input, named after it; an input
// rewritten in place through a temporary file and copied back after the
// user agrees; missing directories made; inputs renamed (mode 0).
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "options/list.h"
#include "options/memory.h"
#include "platform/stream.h"
#include "platform/system.h"

namespace vx {

// What filewise output asks of the console, which lives in a layer above
// files/: the engine hands in an implementation.
class FilewiseConsole {
public:
    virtual ~FilewiseConsole() = default;

    // Reads the answer to a question already written to standard error:
    // writes "<yes>" or "<no>" there, then "\n" when newline is set; 1 for
    // yes, 0 for no, -1 when the key was Ctrl-C.
    virtual int ask_yes_no(bool newline) = 0;

    // Holds the break signals (Ctrl-C, SIGTERM, ...) back until the
    // matching release; one that comes meanwhile acts at the release.
    virtual void hold_break_signals() = 0;
    virtual void release_break_signals() = 0;
};

// Holds the break signals for as long as it lives, released on every way out.
class BreakHold {
public:
    explicit BreakHold(FilewiseConsole& console) : console_(console) { console_.hold_break_signals(); }
    ~BreakHold() { console_.release_break_signals(); }
    BreakHold(const BreakHold&) = delete;
    BreakHold& operator=(const BreakHold&) = delete;

private:
    FilewiseConsole& console_;
};

// The run's settings for filewise output.
struct FilewiseSettings {
    // 0 rename; 1 write, asking before an overwrite and before an update;
    // 2 as 1 and make missing directories after asking; 3 as 1 and 4 as 2
    // without asking (only with -X13); above 4 as 3.
    std::int16_t mode = -1;
    std::int16_t strip_count = 0;           // -n: the first n directories of the input name go
    const List* name_search = nullptr;      // -[
    const List* name_replace = nullptr;     // -]
    const List* name_parts = nullptr;       // -}
    bool append = false;                    // -+1: outputs are appended to, without a question
    bool quiet_rename = false;              // -X12: no "ren" lines
    bool renames_to_standard_output = false;  // the name-report stream is standard output
};

// The filewise output of a run: the system, the console and the settings.
struct FilewiseRun {
    platform::System& system;
    FilewiseConsole& console;
    const FilewiseSettings& settings;
};

enum class FilewiseResult {
    renamed,  // mode 0: the input was closed (and renamed); no lines are read from it
    skip,     // no output could be opened: a message was written, the input closed
    open,     // the input's lines go to the state's output stream
    none,     // standard input, or an input that did not open: the run's output is used
};

// The filewise state of one input, from filewise_begin to filewise_finish.
struct FilewiseState {
    Text output_name;  // absolute
    Text target;       // the output name itself, or the temporary file
    bool temporary = false;
    std::unique_ptr<platform::Stream> output;
    // Some filewise output of the run failed ("Fail to write", ": but write
    // failed", "Incomplete", "Fail to update", "Fail to rename"): the run
    // ends with exit code 1. Kept from input to input.
    bool failed = false;
};

// Renames the input to the last component of the output name, in the
// input's own directory, never over an existing file. Nothing is done when
// both name one file. Unless quiet, "ren INPUT NEW" goes to standard output
// (to_standard_output) or standard error; a rename that fails writes
// "Fail to rename INPUT to NEW: reason" to standard error, quiet or not.
// false when it failed.
bool rename_input_file(platform::System& system, std::string_view input_name, std::string_view output_name,
                       bool quiet, bool to_standard_output);

// Before an input's first line. input_name is the name it was opened by
// (empty for standard input), shown_name the one messages show; input is
// the open file, null when it did not open or is standard input. On
// RENAMED and SKIP the input is closed (input is reset). A Ctrl-C answer to
// a question ends the process with exit code 1.
FilewiseResult filewise_begin(const FilewiseRun& run, std::string_view input_name, std::string_view shown_name,
                              std::unique_ptr<platform::File>& input, FilewiseState& state);

// After the input's last line (the input closed), when filewise_begin
// answered OPEN: checks and closes the output, then, when it went to a
// temporary file, copies it over the input after asking (modes 1 and 2).
// The state's output is gone afterwards. A Ctrl-C answer ends the process
// with exit code 1, after the temporary file is deleted. An input that was
// not read to its end (a read failed) gives an output that is incomplete as
// surely as a failed write does: the input is then not updated from it.
void filewise_finish(const FilewiseRun& run, std::string_view shown_name, FilewiseState& state,
                     bool input_read_whole = true);

}  // namespace vx
