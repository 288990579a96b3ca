// Help: the decision, the program name, the usage text and the layout of
// the option list made from the option table.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "options/letters.h"
#include "engine/help.h"
#include "options/option_table.h"

namespace vx {
namespace {

// getline drops the line feed and returns no extra empty line after a final one, so "a\n\nb\n"
// gives "a", "", "b". The line counts and indexes in the tests below rest on that.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

TEST(HelpDecision, Table) {
    struct Case {
        std::vector<std::string> words;
        HelpLevel expected;
    };
    // Position matters as much as spelling. "-a -H" asks for the option list, but in "-a x -H" the
    // word x ends the option words, so -H is a plain word there and gives the usage only.
    const Case cases[] = {
        {{}, HelpLevel::none},
        {{"-h"}, HelpLevel::usage},
        {{"-H"}, HelpLevel::option_list},
        {{"-hH"}, HelpLevel::manual},
        {{"-h", "-H"}, HelpLevel::manual},
        {{"-ah"}, HelpLevel::usage},
        {{"-?"}, HelpLevel::usage},                  // never an option word, yet help
        {{"-a", "foo", "-?"}, HelpLevel::usage},     // wherever it stands
        {{"/?"}, HelpLevel::usage},
        {{"-a", "/H"}, HelpLevel::usage},            // /H after the option words: usage only
        {{"-a", "-H"}, HelpLevel::option_list},
        {{"-a", "x", "-H"}, HelpLevel::usage},       // -H as a plain word
        {{"-a", "x", "/h"}, HelpLevel::usage},
        {{"-@", "-?"}, HelpLevel::none},             // @ makes later words plain data
        {{"-a@", "-h"}, HelpLevel::none},            // -h after the @ word is plain data
        {{"-qh"}, HelpLevel::none},                  // h inside a text is no letter
        {{"-q-?"}, HelpLevel::none},
        {{"-H", "-?"}, HelpLevel::option_list},
        {{"-?x"}, HelpLevel::none},                  // only the exact words count
        {{"-x1", "/H"}, HelpLevel::usage},
    };
    for (const Case& c : cases) {
        // Word 0 is the program name, as on a real command line, so the words of the case start at
        // index 1.
        Words w{"vx"};
        w.insert(w.end(), c.words.begin(), c.words.end());
        std::string shown;
        // The joined words only label a failure, since the expected level alone would not tell
        // which row broke.
        for (const std::string& s : c.words) shown += s + " ";
        EXPECT_EQ(decide_help(w, option_word_count(w)), c.expected) << shown;
    }
}

TEST(HelpDecision, AtEndMarkWithHelpWord) {
    // "-a@ -h": the option words hold @, so the help words do not count;
    // -h is a plain word there and holds no letter of the option words.
    Words w{"vx", "-a@", "-h"};
    // The count is 1 for "-a@" alone: neither the program name nor the -h after it is included.
    EXPECT_EQ(option_word_count(w), 1u);
    EXPECT_FALSE(help_requested(w, 1));
    // This check takes no count and so still finds -h. The row "-a@ -h" in the table above expects
    // no help, so a help word being present is not enough by itself.
    EXPECT_TRUE(help_word_present(w));
}

TEST(ProgramName, FromWordZero) {
    struct Case {
        const char* word0;
        const char* expected;
    };
    // With a '/', the part after the last one is taken, cut at its last '.' and put in upper case:
    // "/opt/tool.v2.bin" gives "tool.v2.bin", then "tool.v2", then "TOOL.V2". Without a '/',
    // neither the ending nor the case changes, which is why "VX.EXE" keeps its ending.
    const Case cases[] = {
        {"/usr/local/bin/vx.exe", "VX"},
        {"./vx", "VX"},
        {"vx", "vx"},               // no '/': unchanged
        {"VX.EXE", "VX.EXE"},
        {"/opt/tool.v2.bin", "TOOL.V2"},  // cut at the last '.'
        {"/opt/dir.d/vx", "VX"},   // a '.' before the last '/' does not count
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(program_name(c.word0), c.expected) << c.word0;
}

TEST(UsageText, QuotedLinesAndTheNameInFourPlaces) {
    const std::vector<std::string> lines = lines_of(usage_text("vx"));
    // An ASSERT, because the checks below index up to lines[13] and must not run on a shorter
    // text.
    ASSERT_EQ(lines.size(), 14u);
    EXPECT_FALSE(lines[0].empty());  // the title
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2], "usage     vx  [-options] [string1] [string2 etc]");
    EXPECT_EQ(lines[3], "helps     vx  -h (simple help)  vx -H (more help)  vx -hH (manual)");
    EXPECT_EQ(lines[4], "");
    EXPECT_EQ(lines[5], "priority  -@ -<* -;* -hH -j# -v -V -X# -/# -{#[]}* -BE*(#) -zZ# -$*(j20-28&#)");
    for (int i = 6; i <= 10; ++i) EXPECT_EQ(lines[i].substr(0, 3), "\t  ") << i;
    EXPECT_EQ(lines[10], "\t  *=str, #|?=no. (after a char), ()=related mode, []=forced option");
    EXPECT_EQ(lines[11], "shorthand //# via -f^uU< is #th file of VXFILES, -F//*[;|:]* parses path *");
    EXPECT_EQ(lines[12], "tmpfiles  in TMPDIR or /tmp");
    EXPECT_EQ(lines[13].substr(0, 10), "extendkey ");
    EXPECT_NE(lines[13].find("-/255$;"), std::string::npos);
    // A second name shows that the text uses the argument and not a fixed "vx". The four places
    // are one in the usage line and three in the helps line.
    const std::string text = usage_text("prog");
    std::size_t count = 0;
    for (std::size_t p = text.find("prog"); p != std::string::npos; p = text.find("prog", p + 1)) ++count;
    EXPECT_EQ(count, 4u);
    // Checked on the raw text, because lines_of gives the same lines whether or not the last one
    // ends in a line feed.
    EXPECT_EQ(text.back(), '\n');
}

TEST(OptionList, LayoutFromTheTable) {
    const std::string text = option_list_text();
    ASSERT_EQ(text[0], '\n');
    // The list opens with an empty line; dropping that first byte makes lines[0] the first entry.
    const std::vector<std::string> lines = lines_of(text.substr(1));
    // At least 75 entries and the two closing lines. Descriptions that run on to continuation
    // lines add more, so this is a lower bound.
    ASSERT_GE(lines.size(), 77u);
    EXPECT_EQ(lines[0], "-a   absorb consecutive spaces");
    // The '^' stands at index 4, right under the column where the entries carry their '+'.
    EXPECT_EQ(lines[lines.size() - 2], "    ^");
    EXPECT_EQ(lines.back(), "    |---- '+' here marks options that need the console or VXENV");

    std::vector<std::string> entries;
    std::set<std::string> marked;
    // Leaves out the two closing lines, which don't follow the entry layout. Adding 2 to i, rather
    // than taking 2 from the unsigned size, cannot wrap around.
    for (std::size_t i = 0; i + 2 < lines.size(); ++i) {
        const std::string& l = lines[i];
        EXPECT_LE(l.size(), 79u) << l;
        // Must stop the test on a short line, since l[4] and l[5] are read next.
        ASSERT_GT(l.size(), 5u) << l;
        EXPECT_NE(l[5], ' ') << "description at column 6: " << l;
        // An entry starts with '-', so a blank in front means the description of the entry above
        // goes on.
        if (l[0] == ' ') {
            EXPECT_EQ(l.substr(0, 5), "     ") << "continuation: " << l;
            continue;
        }
        // The option word ends at the first blank: in "-z# +sound" that is index 3, the '+' is at
        // index 4 and the description starts at index 5.
        const std::size_t end = l.find(' ');
        entries.push_back(l.substr(0, end));
        // Without a '+', only blanks may stand between the word and index 5. In "-a   absorb" the
        // search starts at 2 and must stop at 5.
        if (l[4] == '+') marked.insert(entries.back());
        else EXPECT_EQ(l.find_first_not_of(' ', end), 5u) << l;
    }
    const std::vector<std::string> order = {
        "-a",  "-A*", "-b*", "-B*", "-c#", "-C#", "-d*", "-D*", "-e*", "-E*", "-f*", "-F*", "-g*", "-G#", "-h",
        "-H",  "-hH", "-i#", "-I#", "-j#", "-J#", "-k#", "-K#", "-l#", "-L#", "-m*", "-M#", "-n#", "-N#", "-o#",
        "-O#", "-p*", "-P*", "-q*", "-Q*", "-r*", "-R*", "-s#", "-S#", "-t#", "-T#", "-u*", "-U*", "-v",  "-V",
        "-w#", "-W#", "-x#", "-X#", "-y#", "-Y#", "-z#", "-Z#", "-@",  "-#?", "-/#", "-{#", "-}*", "-[*", "-]*",
        "-+#", "-^*", "-:*", "-.#", "-~*", "-<*", "-;*", "-**", "-`*", "-!#", "-(*", "-)*", "-=#", "-&#", "-$*",
    };
    // Checks the list above itself, so a slip made while editing it shows up here and not only as
    // a mismatch with the text.
    EXPECT_EQ(order.size(), 75u);
    EXPECT_EQ(entries, order);
    EXPECT_EQ(marked, (std::set<std::string>{"-z#", "-Z#", "-=#", "-&#", "-$*"}));
    EXPECT_NE(std::find(lines.begin(), lines.end(), "-z# +sound frequency after -B* (+=needs the console)"),
              lines.end());
}

TEST(OptionTable, EveryLetterOfTheClassesHasAnEntry) {
    std::set<char> described;
    for (const OptionEntry& e : option_table()) {
        // An entry can hold more than one letter, so letters are collected one by one; the set
        // takes repeats without harm.
        for (char c : e.letters) described.insert(c);
        EXPECT_FALSE(e.description.empty()) << option_written(e);
        EXPECT_NE(e.description.back(), '\n') << option_written(e);
    }
    for (std::string_view set : {flag_letters, number_letters, string_letters}) {
        for (char c : set) EXPECT_TRUE(described.count(c)) << c;
    }
    EXPECT_TRUE(described.count('@'));
    // The same 75 as in the layout test: a new option changes both counts and the order list
    // there.
    EXPECT_EQ(option_table().size(), 75u);
}

// The values that do something: only number letters have them, each
// well formed, and a value is checked against them as the help says.
TEST(OptionTable, ValuesThatDoSomething) {
    for (const OptionEntry& e : option_table()) {
        if (e.values.empty()) continue;
        EXPECT_EQ(e.mark, '#') << option_written(e);
        EXPECT_TRUE(value_spans(e).has_value()) << option_written(e) << " " << e.values;
    }
    struct Case {
        char letter;
        std::int16_t value;
        bool counts;
    };
    // The values sit at the edges of the ranges spelled out below. For j, 28 is the last that
    // counts and 29 the first that does not, while 5 falls in the gap between 1 to 4 and 6 to 28.
    // For X, 99 counts alone, beyond the gap that starts at 14.
    const Case cases[] = {{'t', 3, true}, {'t', 4, false}, {'t', -1, false}, {'j', 5, false}, {'j', -80, true},
                          {'j', 28, true}, {'j', 29, false}, {'X', 99, true}, {'X', 14, false}, {'i', -7, true},
                          {'{', -2, true}};
    // option_entry is dereferenced unchecked, so each letter in the cases must be in the table.
    for (const Case& c : cases) EXPECT_EQ(value_counts(*option_entry(c.letter), c.value), c.counts) << c.letter << c.value;
    EXPECT_EQ(values_in_words(*option_entry('t')), "0 to 3");
    EXPECT_EQ(values_in_words(*option_entry('j')), "values below 0, 1 to 4 and 6 to 28");
    EXPECT_EQ(values_in_words(*option_entry('X')), "0 to 13 and 99");
}

TEST(ManualMessage, NoNewline) {
    // The whole string is compared, so a line feed added at the end would fail here.
    EXPECT_EQ(manual_message("VX"), "VX manual not linked in this compact version.");
}

}  // namespace
}  // namespace vx
