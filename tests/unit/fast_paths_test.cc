// The fast paths against the simple forms they stand in for: byte maps
// against the table, and whole runs on a fast path against the same run
// made to go line by line, on random input that crosses block boundaries,
// holds lines cut at the width, NUL bytes, and may end without a line feed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/bytes.h"
#include "base/process_state.h"
#include "driver/program.h"
#include "engine/settings.h"
#include "fake_system.h"
#include "text/byte_map.h"

namespace vx {
namespace {

struct Random {
    unsigned seed;
    unsigned operator()() { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xffffff; }
};

TEST(ByteMap, VectorLoopAgreesWithTheTable) {
    Random next{99};
    for (int round = 0; round < 200; ++round) {
        ByteMap map;
        // The simple form: the steps one after another on each byte.
        unsigned char table[256];
        for (unsigned c = 0; c < 256; ++c) table[c] = static_cast<unsigned char>(c);
        const int steps = static_cast<int>(next() % 12);
        for (int i = 0; i < steps; ++i) {
            const char from = static_cast<char>(next() % 4 ? 'A' + next() % 58 : next() % 256);
            const char to = static_cast<char>(next() % 256);
            switch (next() % 5) {
                case 0:
                    map.then_replace(from, to);
                    for (unsigned char& t : table) t = t == static_cast<unsigned char>(from) ? static_cast<unsigned char>(to) : t;
                    break;
                case 1: {
                    map.then_replace_folded(from, to);
                    const char up = fold_upper(from), low = fold_lower(from);
                    for (unsigned char& t : table) {
                        if (t == static_cast<unsigned char>(up) || t == static_cast<unsigned char>(low)) t = static_cast<unsigned char>(to);
                    }
                    break;
                }
                case 2:
                    map.then_tabs_to_blanks();
                    for (unsigned char& t : table) t = t == '\t' ? ' ' : t;
                    break;
                default: {
                    const bool upper = next() % 2;
                    map.then_fold(upper);
                    for (unsigned char& t : table) {
                        if (upper && t >= 'a' && t <= 'z') t = static_cast<unsigned char>(t - 32);
                        else if (!upper && t >= 'A' && t <= 'Z') t = static_cast<unsigned char>(t + 32);
                    }
                }
            }
        }
        std::string data(next() % 300, '\0');
        for (char& c : data) c = static_cast<char>(next() % 3 ? 'A' + next() % 58 : next() % 256);
        std::string want = data;
        for (char& c : want) c = static_cast<char>(table[static_cast<unsigned char>(c)]);
        // From every offset, so that the wide and narrow chunks and the
        // tail all meet every byte.
        const std::size_t offset = next() % 17 < data.size() ? next() % 17 : 0;
        std::string got = data;
        map.apply(got.data() + offset, got.size() - offset);
        EXPECT_EQ(got.substr(offset), want.substr(offset)) << "round " << round;
        EXPECT_EQ(got.substr(0, offset), data.substr(0, offset)) << "round " << round;
    }
}

// The block loop of case folding against fold_upper and fold_lower byte by
// byte, over lengths around its 16-byte steps and all 256 byte values.
TEST(CaseFold, AgreesWithTheByteRule) {
    Random next{11};
    for (int round = 0; round < 300; ++round) {
        std::string text(next() % 70, '\0');
        for (char& c : text) c = static_cast<char>(next() % 256);
        for (bool upper : {true, false}) {
            std::string want = text;
            for (char& c : want) c = upper ? fold_upper(c) : fold_lower(c);
            std::string got = text;
            case_fold(got, upper);
            EXPECT_EQ(got, want) << "round " << round;
        }
    }
}

std::string run_on(const std::string& input, const std::vector<std::string>& args,
                   const std::vector<std::string>& files = {}, const std::vector<std::string>& environment = {}) {
    fake::FakeSystem system;
    system.set_input(input);
    for (std::size_t i = 0; i < files.size(); ++i) system.add_file("f" + std::to_string(i), files[i]);
    Words words{"vx"};
    words.insert(words.end(), args.begin(), args.end());
    const int code = run_program(system, words, environment);
    // The width warning and the exit code must agree as well.
    return system.output() + "\n--- error:\n" + system.error() + "\n--- code " + std::to_string(code);
}

// How a run of these words reads its input.
ReadMode read_mode_of(const std::vector<std::string>& args, Letters letters = Letters::bytes) {
    Words words{"vx"};
    words.insert(words.end(), args.begin(), args.end());
    const std::size_t n = option_word_count(words);
    const OptionStore store = build_option_store(words, n);
    return take_settings(store, words, n, {}, letters).read_plan.mode;
}

// Lines of words from a small vocabulary, now and then one longer than the
// width (cut into pieces), a NUL byte, a repeated line, a tab; over 300 KB,
// so that several blocks are read. With letters, the words are UTF-8 ones
// (and a few bytes that start no sequence), and the long lines are of
// letters of two and three bytes, so that cuts at the width part letters.
std::string random_text(Random& next, bool last_line_feed, bool letters = false) {
    static const char* const kWords[] = {"the", "a", "foo", "bar", "than", "zq", "tab\t", "Aa", "th", "he"};
    static const char* const kLetterWords[] = {"thé", "été",   "ÉTÉ",    "σοφός", "ΣΟΦΌΣ", "中文", "😀", "ſa",
                                               "\u212A", "ßẞ", "tab\t", "Aa",    "\xc3",  "e\xcc\x81", "ὀδός", "the"};
    std::string s;
    std::string previous;
    while (s.size() < 300000) {
        std::string line;
        if (next() % 500 == 0) {
            // Past the width, now and then with the word across the cut.
            line.assign(next() % 2 ? 21840 + next() % 8 : 21844 + next() % 30000, 'x');
            if (letters) {
                // Letters that have a case, from an odd or even start.
                const std::string wide = next() % 2 ? "ὀ" : "é";
                line.assign(next() % 2, 'x');
                while (line.size() < 21830 + next() % 30) line += wide;
            }
            line += letters ? " thé" : " the";
        } else if (next() % 10 == 0) {
            line = previous;
        } else {
            const unsigned n = next() % 14;
            for (unsigned i = 0; i < n; ++i) {
                if (i) line += ' ';
                line += letters ? kLetterWords[next() % 16] : kWords[next() % 10];
            }
            if (next() % 100 == 0) line += '\0';
            // Now and then a line of blanks alone.
            if (n == 0 && next() % 3 == 0) line = next() % 2 ? " " : " \t ";
        }
        previous = line;
        s += line;
        s += '\n';
    }
    if (!last_line_feed) s += "the last line without a line feed";
    return s;
}

// Each row goes a fast path (those with several strings search them in
// one pass: by the filter, and beyond its number by the automaton; case
// ignored, a line feed at the end, -J1 left to the pipeline, and the
// pipeline after the grip); with -i1 (an input range that holds every
// line) or -x99 (a selector that selects nothing) it goes line by line,
// with -x6 the replacement pairs are not a byte map, and with -o1 (an
// output range that holds every line) the output stage takes its full way;
// a replacement that gives back what it found makes the pipeline work on
// copies of the lines.
TEST(FastPaths, AgreeWithTheLinePath) {
    std::vector<std::vector<std::string>> rows = {
        {"-t1"},           {"-t0", "-t2"},    {"-qa", "-rb"},  {"-Qa", "-Rb", "-qt", "-r\t", "-t0"},
        {"-qa", "-rb", "-t1"}, {"-gthe"},     {"-gzq"},        {"-gthe", "-G3"},
        {"the"},           {"zq", "foo"},     {"-~Aa"},        {"-y2"},
        {"-b> "},          {"-b> ", "-e <"},  {"-gthe", "-qa", "-rb", "-t1"},     {"-gfoo", "-y2", "-b#: ", "-#"},
        {"-t1", "-y2"},    {"-gthe", "-N5000", "-t2"},    {"-gth", "-dt", "-Dr", "-qe", "-rE"},  {"-t3", "-grab", "-y2"},
        {"-g ", "-(<", "-)>"}, {"-mfoo", "-)>", "-gthe"},
        {"zq", "the\nfoo"},  // a string across lines: refused there, line by line
    };
    std::vector<std::vector<std::string>> several = {
        {"-gzq", "-gfoo", "-gb\nar"}, {"-gAa", "-gzq", "-G3", "-gtab\t"}, {"-gbar\n", "-gzq x", "-gthan"},
        {"-gzq", "-gbar", "-J1"},      {"-gfoo", "-gzq", "-qa", "-rb", "-t1"},
        {"-C1", "AA", "zq"},           {"tab\t", "bar\n", "zq foo", "hex"},
    };
    std::vector<std::string> many_grips, many_words;
    for (int k = 0; k < 40; ++k) {
        const std::string s = k < 4 ? std::vector<std::string>{"zq foo", "Aa", "bar a", "than\n"}[k] : "q" + std::to_string(k);
        many_grips.push_back("-g" + s);
        many_words.push_back(s);
    }
    several.push_back(many_grips);
    several.push_back(many_words);
    many_grips.push_back("-G3");
    several.push_back(many_grips);
    for (const auto& row : several) {
        EXPECT_NE(read_mode_of(row), ReadMode::lines) << row[0];
        rows.push_back(row);
    }
    Random next{2027};
    for (int round = 0; round < 3; ++round) {
        const std::string input = random_text(next, round % 2 == 1);
        for (const auto& row : rows) {
            std::string name;
            for (const std::string& w : row) name += w + " ";
            const std::string fast = run_on(input, row);
            EXPECT_GT(fast.size(), 1000u) << name;
            EXPECT_NE(fast.find("over capacity"), std::string::npos) << name;
            const std::vector<std::vector<std::string>> slow_forms = {
                {"-i1"}, {"-x99"}, {"-x6"}, {"-o1"}, {"-qzzzz", "-rzzzz"}};
            for (const auto& slow : slow_forms) {
                // Options come before the plain words.
                std::vector<std::string> args = row;
                args.insert(args.begin(), slow.begin(), slow.end());
                // -x6 makes its own exit code: only the texts are compared.
                auto texts = [&slow](const std::string& r) { return slow[0] == "-x6" ? r.substr(0, r.rfind("--- code")) : r; };
                EXPECT_EQ(texts(fast), texts(run_on(input, args))) << name << "against " << slow[0] << ", round " << round;
            }
        }
    }
}

// In a UTF-8 locale the fast paths that count letters (a case change by
// letters on top of the byte map, the block search that ignores case)
// against the same runs made to go line by line, on text of letters whose
// long lines are cut at the width inside letters.
TEST(FastPaths, AgreeWithTheLinePathInLetters) {
    const std::vector<std::string> utf8 = {"LC_ALL=C.UTF-8"};
    std::vector<std::vector<std::string>> rows = {
        {"-t1"},         {"-t2"},         {"-t2", "-t0"},  {"-qa", "-rb", "-t1"}, {"-Qt", "-RT", "-t2"},  {"-gété", "-G3"},
        {"-gσ", "-G3"},  {"-g\u212A", "-G3"}, {"-gthé"},         {"-C1", "thé"},          {"-C1", "ſa"},
        {"-gété", "-G3", "-t1"}, {"-gσ", "-G3", "-y2"},
    };
    // Several strings that ignore case, each run searching them in whole
    // blocks: ASCII letters whose case class holds letters of other lengths
    // (ſ and s, K and k), others with none (a, t), letters of several
    // bytes, and as many as take the automaton.
    std::vector<std::vector<std::string>> several = {
        {"-gsa", "-gk", "-G3"},  {"-gAa", "-gTAB", "-G3"}, {"-gthé", "-gσ", "-gſA", "-G3"},
        {"-C1", "SA", "zz"},    {"-C1", "ÉTÉ", "中文"},   {"-gΣΟΦ", "-gÉTÉ x", "-G3", "-t2"},
        {"-G3"},
    };
    for (const char* word : {"thé", "σοφός", "ſa", "\u212A", "中文", "ÉTÉ", "ὀΔ", "ßẞ", "e\xcc\x81", "\xc3", "zq", "Aa"}) {
        several.back().push_back(std::string("-g") + word);
        several.back().push_back(std::string("-g") + word + "s");
    }
    for (const auto& row : several) {
        EXPECT_NE(read_mode_of(row, Letters::utf8), ReadMode::lines) << row[0];
        rows.push_back(row);
    }
    Random next{4242};
    for (int round = 0; round < 2; ++round) {
        const std::string input = random_text(next, round % 2 == 1, true);
        for (const auto& row : rows) {
            std::string name;
            for (const std::string& w : row) name += w + " ";
            const std::string fast = run_on(input, row, {}, utf8);
            EXPECT_GT(fast.size(), 1000u) << name;
            EXPECT_NE(fast.find("over capacity"), std::string::npos) << name;
            for (const auto& slow : std::vector<std::vector<std::string>>{{"-i1"}, {"-o1"}, {"-qzzzz", "-rzzzz"}}) {
                std::vector<std::string> args = row;
                args.insert(args.begin(), slow.begin(), slow.end());
                EXPECT_EQ(fast, run_on(input, args, {}, utf8)) << name << "against " << slow[0] << ", round " << round;
            }
        }
    }
}

// Every rule that asks whether a line is blank, on short inputs whose
// texts are known, by the fast way and by each way that goes line by line
// or takes the output stage's full way: a short way that skips the blank
// test shows here. A line of blanks, and one the mask empties, are blank.
TEST(FastPaths, BlankLinesMeetTheirRules) {
    struct Case {
        std::vector<std::string> args;
        std::string input;
        std::string expected;
    };
    const std::vector<Case> cases = {
        // The -) texts are not written after a blank line.
        {{"-g ", "-(<", "-)>"}, " \na \n", "< \n<a \n>"},
        {{"-g\t", "-)>"}, "\t\nb\t\n", "\t\nb\t\n>"},
        {{"-mab", "-)>", "-gthe"}, "the x\n", ""},
        {{"-mab", "-)>", "-gthe"}, "the x\nthe ab\n", "ab>"},
        {{"-y0"}, "a\n\n \n\t\nb\n", "a\n\nb\n"},
        {{"-y1"}, "a\n\n \n\t\nb\n", "a\nb\n"},
        {{"-Y0"}, "a\nb\n \n\nc\n", "a b   \n\nc "},
    };
    const std::vector<std::vector<std::string>> forms = {{}, {"-i1"}, {"-x99"}, {"-o1"}, {"-N999"}, {"-qzzzz", "-rzzzz"}};
    for (const Case& c : cases) {
        std::string name;
        for (const std::string& w : c.args) name += w + " ";
        for (const auto& form : forms) {
            std::vector<std::string> args = form;
            args.insert(args.end(), c.args.begin(), c.args.end());
            EXPECT_EQ(run_on(c.input, args), c.expected + "\n--- error:\n\n--- code 0")
                << name << "with " << (form.empty() ? "nothing" : form[0]);
        }
    }
}

// The search of several strings is prepared once for a run and serves
// each of its inputs, one after another in the reader's one buffer: files
// that end without a line feed, an empty one, and the -: lines first.
TEST(FastPaths, SeveralStringsOverSeveralInputs) {
    Random next{31};
    const std::vector<std::string> files = {random_text(next, false), "", "zq\nthe", random_text(next, true)};
    const std::vector<std::string> inputs = {"-ff0", "-ff1", "-ff2", "-ff3", "-:zq foo", "-:bar"};
    const std::vector<std::vector<std::string>> rows = {
        {"-gzq", "-gfoo", "-gAa"}, {"-gzq", "-gthe", "-G3", "-t1"}, {"zq", "foo", "bar"}, {"-C1", "ZQ", "AA", "tab"}};
    for (const auto& row : rows) {
        std::vector<std::string> fast = inputs;
        fast.insert(fast.end(), row.begin(), row.end());
        std::vector<std::string> slow = {"-i1"};
        slow.insert(slow.end(), fast.begin(), fast.end());
        const std::string got = run_on("", fast, files);
        EXPECT_GT(got.size(), 1000u) << row[0];
        EXPECT_EQ(got, run_on("", slow, files)) << row[0];
    }
}

// -y2 keeps a view of the last line it passed, copied only when the reader
// moves its lines: repeats that straddle every block boundary, against the
// simple form of dropping each line equal to the one before.
TEST(FastPaths, RepeatedLinesAcrossReads) {
    Random next{5};
    std::string input, want, previous;
    while (input.size() < 1200000) {
        std::string line(900 + next() % 300, static_cast<char>('a' + next() % 3));
        line += '\n';
        for (unsigned copies = 1 + next() % 3; copies > 0; --copies) input += line;
        if (line != previous) want += line;
        previous = line;
    }
    EXPECT_EQ(run_on(input, {"-y2"}), want + "\n--- error:\n\n--- code 0");
}

}  // namespace
}  // namespace vx
