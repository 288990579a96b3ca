// Filewise output: the output of one input opened, checked and put in
// place, with the questions and messages on standard error; renaming.
#include "files/filewise.h"

#include <cerrno>
#include <initializer_list>
#include <optional>
#include <string>

#include "files/names.h"
#include "options/process_state.h"
#include "platform/console.h"
#include "platform/process.h"

namespace vx {

namespace {

using platform::say;

const List& or_empty(const List* list) {
    static const List empty;
    return list ? *list : empty;
}

bool asks_first(std::int16_t mode) { return mode == 1 || mode == 2; }
bool makes_directories(std::int16_t mode) { return mode == 2 || mode == 4; }

// Closes and deletes the temporary file, when there is one. The name stays
// pending until the file is gone, so a break in between still deletes it.
void remove_temporary(const FilewiseRun& run, FilewiseState& state) {
    if (!state.temporary) return;
    state.output.reset();
    run.system.remove_file(state.target);
    clear_current_temp_file();
    state.temporary = false;
}

// The answer to the question just written. Ctrl-C ends the process with
// exit code 1, and no temporary file is left behind.
int ask(const FilewiseRun& run, FilewiseState& state, bool newline) {
    platform::clear_to_end_of_line(platform::standard_error());
    const int answer = run.console.ask_yes_no(newline);
    if (answer < 0) {
        remove_temporary(run, state);
        platform::exit_process(1);
    }
    return answer;
}

// A new temporary file in TMPDIR when it is set and a file can be made
// there, else in /tmp. The break signals are held from its making until it
// is named in current_temp_file, so that no break can leave it behind. None
// when neither directory will do; directory then holds the last one tried.
std::unique_ptr<platform::File> make_temporary(const FilewiseRun& run, std::string& name, std::string& directory,
                                               int& error) {
    BreakHold hold(run.console);
    std::string tried[2];
    int n = 0;
    if (temp_dir && !temp_dir->empty()) tried[n++] = *temp_dir;
    tried[n++] = "/tmp";
    for (int i = 0; i < n; ++i) {
        directory = tried[i];
        std::unique_ptr<platform::File> file = run.system.create_temporary(directory, "tmp", name, error);
        if (!file) continue;
        if (set_current_temp_file(name)) return file;
        file.reset();
        run.system.remove_file(name);
        error = ENAMETOOLONG;
    }
    return nullptr;
}

// A FIFO, socket or device: no file that a write could leave half done.
bool is_special_file(platform::System& system, std::string_view name) {
    const std::optional<platform::FileStatus> st = system.status(name);
    return st && st->kind == platform::FileKind::other;
}

// Whether an output about to be written holds something to lose, so that
// the user is asked first: a regular file that opens for reading, or a
// FIFO, socket or device, which is never opened here (a FIFO would wait
// for a writer before the question is asked).
bool exists_to_overwrite(platform::System& system, std::string_view name) {
    const std::optional<platform::FileStatus> st = system.status(name);
    if (!st || st->kind == platform::FileKind::directory) return false;
    if (st->kind == platform::FileKind::other) return true;
    int error = 0;
    return system.open(name, platform::OpenMode::read_regular, error) != nullptr;
}

// The output file of an input that is not the input itself: its
// directories made when the mode says so, an existing one overwritten
// after asking (modes 1 and 2) or appended to (-+1). None when it did not
// open; a message says why.
std::unique_ptr<platform::File> open_target(const FilewiseRun& run, std::string_view shown_name,
                                            FilewiseState& state) {
    const FilewiseSettings& s = run.settings;
    if (makes_directories(s.mode) && ensure_directories(run.system, state.target, true) != 0) {
        bool make = true;
        if (s.mode == 2) {
            say({"Create subdirs for ", state.target, "? "});
            make = ask(run, state, true) == 1;
        }
        // Whether they were made shows when the file is opened.
        if (make) ensure_directories(run.system, state.target, false);
    }
    int error = 0;
    std::unique_ptr<platform::File> file;
    bool asked = false;
    int answer = 0;
    if (s.append) {
        file = run.system.open(state.target, platform::OpenMode::append, error);
    } else if (asks_first(s.mode) && exists_to_overwrite(run.system, state.target)) {
        say({"Overwrite ", state.target, " for ", shown_name, "? "});
        asked = true;
        answer = ask(run, state, false);
        if (answer == 1) file = run.system.open(state.target, platform::OpenMode::write, error);
    } else {
        file = run.system.open(state.target, platform::OpenMode::write, error);
    }
    if (file) {
        if (asked) say({"\n"});
    } else if (asked) {
        say({answer == 1 ? ": but write failed\n" : ": skipped\n"});
        if (answer == 1) state.failed = true;
    } else {
        say({"Fail to write ", state.target, "\n"});
        state.failed = true;
    }
    return file;
}

}  // namespace

bool rename_input_file(platform::System& system, std::string_view input_name, std::string_view output_name,
                       bool quiet, bool to_standard_output) {
    const std::size_t out_slash = output_name.rfind('/');
    const std::string_view new_name =
        out_slash == std::string_view::npos ? output_name : output_name.substr(out_slash + 1);
    const std::size_t in_slash = input_name.rfind('/');
    Text to = to_text(in_slash == std::string_view::npos ? std::string_view() : input_name.substr(0, in_slash + 1));
    to.append(new_name.data(), new_name.size());
    if (same_file(system, input_name, to)) return true;
    const int r = system.rename_no_replace(input_name, to);
    if (r != 0) {
        say({"Fail to rename ", input_name, " to ", to, ": ", platform::error_text(-r), "\n"});
        return false;
    }
    if (!quiet) {
        platform::Stream& out = to_standard_output ? platform::standard_output() : platform::standard_error();
        out.write("ren ");
        out.write(input_name);
        out.put(' ');
        out.write(new_name);
        out.put('\n');
    }
    return true;
}

FilewiseResult filewise_begin(const FilewiseRun& run, std::string_view input_name, std::string_view shown_name,
                              std::unique_ptr<platform::File>& input, FilewiseState& state) {
    const FilewiseSettings& s = run.settings;
    state.output.reset();
    state.temporary = false;
    state.target.clear();
    state.output_name = output_file_name(run.system, input_name, or_empty(s.name_search), or_empty(s.name_replace),
                                         or_empty(s.name_parts), s.strip_count);

    // Mode 0 renames instead of reading, whatever the input is.
    if (s.mode == 0) {
        if (input) {
            input.reset();
            if (!rename_input_file(run.system, input_name, state.output_name, s.quiet_rename,
                                   s.renames_to_standard_output)) {
                state.failed = true;
            }
        }
        return FilewiseResult::renamed;
    }
    // Standard input, or an input that did not open, writes to the run's output.
    if (!input) return FilewiseResult::none;

    std::unique_ptr<platform::File> file;
    if (same_file(run.system, state.output_name, input_name)) {
        // The input itself: its lines go to a temporary file, copied back
        // at the end. The file is new, so there is nothing to overwrite.
        std::string name, directory;
        int error = 0;
        file = make_temporary(run, name, directory, error);
        if (!file) {
            say({"Fail to write a temporary file in ", directory, " for ", shown_name, ": ",
                 platform::error_text(error), "\n"});
            state.failed = true;
        } else {
            state.target = to_text(name);
            state.temporary = true;
        }
    } else {
        state.target = state.output_name;
        file = open_target(run, shown_name, state);
    }
    if (!file) {
        input.reset();
        return FilewiseResult::skip;
    }
    state.output = std::make_unique<platform::Stream>(std::move(file), std::string(state.target));
    return FilewiseResult::open;
}

void filewise_finish(const FilewiseRun& run, std::string_view shown_name, FilewiseState& state,
                     bool input_read_whole) {
    if (!state.output) return;
    // The write check: everything reached the file and the system took it.
    // It only asks; it never writes, so an appended output stays as written.
    bool complete = state.output->flush();
    complete = sync_file(state.output->file()) && complete && input_read_whole;
    state.output.reset();
    if (!complete) {
        state.failed = true;
        say({"Incomplete ", state.target});
        if (state.temporary) {
            remove_temporary(run, state);
            say({", ", shown_name, " not updated\n"});
        } else {
            say({" may be written\n"});
        }
        return;
    }
    if (!state.temporary) return;

    int answer = 1;
    if (asks_first(run.settings.mode)) {
        say({"Update ", state.output_name, "? "});
        answer = ask(run, state, true);
    }
    if (answer == 1) {
        // A break during the copy would leave the input half written and
        // its new text deleted: it waits until the copy is done, and after
        // a failed copy until the message names the kept file. A FIFO or
        // device cannot be left half written, and a write to it may wait
        // for as long as no one reads: a break ends that wait.
        std::optional<BreakHold> hold;
        if (!is_special_file(run.system, state.output_name)) hold.emplace(run.console);
        if (copy_file(run.system, state.target, state.output_name) != copy_done) {
            // The temporary file now holds the only whole result: kept.
            clear_current_temp_file();
            say({"Fail to update ", shown_name, ", its new text is kept in ", state.target, "\n"});
            state.failed = true;
            state.temporary = false;
            return;
        }
    }
    remove_temporary(run, state);
}

}  // namespace vx
