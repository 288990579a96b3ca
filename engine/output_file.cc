// The run's -^ output file: the first name that opens, never one the run
// reads.
#include "engine/output_file.h"

#include <string>

#include "platform/stream.h"

namespace vx {

namespace {

// Whether the name reaches the same file as one of the listed files.
bool names_an_input(platform::System& system, std::string_view name, const List& inputs) {
    const std::optional<platform::FileStatus> target = system.status(name);
    if (!target) return false;
    for (const ListNode& input : inputs) {
        const std::optional<platform::FileStatus> st = system.status(input.text);
        if (st && st->identity == target->identity) return true;
    }
    return false;
}

// Whether the run reads standard input: it has no input files and no -F
// patterns, or one of its -f names is empty.
bool reads_standard_input(const RunSettings& s, const List& inputs) {
    if (inputs.empty() && !s.patterns_given) return true;
    for (const ListNode& n : inputs)
        if (n.text.empty()) return true;
    return false;
}

// Whether the name is a regular file that the run also reads as its
// standard input.
bool names_standard_input(platform::System& system, std::string_view name, const RunSettings& s,
                          const List& inputs) {
    if (!reads_standard_input(s, inputs)) return false;
    const std::optional<platform::FileStatus> target = system.status(name);
    if (!target || target->kind != platform::FileKind::regular) return false;
    const std::optional<platform::FileStatus> in = system.standard_file(platform::StandardFile::input).status();
    return in && in->identity == target->identity;
}

}  // namespace

OutputFile open_output_file(platform::System& system, const RunSettings& s, const List& inputs) {
    OutputFile out;
    const auto mode = s.append_output ? platform::OpenMode::append : platform::OpenMode::write;
    for (const ListNode& n : s.output_names) {
        if (names_an_input(system, n.text, inputs) || names_an_input(system, n.text, s.left_side_files) ||
            names_an_input(system, n.text, s.right_side_files)) {
            platform::say({"Output file ", n.text, " is also an input: not used\n"});
            continue;
        }
        if (names_standard_input(system, n.text, s, inputs)) {
            platform::say({"vx: ", n.text, ": input file is output file\n"});
            out.refused = true;
            continue;
        }
        int error = 0;
        if (std::unique_ptr<platform::File> file = system.open(n.text, mode, error)) {
            out.stream = std::make_unique<platform::Stream>(std::move(file), std::string(n.text));
            return out;
        }
    }
    return out;
}

}  // namespace vx
