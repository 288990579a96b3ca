// Input file lists over a small directory tree made for each test: listing,
// the directory part, pattern expansion, masks, the -+0 walk with its loop
// guard, and the side readers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>

#include "fake_system.h"
#include "files/side_files.h"
#include "files/wildcard.h"
#include "options/shorthand.h"
#include "platform/linux_system.h"
#include "platform/stream.h"
#include "text_printer.h"

namespace vx {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

// The tests below run on the real system in a temporary directory; the
// fake system serves where the real one cannot show a case.
platform::LinuxSystem linux_system;

bool opens(platform::System& system, const std::string& name) {
    int error = 0;
    return system.open(name, platform::OpenMode::read, error) != nullptr;
}

Names texts(const List& l) {
    Names out;
    for (const ListNode& n : l) out.emplace_back(n.text);
    return out;
}

List list_of(std::initializer_list<const char*> texts, char key = 0) {
    List l;
    for (const char* t : texts) l.push_back(make_node(t, key));
    return l;
}

TEST(MaskPrefixOk, NameCouldStillGrowIntoAMatch) {
    struct Case {
        const char* name;
        std::initializer_list<const char*> masks;
        bool ok;
    };
    const Case cases[] = {
        {"AB", {"ABC*"}, true},   {"ABC1", {"ABC*"}, true}, {"ABD", {"ABC*"}, false},
        {"ABCD", {"ABC"}, false}, {"AB", {"ABC"}, true},    {"AXC", {"A?C*"}, true},
        {"SUB", {"SUB/*"}, true}, {"OTHER", {"SUB/*"}, false}, {"X", {""}, false},
        {"", {""}, true},         {"AB", {"AB*", "X*"}, false}, {"ANY", {}, true},
    };
    for (const Case& c : cases) {
        List masks = list_of(c.masks, '*');
        EXPECT_EQ(mask_prefix_ok(c.name, masks), c.ok) << c.name;
    }
    EXPECT_FALSE(mask_prefix_ok(nullptr, list_of({"A*"}, '*')));
}

// A fresh tree in a temporary directory that is the current directory for
// the test's length; removed afterwards.
class FilesTree : public ::testing::Test {
protected:
    void SetUp() override {
        old_cwd_ = fs::current_path();
        std::string templ = (fs::temp_directory_path() / "vx-files-XXXXXX").string();
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        root_ = templ;
        fs::current_path(root_);
        for (const char* f : {"a.txt", "B.TXT", "c.Txt", "README", ".hidden", "x.bak", "sub/x.txt", "sub/x.bak",
                              "sub/Xtra", "sub/deep/y.txt", "other/z.txt", "d.bak/inner.txt"}) {
            file(f, std::string("line of ") + f + "\n");
        }
    }
    void TearDown() override {
        fs::current_path(old_cwd_);
        std::error_code ec;
        fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(root_, ec);
    }
    static void file(const std::string& name, const std::string& content) {
        const fs::path p(name);
        if (p.has_parent_path()) fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << content;
    }

    fs::path old_cwd_;
    fs::path root_;
};

TEST_F(FilesTree, DirectoryListingTellsEmptyFromFailure) {
    fs::create_directory("empty");
    platform::System& sys = linux_system;
    std::string_view name;
    platform::EntryKind kind;
    std::unique_ptr<platform::DirectoryListing> s = sys.list_directory("empty");
    ASSERT_TRUE(s);
    EXPECT_FALSE(s->next(name, kind));
    EXPECT_FALSE(s->failed());
    EXPECT_FALSE(sys.list_directory("nosuch"));
    EXPECT_FALSE(sys.list_directory("a.txt"));
    EXPECT_FALSE(sys.list_directory(std::string_view("sub\0x", 5)));  // no name holds a NUL byte

    s = sys.list_directory("sub/");
    ASSERT_TRUE(s);
    fs::create_symlink("x.txt", "sub/z.link");
    ASSERT_EQ(mkfifo("sub/z.fifo", 0600), 0);
    Names seen;
    // What the listing tells of each entry without looking at it: a link
    // may lead anywhere, so it is not told.
    std::vector<std::pair<std::string, platform::EntryKind>> kinds;
    while (s->next(name, kind)) {
        seen.emplace_back(name);
        kinds.emplace_back(name, kind);
    }
    EXPECT_FALSE(s->failed());
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (Names{"Xtra", "deep", "x.bak", "x.txt", "z.fifo", "z.link"}));
    std::sort(kinds.begin(), kinds.end());
    using K = platform::EntryKind;
    const std::vector<std::pair<std::string, K>> want = {{"Xtra", K::regular}, {"deep", K::directory},
                                                         {"x.bak", K::regular}, {"x.txt", K::regular},
                                                         {"z.fifo", K::other}, {"z.link", K::unknown}};
    // Some file systems tell nothing: then every entry is unknown.
    if (kinds.front().second != K::unknown) {
        EXPECT_EQ(kinds, want);
    }
    fs::remove("sub/z.link");
    fs::remove("sub/z.fifo");

    fs::create_directory_symlink("sub", "sublink");
    fs::create_symlink("nowhere", "dangling");
    struct Case {
        const char* name;
        bool dir;
    };
    for (const Case& c : {Case{"sub", true}, Case{"sub/", true}, Case{"sublink", true}, Case{"/", true},
                          Case{"a.txt", false}, Case{"a.txt/", false}, Case{"dangling", false}, Case{"nosuch", false},
                          Case{"", false}}) {
        EXPECT_EQ(is_directory(sys, c.name), c.dir) << c.name;
    }
}

// Two opens of one file hold its lock apart, also within one process: the
// second finds it busy without waiting, and takes it once the first is
// closed.
TEST_F(FilesTree, ALockIsTakenOnlyWhenFreeWithoutWaiting) {
    int error = 0;
    std::unique_ptr<platform::File> first = linux_system.open("a.txt", platform::OpenMode::read, error);
    std::unique_ptr<platform::File> second = linux_system.open("a.txt", platform::OpenMode::read, error);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->try_lock_exclusive(), 0);
    EXPECT_EQ(first->try_lock_exclusive(), 0);  // its own lock again
    EXPECT_EQ(second->try_lock_exclusive(), -EWOULDBLOCK);
    first.reset();
    EXPECT_EQ(second->try_lock_exclusive(), 0);
}

// A regular file opened for reading in every read mode gives its bytes
// whatever the size of the reads, then its end; bytes added after the end
// was met come with the next read, and after a seek to the start the
// whole file comes again.
TEST_F(FilesTree, AReadFileEndsWhereItEndsAndReadsOnAfterIt) {
    const std::string text(10000, 'x');
    using M = platform::OpenMode;
    for (const M mode : {M::read, M::read_regular, M::read_listed}) {
        for (const std::size_t chunk : {std::size_t{1}, std::size_t{4096}, std::size_t{10000}, std::size_t{65536}}) {
            file("grow.txt", text);
            int error = 0;
            std::unique_ptr<platform::File> f = linux_system.open("grow.txt", mode, error);
            ASSERT_TRUE(f) << error;
            std::string buf(chunk, '\0');
            std::string got;
            long n;
            while ((n = f->read(buf.data(), chunk)) > 0) got.append(buf.data(), static_cast<std::size_t>(n));
            EXPECT_EQ(n, 0);
            EXPECT_EQ(got, text) << chunk;
            std::ofstream("grow.txt", std::ios::binary | std::ios::app) << "more\n";
            got.clear();
            while ((n = f->read(buf.data(), chunk)) > 0) got.append(buf.data(), static_cast<std::size_t>(n));
            EXPECT_EQ(got, "more\n") << chunk;
            ASSERT_EQ(f->seek_to_start(), 0);
            got.clear();
            while ((n = f->read(buf.data(), chunk)) > 0) got.append(buf.data(), static_cast<std::size_t>(n));
            EXPECT_EQ(got, text + "more\n") << chunk;
        }
    }
}

TEST_F(FilesTree, ListDirectorySortsAllEntriesByUnsignedBytes) {
    file("odd/sp ace.txt", "");
    file("odd/q\"uote.txt", "");
    file("odd/new\nline.txt", "");
    file("odd/\xe9t\xe9.txt", "");
    file("odd/Z", "");
    for (const char* f : {"odd/s", "odd/sp", "odd/sp ace.txt2", "odd/sp ace.tx", "odd/sp acf", "odd/sp ac\xe9"}) {
        file(f, "");
    }
    List l = list_directory(linux_system, "odd", 'k');
    // Z (0x5a) before lower case, byte 0xe9 after everything ASCII; a name
    // before the longer names it begins, within the first eight bytes and
    // after them.
    const Names sorted{"Z",           "new\nline.txt", "q\"uote.txt", "s",         "sp",
                       "sp ace.tx",   "sp ace.txt",    "sp ace.txt2", "sp acf",    "sp ac\xe9",
                       "\xe9t\xe9.txt"};
    EXPECT_EQ(texts(l), sorted);
    for (const ListNode& n : l) {
        EXPECT_EQ(n.key, 'k');
        EXPECT_EQ(n.value, 0);
    }
    // Every such name opens by the name the listing gave, in the same order.
    const Names named = texts(directory_entries(linux_system, "odd", 'f'));
    ASSERT_EQ(named.size(), sorted.size());
    for (std::size_t i = 0; i < named.size(); ++i) {
        EXPECT_EQ(named[i], "odd/" + sorted[i]);
        EXPECT_TRUE(opens(linux_system, named[i])) << named[i];
    }
    fs::create_directory("empty");
    EXPECT_TRUE(list_directory(linux_system, "empty", 'k').empty());
    EXPECT_TRUE(list_directory(linux_system, "nosuch", 'k').empty());
    EXPECT_TRUE(list_directory(linux_system, "a.txt", 'k').empty());
}

TEST_F(FilesTree, ExistingDirPart) {
    struct Case {
        const char* path;
        std::optional<std::string> dir;
    };
    const Case cases[] = {
        {"", "."},
        {"sub", "sub/"},
        {"sub/", "sub/"},
        {"sub/*.txt", "sub/"},
        {"sub/deep/y*", "sub/deep/"},
        {"*.TXT", "."},
        {"a.txt", "."},
        {".", "./"},
        {"/", "/"},
        {"/*.x", "/"},
        {"nosuch/*.txt", std::nullopt},
        {"a.txt/", std::nullopt},  // a file is no directory, with or without the slash
        {"a.txt/x", std::nullopt},
    };
    for (const Case& c : cases) {
        std::optional<Text> got = existing_dir_part(linux_system, c.path);
        if (!c.dir) {
            EXPECT_FALSE(got) << c.path;
        } else {
            ASSERT_TRUE(got) << c.path;
            EXPECT_EQ(std::string(*got), *c.dir) << c.path;
        }
    }
}

TEST(HasNoExtension, LastComponentWithoutDot) {
    struct Case {
        const char* name;
        bool expected;
    };
    for (const Case& c : {Case{"README", true}, Case{"dir.d/README", true}, Case{"a.txt", false},
                          Case{".hidden", false}, Case{"x.", false}, Case{"", false}, Case{"sub/", false}}) {
        EXPECT_EQ(has_no_extension(c.name), c.expected) << c.name;
    }
}

TEST_F(FilesTree, ExpandPattern) {
    const Names all{".hidden", "B.TXT", "README", "a.txt", "c.Txt", "d.bak", "other", "sub", "x.bak"};
    Names dot_all;
    for (const std::string& n : all) dot_all.push_back("./" + n);
    struct Case {
        const char* pattern;
        Names expected;
    };
    const Case cases[] = {
        {"*.*", all},  // hidden, extensionless and directories included
        {"*", all},
        {"*.", {"README", "other", "sub"}},
        {"*.txt", {"B.TXT", "a.txt", "c.Txt"}},
        {"*.TXT", {"B.TXT", "a.txt", "c.Txt"}},
        {"?.tXt", {"B.TXT", "a.txt", "c.Txt"}},
        {"readme", {"README"}},  // case is ignored, the name keeps its own
        {".*", {".hidden"}},      // the dot is first: no extensionless rule
        {"README.*", {"README"}},
        {"*.bak", {"d.bak", "x.bak"}},
        {"sub", {"sub/Xtra", "sub/deep", "sub/x.bak", "sub/x.txt"}},
        {"sub/", {"sub/Xtra", "sub/deep", "sub/x.bak", "sub/x.txt"}},
        {"sub/*.txt", {"sub/x.txt"}},
        {"sub/X*.", {"sub/Xtra"}},
        {"sub/x*", {"sub/Xtra", "sub/x.bak", "sub/x.txt"}},
        {"sub/deep/*", {"sub/deep/y.txt"}},
        {".", dot_all},
        {"", all},
        {"nosuch/*.txt", {}},
        {"*.xyz", {}},
        {"a.txt/*", {}},
    };
    for (const Case& c : cases) {
        List got = expand_pattern(linux_system, c.pattern, 'f');
        EXPECT_EQ(texts(got), c.expected) << "pattern " << c.pattern;
        for (const ListNode& n : got) EXPECT_EQ(n.key, 'f');
    }
}

TEST_F(FilesTree, ExpandPatternsKeepsOrderAndRepeats) {
    EXPECT_EQ(texts(expand_patterns(linux_system, list_of({"*.bak", "nosuch/*", "*.bak", "sub/*.txt"}, 'F'), 'f')),
              (Names{"d.bak", "x.bak", "d.bak", "x.bak", "sub/x.txt"}));
    EXPECT_TRUE(expand_patterns(linux_system, List{}, 'f').empty());
}

TEST_F(FilesTree, BuildInputFiles) {
    struct Case {
        const char* name;
        List f;
        List F;
        Names expected;
    };
    Case cases[] = {
        {"-f names first, then sorted -F matches", list_of({"a.txt", "nosuch"}, 'f'), list_of({"*.bak"}, 'F'),
         {"a.txt", "nosuch", "d.bak", "x.bak"}},
        {"no -F", list_of({"a.txt"}, 'f'), {}, {"a.txt"}},
        {"-F matching nothing", {}, list_of({"*.xyz"}, 'F'), {}},
        {"-F// naming nothing", {}, list_of({"//"}, 'F'), {}},
        {"-F// path list", {}, list_of({"//*.bak;sub/*.txt", "README"}, 'F'), {"d.bak", "x.bak", "sub/x.txt", "README"}},
    };
    for (Case& c : cases) {
        const std::size_t given = c.f.size();
        expand_path_lists(c.F, ';');  // as the settings hold them
        const List names = build_input_files(linux_system, c.f, c.F);
        EXPECT_EQ(texts(names), c.expected) << c.name;
        // The given names keep their key; the matches are marked as found.
        std::size_t i = 0;
        for (const ListNode& n : names) EXPECT_EQ(n.key, i++ < given ? 'f' : kFoundName) << c.name;
    }
}

TEST(Masks, AllAnyAndAdmission) {
    struct Case {
        const char* name;
        List include;
        List exclude;
        bool admitted;
    };
    Case cases[] = {
        {"a.txt", {}, {}, true},
        {"c.Txt", list_of({"*.TXT"}), {}, true},
        {"sub/x.txt", list_of({"*.TXT"}), {}, true},  // * reaches over the "/"
        {"sub/x.bak", list_of({"*.TXT"}), {}, false},
        {"sub/x.txt", list_of({"*.TXT", "SUB/*"}), {}, true},
        {"other/z.txt", list_of({"*.TXT", "SUB/*"}), {}, false},
        {"x.bak", {}, list_of({"*.BAK"}), false},
        {"d.bak/inner.txt", list_of({"*.TXT"}), list_of({"*.BAK", "*.OLD"}), true},
        {"x.Old", {}, list_of({"*.BAK", "*.OLD"}), false},
        {"\xe9t\xe9.txt", list_of({"\xe9*.TXT"}), {}, true},  // bytes 128-255 never change
        {"\xc9t\xe9.txt", list_of({"\xe9*.TXT"}), {}, false},
    };
    for (Case& c : cases) {
        EXPECT_EQ(admit_input_name(c.name, c.include, c.exclude), c.admitted) << c.name;
    }
    EXPECT_TRUE(matches_all_masks("X", {}));
    EXPECT_FALSE(matches_any_mask("X", {}));
    EXPECT_TRUE(matches_any_mask("X.TXT", list_of({"*.BAK", "*.TXT"})));
    EXPECT_FALSE(matches_all_masks("X.TXT", list_of({"*.BAK", "*.TXT"})));
}

// The engine's input loop as far as names go: an admitted name that opens
// is read; any other name is descended into when it can be, else passed
// over. Returns what happened, in order. ahead: with listings made ahead.
Names walk(List inputs, const List& include, const List& exclude, WalkPath* path_out = nullptr,
           platform::System& system = linux_system, bool ahead = false) {
    Names events;
    WalkPath path;
    std::optional<ListingAhead> lister;
    if (ahead) lister.emplace(system, include, exclude);
    for (int steps = 0; !inputs.empty(); ++steps) {
        if (steps > 10000) {
            ADD_FAILURE() << "the walk does not end";
            break;
        }
        const std::string name(inputs.front().text);
        if (admit_input_name(name, include, exclude) && opens(system, name)) {
            events.push_back("read " + name);
        } else if (descend_into(system, inputs, inputs.begin(), path, include, exclude, lister ? &*lister : nullptr)) {
            events.push_back("dir " + name);
        }
        inputs.pop_front();
    }
    if (path_out) *path_out = std::move(path);
    return events;
}

TEST_F(FilesTree, DescentWalksDepthFirstThroughTheMasks) {
    struct Case {
        const char* name;
        List inputs;
        List include;
        List exclude;
        Names events;
    };
    Case cases[] = {
        {"pre-order, each directory sorted", list_of({"sub", "a.txt"}), {}, {},
         {"dir sub", "read sub/Xtra", "dir sub/deep", "read sub/deep/y.txt", "read sub/x.bak", "read sub/x.txt",
          "read a.txt"}},
        {"a trailing slash is not doubled", list_of({"sub/deep/"}), {}, {},
         {"dir sub/deep/", "read sub/deep/y.txt"}},
        {"-F*.* with -**.txt: directories walked, only .txt read", expand_pattern(linux_system, "*.*", 'f'), list_of({"*.TXT"}), {},
         {"read B.TXT", "read a.txt", "read c.Txt", "dir d.bak", "read d.bak/inner.txt", "dir other",
          "read other/z.txt", "dir sub", "dir sub/deep", "read sub/deep/y.txt", "read sub/x.txt"}},
        {"-*sub/* descends into sub only", list_of({"other", "sub"}), list_of({"SUB/*"}), {},
         {"dir sub", "read sub/Xtra", "dir sub/deep", "read sub/deep/y.txt", "read sub/x.bak", "read sub/x.txt"}},
        {"a backquote mask keeps d.bak closed", list_of({"d.bak", "sub"}), {}, list_of({"*.BAK"}),
         {"dir sub", "read sub/Xtra", "dir sub/deep", "read sub/deep/y.txt", "read sub/x.txt"}},
        {"missing names and files are passed over", list_of({"nosuch", "nosuch/", "README"}), {}, {},
         {"read README"}},
    };
    for (Case& c : cases) {
        EXPECT_EQ(walk(c.inputs, c.include, c.exclude, nullptr, linux_system, true), c.events) << c.name << ", ahead";
        EXPECT_EQ(walk(std::move(c.inputs), c.include, c.exclude), c.events) << c.name;
    }
}

// Listed ahead, a tree wider and deeper than the listings ahead reach, with
// links into it and back up, empty and unreadable directories and names
// that sort around "/", is walked as the walk lists it directory by
// directory, through the masks.
TEST_F(FilesTree, ListingsAheadKeepTheWalk) {
    std::string deep = "big/deep";
    for (std::size_t i = 0; i < ListingAhead::kDepth + 3; ++i) {
        deep += "/l" + std::to_string(i);
        file(deep + "/f.txt", "f\n");
    }
    for (int i = 0; i < 12; ++i) {
        const std::string d = "big/w" + std::to_string(i % 3) + (i % 2 ? "-x" : "") + std::to_string(i);
        file(d + "/a.txt", "a\n");
        file(d + "/s/b.bak", "b\n");
        file(d + ".txt", "t\n");
    }
    file("big/a/z.txt", "z\n");
    file("big/a-b/y.txt", "y\n");
    file("big/a.b/x.txt", "x\n");
    fs::create_directory("big/empty");
    fs::create_directory("big/shut");
    file("big/shut/hidden.txt", "h\n");
    fs::permissions("big/shut", fs::perms::none);
    fs::create_directory_symlink("a", "big/link");
    fs::create_directory_symlink("..", "big/a/up");
    struct Case {
        List include;
        List exclude;
    };
    Case cases[] = {{{}, {}}, {list_of({"*.TXT"}), {}}, {{}, list_of({"*.BAK", "*/L3"})}, {list_of({"BIG/W*"}), {}}};
    for (Case& c : cases) {
        const Names serial = walk(list_of({"big", "big/deep/l0"}), c.include, c.exclude);
        EXPECT_GT(serial.size(), 4u);
        for (int round = 0; round < 20; ++round) {
            EXPECT_EQ(walk(list_of({"big", "big/deep/l0"}), c.include, c.exclude, nullptr, linux_system, true), serial);
        }
    }
    fs::permissions("big/shut", fs::perms::owner_all);
}

TEST_F(FilesTree, DescentEndsEveryDirectoryLoop) {
    file("loop/f.txt", "f\n");
    file("loop/inner/g.txt", "g\n");
    fs::create_directory_symlink(".", "loop/self");
    fs::create_directory_symlink("..", "loop/inner/up");
    fs::create_symlink("nowhere", "loop/dangling");
    fs::create_directory("loop/empty");

    WalkPath path;
    EXPECT_EQ(walk(list_of({"loop"}), {}, {}, &path),
              (Names{"dir loop", "read loop/f.txt", "dir loop/inner", "read loop/inner/g.txt"}));
    EXPECT_EQ(walk(list_of({"loop"}), {}, {}, nullptr, linux_system, true),
              (Names{"dir loop", "read loop/f.txt", "dir loop/inner", "read loop/inner/g.txt"}));
    // What the walk keeps is the chain of directories it is inside, not the tree.
    EXPECT_LE(path.depth(), 2u);

    // Starting through the link itself: the link is the outer directory.
    EXPECT_EQ(walk(list_of({"loop/self"}), {}, {}),
              (Names{"dir loop/self", "read loop/self/f.txt", "dir loop/self/inner", "read loop/self/inner/g.txt"}));

    // Two directories linked to each other.
    fs::create_directories("ring/a");
    fs::create_directories("ring/b");
    fs::create_directory_symlink("../b", "ring/a/to_b");
    fs::create_directory_symlink("../a", "ring/b/to_a");
    EXPECT_EQ(walk(list_of({"ring"}), {}, {}),
              (Names{"dir ring", "dir ring/a", "dir ring/a/to_b", "dir ring/b", "dir ring/b/to_a"}));
}



// The side lines a reader gives for a number of calls; "-" for none.
Names side_lines(List files, bool cyclic, int calls, platform::System& system = linux_system) {
    SideReader r;
    r.set_up(system, std::move(files), 21844);
    Names out;
    std::string_view line;
    for (int i = 0; i < calls; ++i) out.emplace_back(r.read_side_line(line, cyclic) ? std::string(line) : "-");
    return out;
}

TEST_F(FilesTree, SideReaderTakesFilesInTurn) {
    file("two", "L1\nL2\n");
    file("one", "only");  // no line feed at the end
    file("empty", "");
    struct Case {
        const char* name;
        List files;
        bool cyclic;
        Names expected;
    };
    Case cases[] = {
        {"runs out", list_of({"two"}), false, {"L1\n", "L2\n", "-", "-"}},
        {"-+3 starts over", list_of({"two"}), true, {"L1\n", "L2\n", "L1\n", "L2\n", "L1\n"}},
        {"files one after another", list_of({"two", "one"}), false, {"L1\n", "L2\n", "only", "-"}},
        {"missing and empty passed over", list_of({"nosuch", "empty", "two"}), false, {"L1\n", "L2\n", "-"}},
        {"-+3 over missing and empty", list_of({"two", "nosuch", "one", "empty"}), true,
         {"L1\n", "L2\n", "only", "L1\n", "L2\n", "only", "L1\n"}},
        {"-+3 with an empty first file", list_of({"empty", "one"}), true, {"only", "only", "only"}},
        {"-+3 with a missing first file", list_of({"nosuch", "one"}), true, {"only", "only"}},
        {"every side file empty with -+3 ends", list_of({"empty", "nosuch", "empty"}), true, {"-", "-", "-"}},
        {"no side files", {}, true, {"-", "-"}},
        {"a directory is no side file", list_of({"sub", "", "one"}), false, {"only", "-"}},
    };
    for (Case& c : cases) {
        EXPECT_EQ(side_lines(std::move(c.files), c.cyclic, static_cast<int>(c.expected.size())), c.expected)
            << c.name;
    }
}

// On the fake system, so that it holds whatever rights the suite runs with.
TEST(UnreadableFiles, ArePassedOver) {
    fake::FakeSystem system;
    system.add_file("locked/secret.txt", "s\n");
    system.add_file("locked.txt", "s\n");
    system.add_file("README", "line of README\n");
    system.lock("locked");
    system.lock("locked.txt");
    EXPECT_TRUE(expand_pattern(system, "locked", 'f').empty());
    EXPECT_TRUE(expand_pattern(system, "locked/*", 'f').empty());
    EXPECT_EQ(walk(list_of({"locked", "locked.txt", "README"}), {}, {}, nullptr, system), (Names{"read README"}));
    EXPECT_EQ(side_lines(list_of({"locked.txt", "README"}), false, 2, system), (Names{"line of README\n", "-"}));
}

// A directory whose listing fails half way counts as one that cannot be
// listed: half a listing would silently drop inputs.
TEST(DirectoryListing, AFailedReadListsNothing) {
    fake::FakeSystem system;
    system.add_file("d/a.txt", "A\n");
    system.add_file("d/b.txt", "B\n");
    system.fail_listing("d");
    EXPECT_TRUE(list_directory(system, "d", 'f').empty());
    EXPECT_TRUE(expand_pattern(system, "d/*.txt", 'f').empty());
    EXPECT_EQ(walk(list_of({"d"}), {}, {}, nullptr, system), Names{});
}

TEST_F(FilesTree, SideReaderSetUpReplacesTheLastRun) {
    file("two", "L1\nL2\n");
    file("one", "only\n");
    const std::int16_t level = alloc_level();
    SideReader r;
    std::string_view line;
    r.set_up(linux_system, list_of({"two"}), 21844);
    ASSERT_TRUE(r.read_side_line(line, false));
    EXPECT_EQ(std::string(line), "L1\n");
    r.set_up(linux_system, list_of({"one"}), 21844);
    ASSERT_TRUE(r.read_side_line(line, false));
    EXPECT_EQ(std::string(line), "only\n");
    r.release();
    EXPECT_FALSE(r.has_files());
    EXPECT_FALSE(r.read_side_line(line, true));
    EXPECT_EQ(alloc_level(), level);  // released at the end of a run, -X99 sees nothing left
}

}  // namespace
}  // namespace vx
