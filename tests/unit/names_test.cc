// File names for filewise output on the fake system: joined name parts,
// absolute forms, output names, directories probed and made, the copy back.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fake_system.h"
#include "files/names.h"

namespace vx {
namespace {

List list_of(std::initializer_list<const char*> texts) {
    List l;
    for (const char* t : texts) l.push_back(make_node(t));
    return l;
}

TEST(JoinWith, PutsTheSeparatorBetweenTexts) {
    struct Case {
        std::initializer_list<const char*> texts;
        const char* expected;
    };
    const Case cases[] = {
        {{}, "a.txt"},
        {{"X"}, "X"},
        {{"X", "Y"}, "Xa.txtY"},
        {{"X", "Y", "Z"}, "Xa.txtYa.txtZ"},
        {{"", ".bak"}, "a.txt.bak"},
    };
    for (const Case& c : cases) EXPECT_EQ(join_with("a.txt", list_of(c.texts)), c.expected) << c.expected;
}

TEST(CanonicalPath, AbsoluteAndLexicallyClean) {
    fake::FakeSystem system;  // current directory /work
    struct Case {
        const char* name;
        const char* expected;
    };
    const Case cases[] = {
        {"a.txt", "/work/a.txt"},
        {"A.Txt", "/work/A.Txt"},  // case is kept
        {"./a.txt", "/work/a.txt"},
        {"sub//a.txt", "/work/sub/a.txt"},
        {"sub/./a.txt", "/work/sub/a.txt"},
        {"sub/../a.txt", "/work/a.txt"},
        {"x/y/../../a.txt", "/work/a.txt"},
        {"../b/a.txt", "/b/a.txt"},
        {"/abs//x/./y", "/abs/x/y"},
        {"a.b.", "/work/a.b."},  // a trailing dot is part of the name
        {"sub/", "/work/sub/"},  // a directory stays one
        {"sub/.", "/work/sub/"},
        {"sub/..", "/work/"},
        {".", "/work/"},
        {"", "/work/"},
        {"/", "/"},
        {"//", "/"},
        {"/../x", "/../x"},  // nothing before the .. to take away
        {"../../x", "/../x"},
    };
    for (const Case& c : cases) EXPECT_EQ(canonical_path(system, c.name), c.expected) << c.name;

    // A link before ".." gives way to where it leads first, as the kernel
    // walks the name; ".." after a plain directory stays lexical.
    system.add_directory("real/sub/deeper");
    system.add_link("link", "real/sub");
    system.add_link("abs", "/work/real/sub/deeper");
    system.add_link("real/sub/up", "..");
    const Case linked[] = {
        {"link/../a.txt", "/work/real/a.txt"},
        {"link/sub2/../a.txt", "/work/link/a.txt"},  // sub2 is no link: the lexical step is right
        {"link/deeper/../../x", "/work/real/x"},
        {"abs/../../x", "/work/real/x"},
        {"./link/..", "/work/real/"},
        {"real/sub/up/../x", "/work/x"},  // up leads to /work/real, whose parent is /work
        {"real/sub/../x", "/work/real/x"},
    };
    for (const Case& c : linked) EXPECT_EQ(canonical_path(system, c.name), c.expected) << c.name;

    system.set_current_directory("/");
    EXPECT_EQ(canonical_path(system, "a.txt"), "/a.txt");
    system.set_current_directory("");  // the system does not say
    EXPECT_EQ(canonical_path(system, "a.txt"), "/a.txt");
}

TEST(SameFile, SeesEveryFormAndEveryLink) {
    fake::FakeSystem system;
    system.add_file("a.txt", "A\n");
    system.add_file("b.txt", "A\n");
    system.add_hard_link("hard.txt", "a.txt");
    system.add_link("soft.txt", "a.txt");
    EXPECT_TRUE(same_file(system, "a.txt", "/work/a.txt"));
    EXPECT_TRUE(same_file(system, "a.txt", "sub/../a.txt"));
    EXPECT_TRUE(same_file(system, "a.txt", "hard.txt"));
    EXPECT_TRUE(same_file(system, "soft.txt", "a.txt"));
    EXPECT_TRUE(same_file(system, "gone.txt", "./gone.txt"));  // equal names need no file
    EXPECT_FALSE(same_file(system, "a.txt", "b.txt"));
    EXPECT_FALSE(same_file(system, "a.txt", "A.TXT"));
    EXPECT_FALSE(same_file(system, "gone.txt", "other.txt"));
}

TEST(OutputFileName, FromTheInputNameAndTheLists) {
    fake::FakeSystem system;
    struct Case {
        const char* input;
        std::initializer_list<const char*> search;   // as the settings keep them: upper-cased
        std::initializer_list<const char*> replace;  // as written
        std::initializer_list<const char*> parts;
        std::int16_t strip;
        const char* expected;
    };
    const Case cases[] = {
        {"sub/a.txt", {}, {}, {}, 0, "/work/sub/a.txt"},  // the input itself
        {"a.txt", {}, {}, {}, 0, "/work/a.txt"},
        {"sub/a.txt", {".TXT"}, {".bak"}, {}, 0, "/work/sub/a.bak"},
        {"sub/a.TxT", {".TXT"}, {".Bak"}, {}, 0, "/work/sub/a.Bak"},  // matched in any case, put as written
        {"X.md", {"X", "Y"}, {"Y", "Z"}, {}, 0, "/work/Z.md"},         // pairs in order
        {"ab", {"A", "B"}, {"1"}, {}, 0, "/work/1b"},                  // pairs stop at the shorter list
        {"sub.d/a.txt", {".D"}, {".e"}, {}, 0, "/work/sub.d/a.txt"},   // only the last component
        {"sub/a.txt", {}, {}, {"out/", ""}, 0, "/work/sub/out/a.txt"},
        {"sub/a.txt", {}, {}, {"X"}, 0, "/work/sub/X"},  // one part: the same name for every input
        {"a.txt", {}, {}, {"pre-", "-mid-", "-post"}, 0, "/work/pre-a.txt-mid-a.txt-post"},
        {"sub/a.txt", {}, {}, {"/abs/", ""}, 0, "/abs/a.txt"},  // an absolute result drops the directory
        {"a.txt", {}, {}, {"sub/"}, 0, "/work/sub/"},           // a directory, never a file called sub
        {"sub/deep/a.txt", {}, {}, {}, -1, "/work/deep/a.txt"},
        {"sub/deep/a.txt", {}, {}, {}, -2, "/work/a.txt"},
        {"sub/deep/a.txt", {}, {}, {}, -5, "/work/a.txt"},  // fewer directories: the last component
        {"a.txt", {}, {}, {}, -1, "/work/a.txt"},
        {"sub/deep/a.txt", {"DEEP"}, {"flat"}, {}, -1, "/work/flat/a.txt"},  // the directories left are replaced in
        {"sub/deep/a.txt", {}, {}, {"new/", ""}, -1, "/work/new/deep/a.txt"},
        {"/abs/sub/a.txt", {}, {}, {}, -2, "/work/sub/a.txt"},  // the leading "/" counts as the first
        {"./a.txt", {}, {}, {}, 0, "/work/a.txt"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(output_file_name(system, c.input, list_of(c.search), list_of(c.replace), list_of(c.parts), c.strip),
                  c.expected)
            << c.input << " strip " << c.strip;
    }
}

TEST(EnsureDirectories, ProbesAndMakesEachMissingOne) {
    fake::FakeSystem system;
    system.add_file("file", "");
    system.add_directory("ro");
    system.make_read_only("ro");

    EXPECT_EQ(ensure_directories(system, "f.txt", true), 0);  // no directory to test
    EXPECT_EQ(ensure_directories(system, "/f.txt", true), 0);
    EXPECT_EQ(ensure_directories(system, "/work/f.txt", true), 0);
    EXPECT_EQ(ensure_directories(system, "/work/new/sub/f.txt", true), -1);
    EXPECT_EQ(ensure_directories(system, "/work/new/sub/f.txt", false), 2);
    EXPECT_TRUE(system.exists("/work/new/sub"));
    EXPECT_EQ(ensure_directories(system, "/work/new/sub/f.txt", true), 0);
    EXPECT_EQ(ensure_directories(system, "/work/new/sub/f.txt", false), 0);
    EXPECT_EQ(ensure_directories(system, "rel/x/", false), 2);  // relative, ending in a directory
    EXPECT_TRUE(system.exists("/work/rel/x"));

    // A creation that fails gives the complement of the number made before.
    EXPECT_EQ(ensure_directories(system, "/work/file/x/f.txt", true), -1);
    EXPECT_EQ(ensure_directories(system, "/work/file/x/f.txt", false), ~0);
    EXPECT_EQ(ensure_directories(system, "/work/two/ro/x", false), 2);
    EXPECT_EQ(ensure_directories(system, "/work/ro/x/y/f.txt", false), ~0);
    EXPECT_FALSE(system.exists("/work/ro/x"));
}

// The copy and the comparison work on open files, from their first byte
// whatever was read or written before.
TEST(CopyInto, KeepsTheDestinationFileAndReportsEachFailure) {
    CopyBuffer buffer;
    fake::FakeSystem system;
    system.add_file("new.txt", "new text\n");
    system.add_file("a.txt", "old and longer text\n");
    system.add_hard_link("link.txt", "a.txt");
    const auto open = [&](const char* name, platform::OpenMode mode) {
        int error = 0;
        return system.open(name, mode, error);
    };
    {
        const auto source = open("new.txt", platform::OpenMode::read);
        const auto destination = open("a.txt", platform::OpenMode::update);
        char byte;
        ASSERT_EQ(source->read(&byte, 1), 1);
        EXPECT_EQ(copy_into(*source, *destination, buffer), copy_done);
    }
    EXPECT_EQ(system.content("a.txt"), "new text\n");
    EXPECT_EQ(system.content("link.txt"), "new text\n");  // the same file, written into
    EXPECT_EQ(system.open_files(), 0);

    system.add_file("big.txt", std::string(300000, 'x'));
    system.fail_reads_at("big.txt", 200000);
    system.add_file("b.txt", "");
    system.add_file("c.txt", "");
    system.fail_syncs("c.txt");
    {
        const auto big = open("big.txt", platform::OpenMode::read);
        const auto b = open("b.txt", platform::OpenMode::update);
        EXPECT_EQ(copy_into(*big, *b, buffer), copy_write_failed);
        const auto source = open("new.txt", platform::OpenMode::read);
        const auto c = open("c.txt", platform::OpenMode::update);
        EXPECT_EQ(copy_into(*source, *c, buffer), copy_sync_failed);
        const auto read_only = open("a.txt", platform::OpenMode::read);
        EXPECT_EQ(copy_into(*source, *read_only, buffer), copy_emptying_failed);
        EXPECT_EQ(system.content("a.txt"), "new text\n");
        system.fail_writes_after("a.txt", 3);
        const auto a = open("a.txt", platform::OpenMode::update);
        EXPECT_EQ(copy_into(*source, *a, buffer), copy_write_failed);
    }
    EXPECT_EQ(system.open_files(), 0);
}

TEST(SameBytes, ComparesWholeFilesFromTheirStart) {
    CopyBuffer buffer;
    fake::FakeSystem system;
    const std::string big(300000, 'x');
    std::string big_other = big;
    big_other[250000] = 'y';
    system.add_file("a", big);
    system.add_file("same", big);
    system.add_file("other", big_other);
    system.add_file("short", big.substr(1));
    system.add_file("failing", big);
    system.fail_reads_at("failing", 200000);
    int error = 0;
    const auto a = system.open("a", platform::OpenMode::read, error);
    char byte;
    ASSERT_EQ(a->read(&byte, 1), 1);
    for (const auto& [name, expected] : std::vector<std::pair<const char*, bool>>{
             {"same", true}, {"other", false}, {"short", false}, {"failing", false}}) {
        const auto b = system.open(name, platform::OpenMode::read, error);
        EXPECT_EQ(same_bytes(*a, *b, buffer), expected) << name;
    }
}

}  // namespace
}  // namespace vx
