// Output line formatting: affixes and numbers, side texts, the width with
// wrapping, word protection and padding, and the header forms.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "fake_system.h"
#include "text/format_line.h"
#include "text_printer.h"

namespace vx {
namespace {

// A stream over a file of the fake system, read back as a string.
class Capture {
public:
    Capture() {
        int error = 0;
        stream_ = std::make_unique<platform::Stream>(system_.open("out", platform::OpenMode::write, error), "out");
    }
    platform::Stream& stream() { return *stream_; }
    // Flushes first, so that text still held in the stream reaches the file before it is read. A
    // file without content reads as an empty string, which is what the empty-line cases compare
    // against.
    std::string text() {
        stream_->flush();
        return system_.content("out").value_or("");
    }

private:
    // Must stay declared before stream_: members are destroyed in reverse order, so the stream
    // goes away while the system it was opened on still exists.
    fake::FakeSystem system_;
    std::unique_ptr<platform::Stream> stream_;
};

// Builds the list in argument order, giving every node the same 'b' tag.
List texts(std::initializer_list<const char*> items) {
    List l;
    for (const char* t : items) l.push_back(make_node(t, 'b'));
    return l;
}

TEST(WriteLine, WidthWrappingAndPadding) {
    struct Case {
        const char* name;
        std::string line;
        std::int16_t width;
        bool protect;
        int pad;
        std::string expected;
        // Expected return value of write_line. It counts pieces, not line feeds: "abc\n\n" is one
        // piece, and an empty line gives 0.
        int pieces;
    };
    // The width leaves out the line feed. With width 10, "hello world again" is cut at the last
    // blank that fits, giving "hello " with its blank kept; with width 5, "hello" already fills
    // the piece and the blank after it is dropped. Padding fills up to the width, so "gh" gets six
    // blanks at width 8. A line without a final feed, such as "abcdefg", ends without one.
    const Case cases[] = {
        {"no width", "a b\n", -1, false, 0, "a b\n", 1},
        {"break at an earlier blank keeps it", "hello world again\n", 10, false, 0, "hello \nworld \nagain\n", 3},
        {"blank after a full piece is passed over", "hello world\n", 5, false, 0, "hello\nworld\n", 2},
        {"a long word is cut", "abcdefg", 3, false, 0, "abc\ndef\ng", 3},
        {"word protection keeps a long word", "abcdefg", 3, true, 0, "abcdefg", 1},
        {"protected word then more", "abcdefg hi\n", 3, true, 0, "abcdefg\nhi\n", 2},
        {"pad and wrap", "ab cd ef gh\n", 8, false, 1, "ab cd ef\ngh      \n", 2},
        {"pad without breaking", "ab\n", 8, false, 2, "ab      \n", 1},
        {"pad without breaking, longer line whole", "abcdefghij\n", 8, false, 2, "abcdefghij\n", 1},
        {"trailing blanks go before wrapping", "ab   \n", 2, false, 0, "ab\n", 1},
        {"leading blanks count in the first piece", "  abcd\n", 4, false, 0, "  \nabcd\n", 2},
        {"only blanks and feeds after the width", "abc  \n\n", 3, false, 0, "abc\n\n", 1},
        {"empty line writes nothing", "", 5, false, 0, "", 0},
    };
    for (const Case& c : cases) {
        // A new capture for each row keeps the output of one case out of the next.
        Capture out;
        LineFormat f;
        f.width = c.width;
        f.protect_words = c.protect;
        f.pad_mode = c.pad;
        // Called once the options are set and before write_line; it takes no arguments, so it has
        // the format itself to work from.
        f.decide_kind();
        EXPECT_EQ(write_line(out.stream(), out.stream(), c.line, f, 0), c.pieces) << c.name;
        EXPECT_EQ(out.text(), c.expected) << c.name;
    }
}

TEST(WriteLine, AffixesNumbersAndSideTexts) {
    // These lists are named locals because LineFormat holds pointers to them; they have to outlive
    // every write_line call in the loop.
    const List semicolon = texts({";"});
    const List number = texts({"#"});
    const List brackets = texts({"[", "]"});
    struct Case {
        const char* name;
        std::string line;
        const List* prefixes;
        const List* suffixes;
        int numbering;
        std::string left, right;
        std::int16_t width;
        std::string expected;
    };
    const Case cases[] = {
        {"-e replaces the line feed", "a\n", nullptr, &semicolon, 0, "", "", -1, "a;"},
        {"-b# with numbering", "x\n", &number, nullptr, 1, "", "", -1, "7x\n"},
        {"-b# without numbering", "x\n", &number, nullptr, 0, "", "", -1, "#x\n"},
        {"two prefixes", "x\n", &brackets, nullptr, 0, "", "", -1, "[]x\n"},
        {"right text before the line feed", "x\n", nullptr, nullptr, 0, "", "R\n", -1, "xR\n"},
        {"left text", "x\n", nullptr, nullptr, 0, "L\n", "", -1, "Lx\n"},
        {"several line feeds become one", "x\n\n", nullptr, nullptr, 0, "", "R", -1, "xR\n"},
        {"-e on each wrapped piece", "ab cd\n", nullptr, &semicolon, 0, "", "", 3, "ab ;cd;"},
        {"an empty line writes no affixes", "", &brackets, &semicolon, 0, "", "", -1, ""},
    };
    for (const Case& c : cases) {
        Capture out;
        LineFormat f;
        f.prefixes = c.prefixes;
        f.suffixes = c.suffixes;
        f.numbering_mode = c.numbering;
        f.width = c.width;
        f.decide_kind();
        // Passing the same stream twice puts affixes and line text in one file, so their relative
        // order is checked too.
        write_line(out.stream(), out.stream(), c.line, f, 7, c.left, c.right);
        EXPECT_EQ(out.text(), c.expected) << c.name;
    }
}

TEST(WriteLine, AffixesGoToTheirOwnStream) {
    // Each capture has its own fake system, so the two files named "out" don't collide.
    Capture affix, line;
    const List gt = texts({">"});
    LineFormat f;
    f.prefixes = &gt;
    f.decide_kind();
    write_line(affix.stream(), line.stream(), "x\n", f, 0);
    EXPECT_EQ(affix.text(), ">");
    EXPECT_EQ(line.text(), "x\n");
}

TEST(WriteTexts, NumberReplacesALeadingHash) {
    Capture out;
    // Only a hash at the start of a text is replaced: "#:" becomes "-12:", while "a#" is written
    // as it stands. The sign of a negative number is kept.
    write_texts(out.stream(), texts({"#:", "a#", "#"}), -12, 2);
    EXPECT_EQ(out.text(), "-12:a#-12");
}

TEST(StripLineFeeds, RemovesAllAtTheEnd) {
    Text a("x\n\n"), b("x"), c("\n");
    EXPECT_TRUE(strip_line_feeds(a));
    EXPECT_EQ(a, "x");
    // The result tells whether a feed was removed, so text without one returns false.
    EXPECT_FALSE(strip_line_feeds(b));
    EXPECT_TRUE(strip_line_feeds(c));
    EXPECT_EQ(c, "");
}

TEST(WriteHeader, TheFourForms) {
    struct Case {
        HeaderKind kind;
        std::optional<std::string_view> output;
        bool console;
        std::string expected;
    };
    // The first two flags replace the file name with a fixed label, while no_stream keeps the name
    // and changes the leading word to NONE. An output name adds the " TO " part. For the console
    // the header ends in a carriage return instead of a line feed.
    const Case cases[] = {
        {{.colon_lines = true}, std::nullopt, false, "INPUT [1]: CMD LINE:\n"},
        {{.standard_input = true}, std::nullopt, false, "INPUT [1]: STDIN:\n"},
        {{.no_stream = true}, std::nullopt, false, "NONE [1]: a.txt\n"},
        {{}, std::nullopt, false, "INPUT [1]: a.txt\n"},
        {{}, "OUT.TMP", false, "INPUT [1]: a.txt TO OUT.TMP\n"},
        {{}, std::nullopt, true, "INPUT [1]: a.txt\r"},  // not a terminal: nothing to clear
    };
    for (const Case& c : cases) {
        Capture out;
        write_header(out.stream(), c.kind, 1, "a.txt", c.console, c.output);
        EXPECT_EQ(out.text(), c.expected);
    }
}

}  // namespace
}  // namespace vx
