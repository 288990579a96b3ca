// The zsh and fish completions: the option letters with their help
// entries from the option table, and the scan of an option word up to a
// file letter from the letter classes.
#include "engine/shell_completion.h"

#include "engine/manual_page.h"
#include "options/option_table.h"

namespace vx {

namespace {

// Text inside single quotes of zsh, which knows no escape there: a quote
// ends the string, is written escaped, and starts it again.
std::string zsh_single_quoted(std::string_view text) {
    std::string out = "'";
    for (const char c : text) {
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out + "'";
}

// Text inside single quotes of fish, where a quote and a backslash are
// escaped with a backslash.
std::string fish_single_quoted(std::string_view text) {
    std::string out = "'";
    for (const char c : text) {
        if (c == '\'' || c == '\\') out += '\\';
        out += c;
    }
    return out + "'";
}

// A bracket expression of the letters, each escaped when it is no letter
// or digit; zsh and the regular expressions of fish read it alike.
std::string bracketed(std::string_view letters, std::string_view more = {}) {
    std::string out = "[";
    for (const char c : letters) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!plain) out += '\\';
        out += c;
    }
    out += more;
    return out + "]";
}

// The letters and marks that may stand in an option word before a file
// letter: flags, the end mark, number letters and their digits and '-'.
std::string before_file_letter() { return bracketed(std::string(flag_letters) + "@" + std::string(number_letters), "0-9\\-"); }

// Each option of one letter, with its description as the manual page
// joins it.
template <class Each>
void for_each_letter(Each each) {
    for (const OptionEntry& e : option_table()) {
        if (e.letters.size() == 1) each(e.letters[0], joined_description(e));
    }
}

}  // namespace

std::string zsh_completion() {
    std::string t =
        "#compdef vx\n"
        "# zsh completion for vx, made from the option table that vx -H shows:\n"
        "# after a lone dash the option letters with their help entries; inside\n"
        "# the word of -f -F -u -U -^ -< or -} (vx reads the text from the same\n"
        "# word as its letter: -fnotes.txt, -t1fnotes.txt) the file names.\n"
        "\n"
        "local -a vx_options\n"
        "vx_options=(\n";
    for_each_letter([&t](char letter, const std::string& description) {
        // _describe takes the option up to the first colon that is not escaped.
        std::string option = "-";
        if (letter == ':') option += '\\';
        option += letter;
        t += "  " + zsh_single_quoted(option + ":" + description) + "\n";
    });
    t += ")\n"
         "local i\n"
         "# After a plain word every word is plain.\n"
         "for (( i = 2; i < CURRENT; i++ )); do\n"
         "  [[ $words[i] == -* ]] || { _files; return }\n"
         "done\n"
         "if [[ $PREFIX == - ]]; then\n"
         "  _describe -t options 'vx option' vx_options\n"
         "elif [[ $PREFIX == (#b)(-" +
         before_file_letter() + "#" + bracketed(kFileLetters) +
         ")* ]]; then\n"
         "  IPREFIX+=$match[1]\n"
         "  PREFIX=${PREFIX#$match[1]}\n"
         "  _files\n"
         "else\n"
         "  _files\n"
         "fi\n";
    return t;
}

std::string fish_completion() {
    std::string t =
        "# fish completion for vx, made from the option table that vx -H shows:\n"
        "# after a lone dash the option letters with their help entries; inside\n"
        "# the word of -f -F -u -U -^ -< or -} (vx reads the text from the same\n"
        "# word as its letter: -fnotes.txt, -t1fnotes.txt) the file names. The\n"
        "# letters are no options of fish's kind: one word holds several, and a\n"
        "# letter's value follows it in the same word.\n"
        "\n"
        "function __vx_complete\n"
        "    set -l word (commandline -ct)\n"
        "    # After a plain word every word is plain.\n"
        "    for w in (commandline -opc)[2..-1]\n"
        "        string match -q -- '-*' $w; or return\n"
        "    end\n"
        "    if test \"$word\" = -\n"
        "        printf '%s\\t%s\\n'";
    for_each_letter([&t](char letter, const std::string& description) {
        t += " \\\n            " + fish_single_quoted(std::string("-") + letter) + " " + fish_single_quoted(description);
    });
    t += "\n"
         "        return\n"
         "    end\n"
         "    set -l option (string match -r -- " +
         fish_single_quoted("^-" + before_file_letter() + "*" + bracketed(kFileLetters)) +
         " $word); or return\n"
         "    set -l typed (string sub -s (math (string length -- $option) + 1) -- $word)\n"
         "    for name in (__fish_complete_path $typed)\n"
         "        printf '%s%s\\n' $option $name\n"
         "    end\n"
         "end\n"
         "complete -c vx -a '(__vx_complete)'\n";
    return t;
}

}  // namespace vx
