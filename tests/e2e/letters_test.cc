// End-to-end: letters are bytes in the C locale and UTF-8 characters in a
// UTF-8 locale. Each row runs once in each and gives what each writes, for
// every operation that counts letters, on accented, wide, combining and
// four-byte letters and on bytes that start no valid sequence.
#include <gtest/gtest.h>

#include "e2e.h"

using vx_e2e::Case;

namespace {

// Checks a command-line text tool through tables of arguments, input and expected output. Most
// tests hand their rows to one helper, which turns each row into two cases that differ only in
// LC_ALL and the expected text, then runs the whole batch at once. The last test builds its cases
// directly, because there the environment is what varies. Expected bytes are spelled out in hex
// wherever a letter gets cut.
struct BothWays {
    std::string name;
    std::vector<std::string> args;
    std::string in;
    std::string bytes;  // what LC_ALL=C writes
    std::string utf8;   // what LC_ALL=C.UTF-8 writes
};

void run_both_ways(const std::vector<BothWays>& rows) {
    std::vector<Case> cases;
    for (const BothWays& r : rows) {
        // The suffix on the name tells which of the two runs failed, since both share arguments
        // and input.
        cases.push_back({.name = r.name + " (C)", .args = r.args, .in = r.in, .out = r.bytes, .env = {"LC_ALL=C"}});
        cases.push_back(
            {.name = r.name + " (UTF-8)", .args = r.args, .in = r.in, .out = r.utf8, .env = {"LC_ALL=C.UTF-8"}});
    }
    vx_e2e::run_cases(cases);
}

// Pieces of n bytes of s, each followed by a line feed.
std::string byte_pieces(const std::string& s, std::size_t n) {
    std::string out;
    // substr clamps the last piece, so 15 bytes in pieces of 4 give 4, 4, 4 and 3. n must not be
    // zero, or the loop never ends; an empty s gives no line feed at all.
    for (std::size_t i = 0; i < s.size(); i += n) out += s.substr(i, n) + "\n";
    return out;
}

}  // namespace

// What a new user tries first, in bytes and in letters.
TEST(Letters, WhatANewUserTriesFirst) {
    // é is C3 A9, so two letters of "héllo" are h and C3 in bytes. Literals such as "\xa9\xc3"
    // "ba" are split because a hex escape would otherwise take in the b and a as further digits.
    run_both_ways({
        {"-t1 keeps sharp s", {"-t1"}, "straße éçà\n", "STRAßE éçà\n", "STRAßE ÉÇÀ\n"},
        {"-l1L2 takes two letters", {"-l1L2"}, "héllo\n", "h\xc3\n", "hé\n"},
        {"-t3 reverses letters", {"-t3"}, "abé\n", "\xa9\xc3" "ba\n", "éba\n"},
    });
}

TEST(Letters, Positions) {
    // 中 is E4 B8 AD, so its second byte is B8. In the cut-off row, E4 B8 is followed by z instead
    // of a third byte, so E4 alone is letter 2 and B8 would be letter 3.
    run_both_ways({
        {"wide", {"-l2L2"}, "中文字\n", "\xb8\n", "文\n"},
        {"a combining mark is a letter of its own", {"-l2L2"}, "e\xcc\x81x\n", "\xcc\n", "\xcc\x81\n"},
        {"emoji", {"-l2L2"}, "a😀b\n", "\xf0\n", "😀\n"},
        {"open range", {"-l2"}, "été!\n", "\xa9t\xc3\xa9!\n", "té!\n"},
        {"beyond the line", {"-l9"}, "été\n", "\n", "\n"},
        {"invalid bytes are letters of their own", {"-l2L3"}, "a\x80\xff" "b\n", "\x80\xff\n", "\x80\xff\n"},
        {"a cut-off sequence is letters of its own", {"-l2L2"}, "a\xe4\xb8z\n", "\xe4\n", "\xe4\n"},
        {"word gaps are the same either way", {"-s2S2"}, "un été chaud\n", " été \n", " été \n"},
    });
}

TEST(Letters, Reversal) {
    // Reversal moves whole letters: after z comes CC 81 and then e, so the mark now sits on the z.
    // Bytes that form no letter come out alike in both locales.
    run_both_ways({
        {"wide", {"-t3"}, "中文\n", "\x87\x96\xe6\xad\xb8\xe4\n", "文中\n"},
        {"a combining mark parts from its letter", {"-t3"}, "e\xcc\x81z\n", "z\x81\xcc" "e\n", "z\xcc\x81" "e\n"},
        {"emoji", {"-t3"}, "a😀\n", "\x80\x98\x9f\xf0" "a\n", "😀a\n"},
        {"invalid bytes stay as they are", {"-t3"}, "a\x80\xff\n", "\xff\x80" "a\n", "\xff\x80" "a\n"},
        {"a cut-off sequence", {"-t3"}, "\xe4\xb8" "a\n", "a\xb8\xe4\n", "a\xb8\xe4\n"},
    });
}

TEST(Letters, Case) {
    // Changing case can change the length: C8 BA becomes the three bytes E2 B1 A5. Where -l2 and
    // -t1 meet, the cut comes first, so "éa" leaves A9 61 in bytes and only the a is raised.
    // Replaced text is raised too: a becomes b, then B.
    run_both_ways({
        {"final sigma", {"-t1"}, "ὀδός σοφός\n", "ὀδός σοφός\n", "ὈΔΌΣ ΣΟΦΌΣ\n"},
        {"lower case", {"-t2"}, "ÀÉ ÇA\n", "ÀÉ Ça\n", "àé ça\n"},
        {"a letter whose case is of another length", {"-t2"}, "\xc8\xba\n", "\xc8\xba\n", "\xe2\xb1\xa5\n"},
        {"wide and emoji have no case", {"-t1"}, "中😀x\n", "中😀X\n", "中😀X\n"},
        {"invalid bytes pass", {"-t1"}, "a\x80\xff\xe4\xb8z\n", "A\x80\xff\xe4\xb8Z\n", "A\x80\xff\xe4\xb8Z\n"},
        {"on a line the stages cut first", {"-t1", "-l2"}, "éa\n", "\xa9" "A\n", "A\n"},
        {"-t1 with a replacement of bytes", {"-t1", "-qa", "-rb"}, "àa\n", "àB\n", "ÀB\n"},
    });
}

TEST(Letters, Width) {
    // Five letters, 15 bytes, ten columns.
    const std::string wide = "中文字中文";
    const std::string marks = "e\xcc\x81" "e\xcc\x81" "e\xcc\x81";
    // With -w3 a second emoji would need four columns, so each line holds one and leaves a column
    // unused. In the padding row 中文 already fills six bytes, but only four columns, hence two
    // blanks in UTF-8.
    run_both_ways({
        {"wide letters take two columns", {"-w4"}, wide + "\n", byte_pieces(wide, 4), "中文\n字中\n文\n"},
        {"a combining mark takes none", {"-w2"}, marks + "\n", byte_pieces(marks, 2),
         "e\xcc\x81" "e\xcc\x81\ne\xcc\x81\n"},
        {"emoji", {"-w3"}, "😀😀\n", "\xf0\x9f\x98\n\x80\xf0\x9f\n\x98\x80\n", "😀\n😀\n"},
        {"wrapping at blanks", {"-w4", "-W2"}, "é é é\n", "é  \né  \né  \n", "é é \né   \n"},
        {"padding", {"-w6", "-W3"}, "中文\n", "中文\n", "中文  \n"},
        {"invalid bytes take a column each", {"-w2"}, "\x80\xff\xe4\xb8\n", "\x80\xff\n\xe4\xb8\n",
         "\x80\xff\n\xe4\xb8\n"},
    });
}

TEST(Letters, SearchesThatIgnoreCase) {
    // Matches may differ in length from the pattern: ſ is two bytes, S and s one, so a replacement
    // must skip what was matched in the text. In the last row A9 is also the second byte of é,
    // which matches in C but not in UTF-8.
    run_both_ways({
        {"grip, accented", {"-G3", "-gÉCOLE"}, "école\nECOLE\n", "", "école\n"},
        {"grip, sigma in all three forms", {"-G3", "-gσ"}, "ΟΔΟΣ\nοδος\nοδοσ\n", "οδοσ\n", "ΟΔΟΣ\nοδος\nοδοσ\n"},
        {"grip, the Kelvin sign", {"-G3", "-gk"}, "5 \u212A\nwide\n", "", "5 \u212A\n"},
        {"grip, whole line", {"-c0", "-G2", "-gstraße", "-:STRAẞE"}, "", "", "STRAẞE"},
        {"grip, normalised blanks", {"-c0", "-G5", "-gÉ  À", "-:x \té à"}, "", "", "x \té à"},
        {"several grips", {"-G3", "-gZZ", "-gÉTÉ"}, "un été\nun hiver\n", "", "un été\n"},
        {"marker", {"-M3", "-pDÉBUT", "-PFIN"}, "a\ndébut\nb\nfin\nc\n", "a\ndébut\nb\nfin\nc\n", "a\nfin\nc\n"},
        {"non-grip word", {"-C1", "école"}, "ÉCOLE\nx\n", "ÉCOLE\nx\n", "x\n"},
        {"replacement, accented", {"-Qé", "-RE"}, "ÉtÉ été\n", "ÉtÉ EtE\n", "EtE EtE\n"},
        {"replacement of long s: the match is its length", {"-Qſ", "-Rs"}, "Sſs\n", "Sss\n", "sss\n"},
        {"replacement at the start", {"-j4", "-Qſa", "-RX"}, "SAb\n", "SAb\n", "Xb\n"},
        {"single letters ignoring case", {"-Qs", "-R_"}, "Sſs\n", "_ſ_\n", "___\n"},
        {"delimiters", {"-C2", "-dÉ", "-DÀ"}, "xéyày\n", "", "y"},
        {"delimiters kept as the text has them", {"-C2", "-n1", "-dÉ", "-DÀ"}, "xéyày\n", "", "éyà"},
        {"mask", {"-C3", "-mÉTÉ"}, "un été chaud\n", "", "été"},
        {"an invalid byte matches only itself", {"-G3", "-g\xa9"}, "é\n\xa9\n", "é\n\xa9\n", "\xa9\n"},
    });
}

TEST(Letters, WildCardAndEachLetter) {
    // In bytes the placeholder 中 is only its first byte, E4; B8 AD stay as plain text. For C3 that
    // writes B8 AD [C3 B8 AD], then C3 itself.
    run_both_ways({
        {"? is one letter", {"-G11", "-gh?llo"}, "héllo\nhello\n", "hello\n", "héllo\nhello\n"},
        {"? with case ignored", {"-G13", "-gÉ??O"}, "écho\n", "", "écho\n"},
        {"? over a wide letter and an emoji", {"-G10", "-g??\n"}, "中😀\nab\n", "ab\n", "中😀\nab\n"},
        {"-A before every letter", {"-A."}, "é中\n", ".\xc3.\xa9.\xe4.\xb8.\xad\n", ".é.中\n"},
        {"-A with the placeholder", {"-/255A?<?>"}, "é\n", "<\xc3>\xc3<\xa9>\xa9\n", "<é>é\n"},
        {"-A with a placeholder of several bytes", {"-/255A中[中]"}, "é\n",
         "\xb8\xad[\xc3\xb8\xad]\xc3\xb8\xad[\xa9\xb8\xad]\xa9\n", "[é]é\n"},
    });
}

// The locale is the first of LC_ALL, LC_CTYPE and LANG that is set and not
// empty; its name alone decides.
TEST(Letters, TheLocaleNames) {
    std::vector<Case> cases;
    struct Env {
        std::vector<std::string> env;
        bool utf8;
    };
    // The row with no variables expects bytes, so it holds only if no UTF-8 locale reaches the
    // tool from the tester's own environment. An empty LC_ALL is passed over, while LC_ALL=C hides
    // a UTF-8 LANG.
    const Env envs[] = {
        {{}, false},
        {{"LANG=C.UTF-8"}, true},
        {{"LANG=de_DE.utf8@euro"}, true},
        {{"LC_ALL=", "LC_CTYPE=en_US.UTF-8"}, true},
        {{"LC_ALL=C", "LANG=C.UTF-8"}, false},
        {{"LC_CTYPE=POSIX", "LANG=C.UTF-8"}, false},
        {{"LANG=en_US.ISO-8859-1"}, false},
        {{"LC_ALL=xx_YY.UTF-8"}, true},  // no such locale is installed: the name decides
    };
    for (const Env& e : envs) {
        std::string name = "-l1L2 with";
        for (const std::string& v : e.env) name += " " + v;
        cases.push_back({.name = name, .args = {"-l1L2"}, .in = "héllo\n", .out = e.utf8 ? "hé\n" : "h\xc3\n", .env = e.env});
    }
    vx_e2e::run_cases(cases);
}
