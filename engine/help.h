// Help, manual message, parameter view and memory report: the help
// decision at the start of a run and the texts it shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/process_context.h"
#include "options/letters.h"
#include "options/option_table.h"

namespace vx {

// Whether a word from word 1 on is exactly /? -? /h -h /H or -H.
bool help_word_present(const Words& words);

// No help when the option words hold h, H or @ (the letters decide then,
// and @ makes every later word plain data); otherwise help_word_present.
bool help_requested(const Words& words, std::size_t option_words);

enum class HelpLevel {
    none,
    usage,         // the usage text
    option_list,   // the usage text and the option list
    manual,        // the manual message
};

// The help decision of a run with that many option words.
HelpLevel decide_help(const Words& words, std::size_t option_words);

// The name help shows for word 0: after the last '/', cut at the last
// '.', upper-cased; a word without '/' unchanged.
std::string program_name(std::string_view word0);

// What the program is, in one line: the usage text's title and the manual
// page's name line.
inline constexpr std::string_view kSummary = "a filter of text lines: select, cut, rewrite and decorate them";

// The usage text with the (lower-cased) name in its four places.
std::string usage_text(std::string_view name);

// One entry of the option list, its lines as the list shows them: the
// option at column 1, the '+' mark at column 5, the description at 6.
std::string option_entry_text(const OptionEntry& e);

// The option list, made from the option table: a newline, the entries
// with their descriptions at column 6, the two closing lines.
std::string option_list_text();

// "%s manual not linked in this compact version." without a newline.
std::string manual_message(std::string_view name);

// Shows the help the decision asks for on standard output; false for none.
bool show_help(HelpLevel level, std::string_view word0);

// The line of --version: the name as the usage text shows it, a blank and
// the program's version, a newline.
std::string version_line(std::string_view name);

// The shell's habits for a first try: "--help" or "--version" as the only
// word after word 0 shows the usage text with the option list, or the
// version line, on standard output. False for every other command line,
// where both are plain words.
bool show_long_help(const Words& words);

// The parameter view on standard output: the run's words, the shorthand
// files, TMPDIR, the option word count, the line width and the version.
void show_parameter_view(const Words& words, std::size_t option_words, const ProcessContext& process);

// "\nMemory get/free level=%d\n" on standard error.
void write_memory_report(std::int16_t level);

}  // namespace vx
