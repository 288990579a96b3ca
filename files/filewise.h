// Filewise output: one output file per input, named after it; an input
// rewritten in place through a temporary file and copied back after the
// user agrees; missing directories made; inputs renamed (mode 0).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/list.h"
#include "base/memory.h"
#include "files/spare_temporaries.h"
#include "files/temporary_directories.h"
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

// The order of a run whose inputs are rewritten on several threads at
// once, which filewise output keeps where an input's work meets another's:
// the lock of an input, and the copy back.
class FilewiseOrder {
public:
    virtual ~FilewiseOrder() = default;

    // The lock of the input about to be rewritten is held elsewhere: waits
    // until the run holds no lock of another input, so that this one is
    // then waited for with no other held (two runs over the same files in
    // different orders never wait for each other in a circle).
    virtual void wait_alone() = 0;

    // Before the copy back: waits until every earlier input of the run has
    // done all that could end the run. false when one of them ended it:
    // this input is then left as it is, as a run that ended there leaves it.
    virtual bool wait_for_copy_back() = 0;

    // What is left of the input's work from here waits for the disk (its
    // syncs) and for its turn: the thread doing it gives its place among
    // the run's workers to another input, so that the waits of many inputs
    // overlap however few the processors. Called once at most, from the
    // thread doing the input's work.
    virtual void waits_for_disk() {}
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

// The settings of filewise output, as a run takes them from -{ and the
// letters that shape its output names.
struct FilewiseSettings {
    // -{, the largest value: 0 rename; 1 write, asking before an overwrite
    // and before an update; 2 as 1 and make missing directories after
    // asking; 3 as 1 and 4 as 2 without asking (only with -X13: without it
    // 3 and above become 2 when even, 1 when odd); above 4 as 3.
    std::int16_t mode = 1;
    std::int16_t strip_count = 0;  // -{, the smallest value: directories of the input name that go
    List name_search;              // -[  texts replaced in input names; upper-cased, they
                                   //     match the name without regard to case
    List name_replace;             // -]  their replacements, as written
    List name_parts;               // -}  texts joined into output names, as written
    bool append = false;           // -+1 outputs are appended to, without a question
    bool quiet_rename = false;     // -X12 no "ren" lines
};

// What a run reads besides the input at hand, which no filewise output
// other than an in-place rewrite may be: its -f and -F inputs and its side
// files, by identity, and the roots of its walk (-+0), by where they
// really are, since an output under one could be read later as an input
// or overwrite one not read yet.
struct RunInputs {
    std::vector<platform::FileIdentity> files;
    std::vector<std::string> walk_roots;  // links resolved, each ending in "/"

    // Whether the output name reaches one of the files or lies under a root.
    bool hold(platform::System& system, std::string_view output_name) const;
};

// The run inputs of the named inputs and side files; walk says whether
// the run descends (-+0), so that its directory inputs are roots.
RunInputs collect_run_inputs(platform::System& system, const List& inputs, const List& left_sides,
                             const List& right_sides, bool walk);

// The filewise output of a run: the system, the console, the settings and,
// when a run's outputs may be other files than its inputs, what they may
// not be.
struct FilewiseRun {
    platform::System& system;
    FilewiseConsole& console;
    const FilewiseSettings& settings;
    const RunInputs* inputs = nullptr;
    // TMPDIR, where temporary files are made when it is usable (else
    // /tmp); empty when unset.
    std::string_view temp_dir;
    // The "ren" lines go to standard output: the name reports go there.
    bool renames_to_standard_output = false;
    // Where the messages and questions go (standard error when null) and
    // the "ren" lines when they go to standard output (standard output
    // when null); an input's work on another thread has streams of its own.
    platform::Stream* messages = nullptr;
    platform::Stream* renames = nullptr;
    // The order the run keeps when its inputs are rewritten on several
    // threads; none for a run that takes them one after another.
    FilewiseOrder* order = nullptr;
    // Temporary files kept from inputs done for the next ones; none: each
    // input's is made and removed.
    SpareTemporaries* spares = nullptr;
    // Directories of the run's own for temporary files, and the number of
    // the one this input's goes to; none: TMPDIR or /tmp itself.
    TemporaryDirectories* temp_directories = nullptr;
    std::size_t temp_directory_number = 0;
};

enum class FilewiseResult {
    renamed,  // mode 0: the input was closed (and renamed); no lines are read from it
    skip,     // no output could be opened, or none may be: a message was written, the input closed
    open,     // the input's lines go to the state's output stream
    none,     // standard input, or an input that did not open: the run's output is used
};

// Where an input was opened and how it was reached, for writing it back.
struct InputPlace {
    std::string_view name;        // as opened from the current directory; empty for standard input
    std::string_view shown_name;  // as messages show it (-t1/-t2)
    // The open directory it was opened relative to, and its name there;
    // none: the current directory and name.
    platform::Directory* directory = nullptr;
    std::string_view name_in_directory;
    // Found by -F or the walk, not named by -f: a link is not written
    // through (a link named by -f is the user's choice).
    bool found = false;
    // The walk came down to it through a linked directory: the name up to
    // and including the outermost one ("tree/ext/"); empty when it did not.
    std::string_view link_prefix;
    // Why it did not open, when it did not.
    int open_error = 0;
};

// The filewise state of one input, from filewise_prepare to
// filewise_finish. An input rewritten in place owns here everything its
// rewrite needs: the input itself (open and locked from before its first
// read to the end of its copy back), what it was when it was locked, the
// directory it lies in and its temporary file.
struct FilewiseState {
    Text output_name;  // absolute
    Text target;       // the output name itself, or the temporary file
    Text temp_directory;  // where the temporary file was made
    bool temporary = false;
    SpareRename temp_rename;  // the temporary file was a spare of the run, renamed and written over
    bool in_place_by_name = false;  // the output name is the input's, by name (filewise_prepare)
    int temp_slot = -1;  // where the temporary file is named as pending (add_pending_temp_file)
    std::unique_ptr<platform::File> target_file;
    std::unique_ptr<platform::Stream> output;  // writes to target_file
    std::unique_ptr<platform::File> input;      // an input rewritten in place, locked
    platform::FileStatus reference;             // the input when it was locked
    std::unique_ptr<platform::Directory> directory;  // where the input lies; none: named from the current one
    Text name_in_directory;
    bool follow_link = true;  // the name may lead to the input through a link (an -f name)
    // Some filewise output of the run failed ("Fail to write", ": but write
    // failed", "Incomplete", "Fail to update", "Fail to rename", a refused
    // input): the run ends with exit code 1. Kept from input to input.
    bool failed = false;
};

// Renames the input to the last component of the output name, in the
// input's own directory, never over an existing file. Nothing is done when
// both name one file. Unless quiet (-X12), "ren INPUT NEW" goes to
// standard output (renames_to_standard_output) or standard error; a rename
// that fails writes "Fail to rename INPUT to NEW: reason" to standard
// error, quiet or not. false when it failed.
bool rename_input_file(const FilewiseRun& run, std::string_view input_name, std::string_view output_name);

// Before an input is opened: its output name, and whether that names the
// input itself, so that the engine opens such an input without waiting
// and only when it is a regular file (OpenMode::read_regular). true when it
// does.
bool filewise_prepare(const FilewiseRun& run, std::string_view input_name, FilewiseState& state);

// Before an input's first line, after filewise_prepare. input is the open
// file, null when it did not open or is standard input. Whether the output
// is the input itself is decided by the identity of what was opened. An
// input rewritten in place must be a regular file that no link found by
// -F or the walk leads to; it is locked before it is read and kept in the
// state until its copy back. An output other than the input must not be
// one of the run's inputs (RunInputs). On RENAMED and SKIP the input is
// closed (input is reset). A Ctrl-C answer to a question ends the process
// with exit code 1.
FilewiseResult filewise_begin(const FilewiseRun& run, const InputPlace& place, std::unique_ptr<platform::File>& input,
                              FilewiseState& state);

// How the reading of an input ended, as filewise_finish needs it.
struct InputEnd {
    // The input was read as far as the run asked: no read failed and no
    // failed stream ended the run early. A stop the options ask for (the
    // -N limit) counts as read whole.
    bool read_whole = true;
    // A NUL byte was read from it: its lines cannot give it back faithfully.
    bool held_nul = false;
};

// After the input's last line, when filewise_begin answered OPEN: checks
// and closes the output, then, when it went to a temporary file, copies it
// over the input after asking (modes 1 and 2). Not copied back: an input
// not read whole ("Incomplete"), one that held a NUL byte, and a result
// equal to the input byte for byte (nothing is asked, the input keeps its
// times). The copy back reopens the input by its name, never creating or
// emptying it, and writes only when the name still leads to the file that
// was read and that file did not change since it was locked; otherwise the
// new text stays in the temporary file, which the message names. The
// state's output and input are gone afterwards. A Ctrl-C answer ends the
// process with exit code 1, after the temporary file is deleted.
void filewise_finish(const FilewiseRun& run, std::string_view shown_name, FilewiseState& state,
                     const InputEnd& end = {});

}  // namespace vx
