// Program entry: environment, option files, runs.
#include "driver/program.h"

#include <memory>

#include "driver/option_file.h"
#include "files/line_reader.h"
#include "engine/help.h"
#include "engine/run.h"
#include "options/bytes.h"
#include "options/option_store.h"
#include "options/process_state.h"
#include "options/shorthand.h"
#include "options/utf8.h"
#include "platform/stream.h"
#include "platform/system.h"

namespace vx {

namespace {

Words program_path_and(const Words& words, std::size_t first, std::size_t last) {
    Words out;
    out.push_back(words.empty() ? std::string() : words[0]);
    for (std::size_t i = first; i <= last && i < words.size(); ++i) out.push_back(words[i]);
    return out;
}

void read_environment(const std::vector<std::string>& environment) {
    bool temp_set = false;
    for (const std::string& entry : environment) {
        std::string_view e = entry;
        if (e.substr(0, 8) == "VXFILES=") {
            shorthand_files = split_list(e.substr(8), ';');
        } else if (e.substr(0, 7) == "TMPDIR=" && !temp_set) {
            temp_dir = std::string(e.substr(7));
            temp_set = true;
        }
    }
}

// How letters count, from the locale variables: the first of LC_ALL,
// LC_CTYPE and LANG that is set and not empty names the locale, whose name
// alone decides (no locale data is read). A name's first entry is its
// value, as the C library's getenv finds it.
Letters letters_of_environment(const std::vector<std::string>& environment) {
    static constexpr std::string_view kNames[] = {"LC_ALL=", "LC_CTYPE=", "LANG="};
    for (std::string_view name : kNames) {
        for (const std::string& entry : environment) {
            if (!std::string_view(entry).starts_with(name)) continue;
            const std::string_view value = std::string_view(entry).substr(name.size());
            if (!value.empty()) return letters_of_locale(value);
            break;
        }
    }
    return Letters::bytes;
}

// Option files are often written on DOS or Windows: a carriage return
// right before the line feed, or at the end of the file, is dropped.
void drop_carriage_return(std::string& line) {
    const std::size_t n = line.size();
    if (n >= 2 && line[n - 1] == '\n' && line[n - 2] == '\r') {
        line.erase(n - 2, 1);
    } else if (n >= 1 && line[n - 1] == '\r') {
        line.pop_back();
    }
}

int run_option_file(RunContext& context, const std::string& program_path, std::string_view name, int result) {
    int error = 0;
    std::unique_ptr<platform::File> file = context.system.open(name, platform::OpenMode::read, error);
    if (!file) return result;
    LineReader reader(*file);
    std::string_view view;
    // A width set by a run holds for the lines read after it.
    for (;;) {
        reader.set_width(effective_line_width());
        if (!reader.next(view)) break;
        if (reader.take_overflow()) line_overflow = true;
        std::string line(view);
        drop_carriage_return(line);
        if (is_blank_line(line)) continue;
        Words words = split_option_line(line);
        words.insert(words.begin(), program_path);
        result = run_command_line(context, words);
    }
    return result;
}

}  // namespace

int run_command_line(RunContext& context, const Words& words) {
    const std::size_t n = option_word_count(words);
    OptionScanner scanner;
    scanner.reset();
    std::size_t p = 0;
    int result = 0;
    for (;;) {
        std::optional<OptionScanner::Hit> hit = scanner.next(words, n, ';');
        const std::size_t q = hit ? hit->word : (words.empty() ? 0 : words.size() - 1);
        Words run = program_path_and(words, p + 1, q);
        result = execute_run(context, run);
        p = q;
        if (!hit) break;
    }
    return result;
}

int run_program(platform::System& system, const Words& words, const std::vector<std::string>& environment) {
    platform::SystemScope scope(system);
    if (show_long_help(words)) return 0;
    RunContext context(system, environment);
    context.letters = letters_of_environment(environment);
    read_environment(environment);
    const std::size_t n = option_word_count(words);

    List option_files = filter_letter(build_string_options(words, n), '<');
    resolve_shorthand(option_files, shorthand_files);

    OptionScanner scanner;
    scanner.reset();
    std::size_t first = 0, last = 0;
    while (auto hit = scanner.next(words, n, '<')) {
        if (first == 0) first = hit->word;
        last = hit->word;
    }

    int result = 0;
    if (!option_files.empty() && first >= 2) result = run_command_line(context, program_path_and(words, 1, last));
    const std::string program_path = words.empty() ? std::string() : words[0];
    for (const ListNode& file : option_files) {
        result = run_option_file(context, program_path, file.text, result);
    }
    if (last == 0 || last + 1 < words.size()) {
        result = run_command_line(context, program_path_and(words, last + 1, words.size() - 1));
    }
    return result;
}

}  // namespace vx
