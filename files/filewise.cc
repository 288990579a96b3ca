// Filewise output: the output of one input opened, checked and put in
// place, with the questions and messages on standard error; the in-place
// rewrite under the input's lock and its copy back; renaming.
#include "files/filewise.h"

#include <cerrno>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>

#include "base/process_state.h"
#include "files/names.h"
#include "files/spare_temporaries.h"
#include "platform/console.h"
#include "platform/process.h"
#include "platform/signals.h"

namespace vx {

namespace {


// The longest name a file system takes for one component (NAME_MAX).
constexpr std::size_t kNameLimit = 255;
// What a temporary file's name holds besides the input's name:
// "tmp-" before it, "-" and six letters of the system's choice after it.
constexpr std::size_t kTemporaryNameExtra = 4 + 1 + 6;

// Where the run's messages go.
platform::Stream& messages(const FilewiseRun& run) {
    return run.messages ? *run.messages : platform::standard_error();
}

// A message of the run, its parts one after another.
void say(const FilewiseRun& run, std::initializer_list<std::string_view> parts) {
    platform::Stream& err = messages(run);
    for (std::string_view p : parts) err.write(p);
}

bool asks_first(std::int16_t mode) { return mode == 1 || mode == 2; }
bool makes_directories(std::int16_t mode) { return mode == 2 || mode == 4; }

std::string_view last_component(std::string_view name) {
    const std::size_t slash = name.rfind('/');
    return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

// Closes and deletes the temporary file, when there is one. The name stays
// pending until the file is gone, so a break in between still deletes it.
void remove_temporary(const FilewiseRun& run, FilewiseState& state) {
    if (!state.temporary) return;
    state.output.reset();
    state.target_file.reset();
    run.system.remove_file(state.target);
    clear_pending_temp_file(std::exchange(state.temp_slot, -1));
    state.temporary = false;
}

// The temporary file is done with: kept for another input when the run
// keeps spares, else removed as remove_temporary does.
void retire_temporary(const FilewiseRun& run, FilewiseState& state) {
    if (!state.temporary) return;
    if (!run.spares) {
        remove_temporary(run, state);
        return;
    }
    state.output.reset();
    // Named as pending again after a copy back (which let the name go, so
    // that a break during it kept the file), so that a break deletes it.
    // The next input's text is written over it and the file then cut to
    // that length (emptying it first would free its blocks, and give them
    // back to the disk, for nothing).
    if (state.temp_slot < 0) state.temp_slot = add_pending_temp_file(state.target);
    if (state.temp_slot < 0 || state.target_file->seek_to_start() != 0) {
        remove_temporary(run, state);
        return;
    }
    run.spares->put({std::move(state.target_file), std::string(state.target), std::string(state.temp_directory),
                     std::exchange(state.temp_slot, -1)});
    state.temporary = false;
}

// The temporary file is given up but kept: it holds the only whole new text.
void keep_temporary(FilewiseState& state) {
    clear_pending_temp_file(std::exchange(state.temp_slot, -1));
    state.output.reset();
    state.target_file.reset();
    state.temporary = false;
}

// The input rewritten in place is let go: its lock ends with it.
void release_input(FilewiseState& state) {
    state.input.reset();
    state.directory.reset();
}

// The answer to the question just written. Ctrl-C ends the process with
// exit code 1, and no temporary file is left behind.
int ask(const FilewiseRun& run, FilewiseState& state, bool newline) {
    platform::clear_to_end_of_line(messages(run));
    const int answer = run.console.ask_yes_no(newline);
    if (answer < 0) {
        remove_temporary(run, state);
        platform::exit_process(1);
    }
    return answer;
}

// A spare temporary file of the run in the directory own (any directory
// when empty), renamed there for the input (prefix and six letters), to
// be written over from its start; none when there is none or
// it will not do, which is then removed. The new name is pending before
// the rename, the old one until after it, so that a break in between
// leaves neither. renamed tells which sync of the directory puts the new
// name on the disk.
std::unique_ptr<platform::File> reuse_spare(const FilewiseRun& run, std::string_view own, std::string_view prefix,
                                            std::string& name, std::string& directory, int& slot,
                                            SpareRename& renamed) {
    std::optional<SpareTemporary> spare = run.spares->take(own);
    if (!spare) return nullptr;
    for (int attempt = 0; attempt < 4; ++attempt) {
        std::string fresh = spare->directory;
        if (!fresh.empty() && fresh.back() != '/') fresh += '/';
        fresh += prefix;
        fresh += run.spares->random_part();
        const int fresh_slot = add_pending_temp_file(fresh);
        if (fresh_slot < 0) break;
        const int r = run.system.rename_no_replace(spare->name, fresh);
        if (r != 0) {
            clear_pending_temp_file(fresh_slot);
            if (r == -EEXIST) continue;
            break;
        }
        clear_pending_temp_file(std::exchange(spare->slot, fresh_slot));
        spare->name = std::move(fresh);
        name = spare->name;
        directory = spare->directory;
        renamed = run.spares->renamed(*spare);
        slot = std::exchange(spare->slot, -1);
        return std::move(spare->file);
    }
    remove_spare(run.system, *spare);
    return nullptr;
}

// A new temporary file for the input, named tmp-NAME-XXXXXX after its last
// component (cut to fit the name limit) so that one kept after a crash is
// found: in the run's own directory for it when the run has them, else in
// TMPDIR when it is set and a file can be made there, else in /tmp. The
// break signals are held from its making until it is named in
// a slot of the pending temporary files, so that no break can leave it
// behind. A spare file of the run is taken first (renamed says so), when
// there is one. None when no directory will do; directory then holds the
// last one tried.
std::unique_ptr<platform::File> make_temporary(const FilewiseRun& run, std::string_view input_name,
                                               std::string& name, std::string& directory, int& slot, int& error,
                                               SpareRename& renamed) {
    BreakHold hold(run.console);
    renamed = SpareRename{};
    std::string prefix = "tmp-";
    prefix += last_component(input_name).substr(0, kNameLimit - kTemporaryNameExtra);
    prefix += '-';
    std::string_view own;
    if (run.temp_directories) own = run.temp_directories->directory(run.temp_directory_number);
    if (run.spares) {
        if (std::unique_ptr<platform::File> file = reuse_spare(run, own, prefix, name, directory, slot, renamed)) {
            return file;
        }
    }
    std::string tried[3];
    int n = 0;
    if (!own.empty()) tried[n++] = own;
    if (!run.temp_dir.empty()) tried[n++] = run.temp_dir;
    tried[n++] = "/tmp";
    for (int i = 0; i < n; ++i) {
        directory = tried[i];
        std::unique_ptr<platform::File> file;
        {
            // A fault signal sent between the making and the naming would
            // find no name to delete.
            const platform::FaultSignalHold faults;
            file = run.system.create_temporary(directory, prefix, name, error);
            if (file) slot = add_pending_temp_file(name);
        }
        if (!file) continue;
        if (slot >= 0) return file;
        file.reset();
        run.system.remove_file(name);
        error = ENAMETOOLONG;
    }
    return nullptr;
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
            say(run, {"Create subdirs for ", state.target, "? "});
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
        say(run, {"Overwrite ", state.target, " for ", shown_name, "? "});
        asked = true;
        answer = ask(run, state, false);
        if (answer == 1) file = run.system.open(state.target, platform::OpenMode::write, error);
    } else {
        file = run.system.open(state.target, platform::OpenMode::write, error);
    }
    if (file) {
        if (asked) say(run, {"\n"});
    } else if (asked) {
        say(run, {answer == 1 ? ": but write failed\n" : ": skipped\n"});
        if (answer == 1) state.failed = true;
    } else {
        say(run, {"Fail to write ", state.target, "\n"});
        state.failed = true;
    }
    return file;
}

// An input that is not processed: the message, the input closed, and the
// run ends with exit code 1.
FilewiseResult refuse(const FilewiseRun& run, FilewiseState& state, std::unique_ptr<platform::File>& input,
                      std::initializer_list<std::string_view> message) {
    say(run, message);
    state.failed = true;
    input.reset();
    release_input(state);
    return FilewiseResult::skip;
}

// Whether the output is the input that was opened: by identity when the
// output name reaches a file, else (a name the system cannot follow, too
// long for it) by the absolute form of both names.
bool output_is_input(const FilewiseRun& run, const InputPlace& place, const FilewiseState& state,
                     const std::optional<platform::FileStatus>& opened) {
    if (const std::optional<platform::FileStatus> out = run.system.status(state.output_name)) {
        return opened && out->identity == opened->identity;
    }
    return canonical_path(run.system, place.name) == state.output_name;
}

// Sets up the rewrite of the input in place: refused unless it is a
// regular file that no link found by -F or the walk leads to; then locked
// before anything is read from it, what it is then kept for the change
// check of the copy back, and its directory held to write it back from.
FilewiseResult begin_in_place(const FilewiseRun& run, const InputPlace& place,
                              std::unique_ptr<platform::File>& input, FilewiseState& state,
                              const std::optional<platform::FileStatus>& opened) {
    if (!opened || opened->kind != platform::FileKind::regular) {
        return refuse(run, state, input, {"vx: ", place.shown_name, " is not a regular file: not updated\n"});
    }
    bool through_link = !place.link_prefix.empty();
    if (place.found && !through_link) {
        const std::string_view name = place.directory ? place.name_in_directory : place.name;
        const std::optional<platform::FileStatus> itself = run.system.link_status_in(place.directory, name);
        through_link = itself && itself->kind == platform::FileKind::link;
    }
    if (through_link) {
        return refuse(run, state, input, {"vx: ", place.shown_name, " is reached through a link: not updated\n"});
    }
    // Runs of vx on one file take turns from here to the end of the copy
    // back. Where the file system has no locks, the change check alone
    // guards. A run whose inputs are rewritten on several threads waits
    // for a busy lock only once it holds no other.
    if (!run.order || input->try_lock_exclusive() == -EWOULDBLOCK) {
        if (run.order) run.order->wait_alone();
        input->lock_exclusive();
    }
    const std::optional<platform::FileStatus> locked = input->status();
    state.reference = locked ? *locked : *opened;
    state.follow_link = !place.found;
    int error = 0;
    if (place.directory) state.directory = run.system.open_directory(place.directory, ".", error);
    state.name_in_directory = to_text(state.directory ? place.name_in_directory : place.name);
    state.input = std::move(input);

    std::string name, directory;
    std::unique_ptr<platform::File> file =
        make_temporary(run, place.name, name, directory, state.temp_slot, error, state.temp_rename);
    if (!file) {
        say(run, {"Fail to write a temporary file in ", directory, " for ", place.shown_name, ": ",
                  platform::error_text(error), "\n"});
        state.failed = true;
        release_input(state);
        return FilewiseResult::skip;
    }
    state.target = to_text(name);
    state.temp_directory = to_text(directory);
    state.temporary = true;
    state.target_file = std::move(file);
    return FilewiseResult::open;
}

enum class CopyBack {
    done,
    changed,  // the name no longer leads to the file that was read, or that file changed
    failed,
};

// Writes the temporary file into the input: reopened by its name from the
// directory it lies in, neither created nor emptied, through no link
// unless the user named one; written only when it is still the file that
// was locked and read, unchanged since.
CopyBack copy_back(const FilewiseRun& run, FilewiseState& state, CopyBuffer& buffer) {
    int error = 0;
    const auto mode = state.follow_link ? platform::OpenMode::update : platform::OpenMode::update_no_follow;
    const std::unique_ptr<platform::File> out =
        run.system.open_in(state.directory.get(), state.name_in_directory, mode, error);
    if (!out) {
        const bool gone = error == ENOENT || error == ELOOP || error == ENOTDIR || error == ENXIO;
        return gone ? CopyBack::changed : CopyBack::failed;
    }
    const std::optional<platform::FileStatus> now = out->status();
    if (!now || platform::changed_between(state.reference, *now)) return CopyBack::changed;
    return copy_into(*state.target_file, *out, buffer) == copy_done ? CopyBack::done : CopyBack::failed;
}

}  // namespace

bool RunInputs::hold(platform::System& system, std::string_view output_name) const {
    if (!files.empty()) {
        if (const std::optional<platform::FileStatus> st = system.status(output_name)) {
            for (const platform::FileIdentity& id : files) {
                if (id == st->identity) return true;
            }
        }
    }
    if (walk_roots.empty()) return false;
    const std::string real = system.resolve_links(output_name);
    for (const std::string& root : walk_roots) {
        if (real.starts_with(root)) return true;
    }
    return false;
}

RunInputs collect_run_inputs(platform::System& system, const List& inputs, const List& left_sides,
                             const List& right_sides, bool walk) {
    RunInputs out;
    for (const List* list : {&inputs, &left_sides, &right_sides}) {
        for (const ListNode& n : *list) {
            if (n.text.empty()) continue;
            const std::optional<platform::FileStatus> st = system.status(n.text);
            if (!st) continue;
            if (st->kind != platform::FileKind::directory) {
                out.files.push_back(st->identity);
            } else if (walk && list == &inputs) {
                std::string root = system.resolve_links(n.text);
                if (root.empty() || root.back() != '/') root += '/';
                out.walk_roots.push_back(std::move(root));
            }
        }
    }
    return out;
}

bool rename_input_file(const FilewiseRun& run, std::string_view input_name, std::string_view output_name) {
    platform::System& system = run.system;
    const std::string_view new_name = last_component(output_name);
    const std::size_t in_slash = input_name.rfind('/');
    Text to = to_text(in_slash == std::string_view::npos ? std::string_view() : input_name.substr(0, in_slash + 1));
    to.append(new_name.data(), new_name.size());
    if (same_file(system, input_name, to)) return true;
    const int r = system.rename_no_replace(input_name, to);
    if (r != 0) {
        say(run, {"Fail to rename ", input_name, " to ", to, ": ", platform::error_text(-r), "\n"});
        return false;
    }
    if (!run.settings.quiet_rename) {
        platform::Stream& out = !run.renames_to_standard_output ? messages(run)
                                : run.renames                  ? *run.renames
                                                               : platform::standard_output();
        out.write("ren ");
        out.write(input_name);
        out.put(' ');
        out.write(new_name);
        out.put('\n');
    }
    return true;
}

bool filewise_prepare(const FilewiseRun& run, std::string_view input_name, FilewiseState& state) {
    const FilewiseSettings& s = run.settings;
    state.output.reset();
    state.target_file.reset();
    release_input(state);
    state.temporary = false;
    state.target.clear();
    state.output_name =
        output_file_name(run.system, input_name, s.name_search, s.name_replace, s.name_parts, s.strip_count);
    state.in_place_by_name = s.mode > 0 && !input_name.empty() && same_file(run.system, state.output_name, input_name);
    return state.in_place_by_name;
}

FilewiseResult filewise_begin(const FilewiseRun& run, const InputPlace& place, std::unique_ptr<platform::File>& input,
                              FilewiseState& state) {
    const FilewiseSettings& s = run.settings;

    // Mode 0 renames instead of reading, whatever the input is.
    if (s.mode == 0) {
        if (input) {
            input.reset();
            if (!rename_input_file(run, place.name, state.output_name)) {
                state.failed = true;
            }
        }
        return FilewiseResult::renamed;
    }
    // Standard input, or an input that did not open, writes to the run's
    // output; an -f name to be rewritten in place that is no regular file
    // is refused without being opened (a FIFO would wait for a writer).
    if (!input) {
        if (place.open_error == ENXIO && state.in_place_by_name && !place.found) {
            return refuse(run, state, input, {"vx: ", place.shown_name, " is not a regular file: not updated\n"});
        }
        return FilewiseResult::none;
    }

    const std::optional<platform::FileStatus> opened = input->status();
    if (output_is_input(run, place, state, opened)) {
        const FilewiseResult r = begin_in_place(run, place, input, state, opened);
        if (r != FilewiseResult::open) return r;
    } else {
        // An output through the linked directory the walk came down by
        // would be written outside the tree.
        if (!place.link_prefix.empty() &&
            state.output_name.starts_with(canonical_path(run.system, place.link_prefix))) {
            return refuse(run, state, input, {"vx: ", place.shown_name, " is reached through a link: not updated\n"});
        }
        if (run.inputs && run.inputs->hold(run.system, state.output_name)) {
            return refuse(run, state, input, {"vx: ", state.output_name, ": input file is output file\n"});
        }
        state.target = state.output_name;
        state.target_file = open_target(run, place.shown_name, state);
        if (!state.target_file) {
            input.reset();
            return FilewiseResult::skip;
        }
    }
    state.output = std::make_unique<platform::Stream>(*state.target_file, std::string(state.target));
    return FilewiseResult::open;
}

void filewise_finish(const FilewiseRun& run, std::string_view shown_name, FilewiseState& state, const InputEnd& end) {
    if (!state.output) return;
    if (run.order) run.order->waits_for_disk();
    // The write check: everything reached the file and the system took it.
    // It only asks; it never writes, so an appended output stays as written.
    // A temporary file is on the disk before the copy back starts, so a
    // crash during the copy leaves the whole new text in it.
    bool complete = state.output->flush();
    // A spare temporary file may hold more than the new text: the rest goes.
    const bool reused = state.temporary && state.temp_rename.sync != 0;
    if (complete && reused) {
        complete = state.target_file->truncate(state.output->bytes_written()) == 0;
    }
    // The memory of the comparison and the copy back is taken first: from
    // the turn on nothing this input does may end the run.
    std::optional<CopyBuffer> buffer;
    if (state.temporary) buffer.emplace();
    // With no question to ask, a rewrite on several threads takes its turn
    // to copy back before its syncs: the turn comes once every input before
    // it has done all that could end the run, which no sync does, so a slow
    // sync holds up no later input. The turn holds the break signals from
    // then on: a break waits for the syncs and the copy back.
    std::optional<BreakHold> hold;
    int turn = -1;  // not taken yet
    if (complete && end.read_whole && !end.held_nul && state.temporary && run.order && !asks_first(run.settings.mode)) {
        turn = run.order->wait_for_copy_back() ? 1 : 0;
        if (turn == 1) hold.emplace(run.console);
    }
    complete = sync_file(*state.target_file) && complete && end.read_whole;
    // A spare temporary file was renamed for this input: the new name is
    // put on the disk before the copy back too.
    if (complete && reused) complete = run.spares->wait_for_name(state.temp_rename);
    state.output.reset();
    if (state.temporary && end.held_nul) {
        remove_temporary(run, state);
        release_input(state);
        state.failed = true;
        say(run, {"vx: ", shown_name, " holds a NUL byte: not updated\n"});
        return;
    }
    if (!complete) {
        state.failed = true;
        say(run, {"Incomplete ", state.target});
        if (state.temporary) {
            remove_temporary(run, state);
            release_input(state);
            say(run, {", ", shown_name, " not updated\n"});
        } else {
            say(run, {" may be written\n"});
        }
        state.target_file.reset();
        return;
    }
    if (!state.temporary) {
        state.target_file.reset();
        return;
    }
    // Nothing changed: nothing is asked or written, and the input keeps
    // its times.
    if (same_bytes(*state.target_file, *state.input, *buffer)) {
        retire_temporary(run, state);
        release_input(state);
        return;
    }

    int answer = 1;
    if (asks_first(run.settings.mode)) {
        say(run, {"Update ", state.output_name, "? "});
        answer = ask(run, state, true);
    }
    // Under several threads an input is copied back only when every
    // earlier input has done all that could end the run.
    if (turn >= 0) {
        answer = turn;
    } else if (answer == 1 && run.order && !run.order->wait_for_copy_back()) {
        answer = 0;
    }
    if (answer == 1) {
        // A break during the copy would leave the input half written and
        // its new text deleted: it waits until the copy is done, and after
        // a refused or failed copy until the message names the kept file.
        // No handler deletes the file from here on: a crash during the copy
        // leaves it beside the cut input.
        if (!hold) hold.emplace(run.console);
        clear_pending_temp_file(std::exchange(state.temp_slot, -1));
        const CopyBack r = copy_back(run, state, *buffer);
        if (r != CopyBack::done) {
            const Text kept = state.target;
            keep_temporary(state);
            release_input(state);
            state.failed = true;
            if (r == CopyBack::changed) {
                say(run, {"vx: ", shown_name, " changed while it was rewritten: not updated, its new text is kept in ",
                          kept, "\n"});
            } else {
                say(run, {"Fail to update ", shown_name, ", its new text is kept in ", kept, "\n"});
            }
            return;
        }
        // Deleted (or kept as a spare, whose name stays pending) while the
        // signals are still held: a break now leaves nothing behind.
        retire_temporary(run, state);
    }
    remove_temporary(run, state);
    release_input(state);
}

}  // namespace vx
