// Environment editing: the edit of one line against a block kept in memory
// (setting, deleting, queries, listing, clearing, the capacity, the lock and
// the write-back), the VXENV file store on the fake system (what it asks of
// the system, and its failures), and on the real one in a temporary
// directory, with runs at the same moment and writers killed mid-write.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <limits>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "environment/environment.h"
#include "environment/environment_chain.h"
#include "environment/environment_file.h"
#include "fake_system.h"
#include "platform/linux_system.h"

namespace vx {
namespace {

using namespace std::string_literals;

// The used part of a block holding these strings.
std::string block_of(std::initializer_list<std::string_view> strings) {
    std::string out;
    for (std::string_view s : strings) {
        out.append(s);
        out.push_back('\0');
    }
    out.push_back('\0');
    return strings.size() == 0 ? "\0\0"s : out;
}

// A block kept in memory that checks the lock discipline and counts how it
// is used.
class MemoryStore : public EnvironmentStore {
public:
    MemoryStore(std::string initial, std::size_t size) : content(std::move(initial)), capacity(size) {}
    bool load(EnvironmentBlock& block, bool lock) override {
        EXPECT_FALSE(locked) << "loaded while locked";
        ++loads;
        if (lock) {
            locked = true;
            ++locked_loads;
        }
        block = make_environment_block(content, capacity);
        return true;
    }
    bool store(const EnvironmentBlock& block) override {
        EXPECT_TRUE(locked) << "stored without the lock";
        ++stores;
        if (refuse) return false;
        content = block.used_part();
        return true;
    }
    void unlock() override {
        EXPECT_TRUE(locked) << "unlocked without the lock";
        locked = false;
    }

    std::string content;
    std::size_t capacity;
    int loads = 0;
    int locked_loads = 0;
    int stores = 0;
    bool locked = false;
    bool refuse = false;
};

// A record over a MemoryStore, which stays reachable for the checks.
struct FakeRecord {
    FakeRecord(std::string content, std::size_t capacity) {
        auto owned = std::make_unique<MemoryStore>(std::move(content), capacity);
        store = owned.get();
        record.store = std::move(owned);
    }
    int edit(std::string_view line, bool check = true) { return edit_environment(out.stream(), &record, line, check); }

    MemoryStore* store;
    EnvironmentRecord record;
    fake::CapturedStream out;
};

TEST(EditEnvironment, OneLineAgainstABlock) {
    struct Case {
        const char* name;
        std::string before;
        std::size_t capacity;
        std::string line;
        bool check;
        int result;
        std::string after;
        std::string output;
    };
    const std::string path = block_of({"PATH=/bin", "X=1"});
    const Case cases[] = {
        {"the name is upper-cased, the value kept", block_of({}), 64, "path=/Bin", true, 1, block_of({"PATH=/Bin"}), ""},
        {"only a-z change case", block_of({}), 64, "gr\xfc\xdf" "e=x", true, 1, block_of({"GR\xfc\xdf" "E=x"}), ""},
        {"a value holding = is refused", block_of({"A=1"}), 64, "A=B=X", true, -1, block_of({"A=1"}), ""},
        {"without the check it is stored", block_of({"A=1"}), 64, "A=B=X", false, 1, block_of({"A=B=X"}), ""},
        {"a variable set anew moves to the end", block_of({"A=1", "B=2"}), 64, "a=3", true, 1,
         block_of({"B=2", "A=3"}), ""},
        {"a new variable goes to the end", block_of({"A=1"}), 64, "B=2", true, 1, block_of({"A=1", "B=2"}), ""},
        {"a query writes the value without a line feed", path, 64, "=path", true, -1, path, "/bin"},
        {"=NAME=X asks for NAME", path, 64, "=PATH=junk", true, -1, path, "/bin"},
        {"a query shows a value holding =", block_of({"A=B=X"}), 64, "=a", true, -1, block_of({"A=B=X"}), "B=X"},
        {"a query for a missing name writes nothing", path, 64, "=NOSUCH", true, -1, path, ""},
        {"a query matches whole names only", block_of({"MYTEMP=1", "X=TEMP=2"}), 64, "=TEMP", true, -1,
         block_of({"MYTEMP=1", "X=TEMP=2"}), ""},
        {"a query without a name", path, 64, "==X", true, -1, path, ""},
        {"a deletion passes over longer names and values", block_of({"MYTEMP=1", "X=TEMP=2", "TEMP=3", "Y=4"}), 64,
         "temp=", true, 1, block_of({"MYTEMP=1", "X=TEMP=2", "Y=4"}), ""},
        {"deleting the last variable leaves the empty block", block_of({"A=1"}), 64, "A=", true, 1, block_of({}), ""},
        {"deleting a missing variable changes nothing", block_of({"MYTEMP=1"}), 64, "TEMP=", true, -1,
         block_of({"MYTEMP=1"}), ""},
        {"a line without = does nothing", path, 64, "PATH", true, -1, path, ""},
        {"an empty line does nothing", path, 64, "", true, -1, path, ""},
        {"the line ends at a NUL byte", path, 64, "A\0=1"s, true, -1, path, ""},
        {"what follows a NUL byte is not stored", block_of({}), 64, "A=1\0B=2"s, true, 1, block_of({"A=1"}), ""},
        // Capacity: the block as it will be, strings and closing empty string.
        {"a longer value without room keeps the old", block_of({"A=1"}), 5, "A=12", true, 0, block_of({"A=1"}), ""},
        {"a new variable exactly at the capacity", block_of({"A=1"}), 10, "B=22", true, 1, block_of({"A=1", "B=22"}),
         ""},
        {"one byte beyond the capacity", block_of({"A=1"}), 9, "B=22", true, 0, block_of({"A=1"}), ""},
        {"a longer value exactly at the capacity", block_of({"A=1"}), 6, "A=12", true, 1, block_of({"A=12"}), ""},
        {"the empty block filled to its capacity", block_of({}), 5, "A=1", true, 1, block_of({"A=1"}), ""},
        {"the empty block one byte short", block_of({}), 4, "A=1", true, 0, block_of({}), ""},
        {"a deletion needs no room", block_of({"A=1", "B=2"}), 9, "A=", true, 1, block_of({"B=2"}), ""},
        // Blocks as they may be found.
        {"no end within the capacity: a set fails", "A=1B=2", 6, "C=1", true, 0, "A=1B=2", ""},
        {"no end within the capacity: a query fails", "A=1B=2", 6, "=A", true, 0, "A=1B=2", ""},
        {"the closing NUL bytes may be missing", "A=1", 16, "=A", true, -1, "A=1", "1"},
    };
    for (const Case& c : cases) {
        FakeRecord r(c.before, c.capacity);
        EXPECT_EQ(r.edit(c.line, c.check), c.result) << c.name;
        EXPECT_EQ(r.store->content, c.after) << c.name;
        EXPECT_EQ(r.out.text(), c.output) << c.name;
        EXPECT_FALSE(r.store->locked) << c.name;
    }
}

TEST(EditEnvironment, ClearListAndClearAgain) {
    FakeRecord r(block_of({"A=1", "B=x y"}), 64);
    EXPECT_EQ(r.edit("="), -1);
    EXPECT_EQ(r.out.text(), "A=1\nB=x y\n");
    EXPECT_EQ(r.edit("=="), -1);
    EXPECT_EQ(r.store->content, block_of({}));
    EXPECT_EQ(r.edit("A=1"), 1);
    EXPECT_EQ(r.store->content, block_of({"A=1"}));  // A=1 and the closing empty string only
    EXPECT_EQ(r.edit("=="), -1);
    EXPECT_EQ(r.edit("="), -1);
    EXPECT_EQ(r.out.text(), "A=1\nB=x y\n");  // the empty block lists nothing
}

// Edits lock the block and store it back only when it changed; queries and
// listings never lock or store; lines that are refused never load.
TEST(EditEnvironment, LocksForEditsAndStoresOnlyChanges) {
    struct Case {
        std::string before;
        const char* line;
        int loads, locked_loads, stores;
    };
    const Case cases[] = {
        {block_of({"B=2", "A=1"}), "A=1", 1, 1, 0},  // the same block again
        {block_of({"A=1", "B=2"}), "A=1", 1, 1, 1},  // A moves to the end
        {block_of({"A=1"}), "B=", 1, 1, 0},
        {block_of({"A=1"}), "A=", 1, 1, 1},
        {block_of({"A=1"}), "=A", 1, 0, 0},
        {block_of({"A=1"}), "=", 1, 0, 0},
        {block_of({}), "==", 1, 1, 0},
        {"", "==", 1, 1, 0},  // a store never written holds the empty block
        {block_of({"A=1"}), "==", 1, 1, 1},
        {block_of({"A=1"}), "A=12345678901234", 1, 1, 0},  // no room in 16 bytes
        {block_of({"A=1"}), "PATH", 0, 0, 0},
        {block_of({"A=1"}), "A=B=X", 0, 0, 0},
    };
    for (const Case& c : cases) {
        FakeRecord r(c.before, 16);
        r.edit(c.line);
        EXPECT_EQ(r.store->loads, c.loads) << c.line;
        EXPECT_EQ(r.store->locked_loads, c.locked_loads) << c.line;
        EXPECT_EQ(r.store->stores, c.stores) << c.line;
        EXPECT_FALSE(r.store->locked) << c.line;
    }
}

TEST(EditEnvironment, AFailedStoreIsAFailure) {
    for (const char* line : {"A=2", "A=", "=="}) {
        FakeRecord r(block_of({"A=1"}), 64);
        r.store->refuse = true;
        EXPECT_EQ(r.edit(line), 0) << line;
        EXPECT_EQ(r.store->content, block_of({"A=1"})) << line;
        EXPECT_FALSE(r.store->locked) << line;
    }
}

// With no record there is no block: listing, clearing, showing, setting
// and deleting fail; a line that is no edit, or one the check refuses,
// changes nothing there either and is no failure. Nothing is written.
TEST(EditEnvironment, NoRecordFailsOnlyTheEdits) {
    struct Case {
        const char* line;
        bool check;
        int expected;
    };
    const Case cases[] = {
        {"=", true, 0},    {"==", true, 0},  {"=A", true, 0},    {"A=1", true, 0},  {"A=", true, 0},
        {"A=B=C", false, 0}, {"A", true, -1}, {"", true, -1},     {"=A=B", true, 0}, {"A=B=C", true, -1},
        {"=X", false, 0},  {"no edit here", false, -1},
    };
    fake::CapturedStream out;
    for (const Case& c : cases) {
        EXPECT_EQ(edit_environment(out.stream(), nullptr, c.line, c.check), c.expected)
            << c.line << (c.check ? "" : " without the check");
    }
    EXPECT_EQ(out.text(), "");
}


TEST(EnvironmentChain, CapacityFromVxenvsize) {
    struct Case {
        std::optional<std::string_view> value;
        std::size_t expected;
    };
    const Case cases[] = {
        {std::nullopt, 32768}, {"", 32768},  {"abc", 32768}, {"12x", 32768}, {" 20", 32768}, {"-", 32768},
        {"15", 16},            {"0", 16},    {"-5", 16},     {"16", 16},     {"+40", 40},    {"40000", 40000},
        {"99999999999999999999999", std::numeric_limits<std::size_t>::max()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(environment_capacity(c.value), c.expected) << (c.value ? *c.value : "unset");
    }
}

TEST(EnvironmentChain, WithoutVxenvThereIsNoBlock) {
    fake::FakeSystem system;
    for (const std::vector<std::string>& entries :
         {std::vector<std::string>{"HOME=/home/u"}, std::vector<std::string>{"VXENV=", "HOME=/home/u"}}) {
        EnvironmentChain chain = environment_chain(system, entries);
        ASSERT_EQ(chain.records.size(), 1u);
        EXPECT_EQ(chain.interpreter_block(), nullptr);
        EXPECT_EQ(environment_failure_message(chain), "\nNo environment block: VXENV is not set!\a\n");
        // The program's own environment can be read but not changed.
        fake::CapturedStream out;
        EXPECT_EQ(edit_environment(out.stream(), &chain.records[0], "=home", true), -1);
        EXPECT_EQ(edit_environment(out.stream(), &chain.records[0], "A=1", true), 0);
        EXPECT_EQ(edit_environment(out.stream(), chain.interpreter_block(), "A=1", true), 0);
        EXPECT_EQ(out.text(), "/home/u");
    }
    EnvironmentChain chain = environment_chain(system, {"VXENVSIZE=20", "VXENV=/nonexistent/env"});
    ASSERT_EQ(chain.records.size(), 2u);
    EXPECT_EQ(chain.interpreter_block(), &chain.records[1]);
    EXPECT_EQ(environment_failure_message(chain), "");  // no edit ran out of room
    chain = environment_chain(system, {"VXENVSIZE=20", "VXENV=/work/env"});
    fake::CapturedStream out;
    EXPECT_EQ(edit_environment(out.stream(), chain.interpreter_block(), "A=123456789012345678", true), 0);
    EXPECT_EQ(environment_failure_message(chain), "\nLack of environment space!\a\n");
    EXPECT_EQ(environment_store_failure(chain), "");
}

// The VXENV file on the fake system, edited line by line as the engine
// hands the lines on.
struct FakeBlockFile {
    explicit FakeBlockFile(const std::string& vxenv = "/work/env") : chain(environment_chain(system, {"VXENV=" + vxenv})) {}
    int edit(std::string_view line) { return edit_environment(out.stream(), chain.interpreter_block(), line, true); }
    // What the system was asked since the mark.
    std::vector<std::string> log_since(std::size_t mark) const {
        return {system.log().begin() + static_cast<std::ptrdiff_t>(mark), system.log().end()};
    }

    fake::FakeSystem system;
    EnvironmentChain chain;
    fake::CapturedStream out;
};

// An edit locks the lock file beside the block, reads the block, and puts
// the new one in place by renaming a temporary file of the same directory
// over it; the lock file is never renamed and nothing is left behind.
TEST(EnvironmentFileStore, ReplacesTheBlockThroughATemporaryFileUnderTheLock) {
    FakeBlockFile f;
    f.system.add_file("env", block_of({"A=1"}));
    int error = 0;
    ASSERT_EQ(f.system.open("env", platform::OpenMode::append, error)->set_mode(0640), 0);
    const std::size_t mark = f.system.log().size();
    EXPECT_EQ(f.edit("b=2"), 1);
    EXPECT_EQ(f.log_since(mark), (std::vector<std::string>{"open l /work/env.lock", "lock /work/env.lock", "open R /work/env",
                                                           "temp /work/env.tmp.1", "open w /work/env.tmp.1",
                                                           "rename /work/env.tmp.1 /work/env", "sync /work"}));
    EXPECT_EQ(f.system.content("env"), block_of({"A=1", "B=2"}));
    EXPECT_EQ(f.system.status("env")->mode, 0640u);  // the permission bits carry over
    EXPECT_EQ(f.system.entries("/work"), (std::vector<std::string>{"env", "env.lock"}));
    EXPECT_EQ(f.system.open_files(), 0);
    // A query reads without the lock and writes nothing.
    const std::size_t query = f.system.log().size();
    EXPECT_EQ(f.edit("=B"), -1);
    EXPECT_EQ(f.out.text(), "2");
    EXPECT_EQ(f.log_since(query), (std::vector<std::string>{"open R /work/env"}));
}

// Through a link the target is replaced and the link stays; the lock file
// and the temporary file sit beside the target. A new block is private.
TEST(EnvironmentFileStore, ALinkStaysALinkAndANewBlockIsPrivate) {
    FakeBlockFile f("/work/link");
    f.system.add_directory("data");
    f.system.add_link("link", "data/env");
    EXPECT_EQ(f.edit("A=1"), 1);
    EXPECT_TRUE(f.system.exists("link"));
    EXPECT_EQ(f.system.content("link"), block_of({"A=1"}));
    EXPECT_EQ(f.system.status("data/env")->mode, 0600u);
    EXPECT_EQ(f.system.entries("/work"), (std::vector<std::string>{"data", "link"}));
    EXPECT_EQ(f.system.entries("/work/data"), (std::vector<std::string>{"env", "env.lock"}));
}

// Whatever fails on the way, the old block stays, the edit counts as a
// failure, and no temporary file or open file is left.
TEST(EnvironmentFileStore, AFailureKeepsTheOldBlockAndLeavesNothing) {
    struct Case {
        const char* name;
        void (*fault)(fake::FakeSystem&);
    };
    const Case cases[] = {
        {"no temporary file", [](fake::FakeSystem& s) { s.fail_temporary_files(ENOSPC); }},
        {"the rename fails", [](fake::FakeSystem& s) { s.fail_renames(EXDEV); }},
        {"the lock file cannot be opened", [](fake::FakeSystem& s) { s.lock("env.lock"); }},
        {"a FIFO in the lock file's place", [](fake::FakeSystem& s) { s.add_fifo("env.lock"); }},
        // A name that never reaches the file just locked (replaced at every
        // try, or on a file system whose names and open files disagree):
        // the lock is given up after some tries rather than sought for ever.
        {"the lock file replaced at every try",
         [](fake::FakeSystem& s) {
             s.set_call_hook([&s](const std::string& call) {
                 if (call == "lstat /work/env.lock") s.add_file("env.lock", "");
             });
         }},
    };
    for (const Case& c : cases) {
        FakeBlockFile f;
        f.system.add_file("env", block_of({"A=1"}));
        f.system.add_file("env.lock", "");
        c.fault(f.system);
        for (const char* line : {"A=2", "A=", "=="}) EXPECT_EQ(f.edit(line), 0) << c.name << " " << line;
        f.system.set_call_hook(nullptr);
        EXPECT_EQ(f.system.content("env"), block_of({"A=1"})) << c.name;
        EXPECT_EQ(f.system.entries("/work"), (std::vector<std::string>{"env", "env.lock"})) << c.name;
        EXPECT_EQ(f.system.open_files(), 0) << c.name;
        EXPECT_FALSE(environment_store_failure(f.chain).empty()) << c.name;
        EXPECT_FALSE(f.chain.interpreter_block()->out_of_space) << c.name;
    }
}

// Each failure is named with the block (or its lock file) and the reason,
// once, as the end of the run writes it.
TEST(EnvironmentFileStore, EveryFailureIsNamedWithItsReason) {
    struct Case {
        const char* name;
        void (*setup)(fake::FakeSystem&);
        const char* vxenv;
        const char* message;
    };
    const Case cases[] = {
        {"a full disk", [](fake::FakeSystem& s) { s.set_disk_space(0); }, "/work/env",
         "vx: /work/env: No space left on device\n"},
        {"no temporary file", [](fake::FakeSystem& s) { s.fail_temporary_files(EMFILE); }, "/work/env",
         "vx: /work/env: Too many open files\n"},
        {"a missing directory", [](fake::FakeSystem&) {}, "/work/nodir/env",
         "vx: /work/nodir/env: No such file or directory\n"},
        {"an unwritable directory", [](fake::FakeSystem& s) { s.add_directory("ro"); s.make_read_only("ro"); },
         "/work/ro/env", "vx: /work/ro/env: Permission denied\n"},
        {"a directory", [](fake::FakeSystem& s) { s.add_directory("dir"); }, "/work/dir",
         "vx: /work/dir: Is a directory\n"},
        {"a FIFO", [](fake::FakeSystem& s) { s.add_fifo("fifo"); }, "/work/fifo", "vx: /work/fifo: Not a regular file\n"},
        {"a device through a link",
         [](fake::FakeSystem& s) {
             s.add_device("/dev/full");
             s.add_link("dev", "/dev/full");
         },
         "/work/dev", "vx: /work/dev: Not a regular file\n"},
        {"a link loop",
         [](fake::FakeSystem& s) {
             s.add_link("loop1", "loop2");
             s.add_link("loop2", "loop1");
         },
         "/work/loop1", "vx: /work/loop1: Too many levels of symbolic links\n"},
        {"a lock path that is a link", [](fake::FakeSystem& s) { s.add_link("env.lock", "/work/anything"); },
         "/work/env", "vx: /work/env.lock: a symbolic link, not used as the lock\n"},
        {"no locks on the file system", [](fake::FakeSystem& s) { s.fail_locks(ENOLCK); }, "/work/env",
         "vx: /work/env.lock: No locks available\n"},
    };
    for (const Case& c : cases) {
        FakeBlockFile f(c.vxenv);
        c.setup(f.system);
        const std::vector<std::string> before = f.system.entries("/work");
        EXPECT_EQ(f.edit("A=1"), 0) << c.name;
        EXPECT_EQ(f.edit("B=2"), 0) << c.name;
        EXPECT_EQ(environment_store_failure(f.chain), c.message) << c.name;
        EXPECT_EQ(environment_failure_message(f.chain), "") << c.name;
        // Nothing is made beside what is not a regular file, and nothing
        // where a planted link points.
        if (std::string_view(c.name) != "a full disk" && std::string_view(c.name) != "no temporary file" &&
            std::string_view(c.name) != "no locks on the file system") {
            EXPECT_EQ(f.system.entries("/work"), before) << c.name;
        }
        EXPECT_FALSE(f.system.exists("/work/anything")) << c.name;
        EXPECT_EQ(f.system.open_files(), 0) << c.name;
    }
}

// The new block takes the old one's owner, group and mode: an edit by root
// leaves a user's block the user's. Where the owner cannot be kept, the
// edit is refused and the block stays.
TEST(EnvironmentFileStore, TheReplacedBlockKeepsItsOwnerGroupAndMode) {
    FakeBlockFile f;
    f.system.add_file("env", block_of({"A=1"}));
    f.system.set_owner("env", 1000, 100);
    int error = 0;
    ASSERT_EQ(f.system.open("env", platform::OpenMode::append, error)->set_mode(0664), 0);
    f.system.set_user(0);
    EXPECT_EQ(f.edit("B=2"), 1);
    const std::optional<platform::FileStatus> st = f.system.status_of("env");
    ASSERT_TRUE(st);
    EXPECT_EQ(st->owner, 1000u);
    EXPECT_EQ(st->group, 100u);
    EXPECT_EQ(st->mode, 0664u);
    EXPECT_EQ(environment_store_failure(f.chain), "");

    f.system.set_user(1001);  // another user, writing through the group
    EXPECT_EQ(f.edit("C=3"), 0);
    EXPECT_EQ(f.system.content("env"), block_of({"A=1", "B=2"}));
    EXPECT_EQ(f.system.status_of("env")->owner, 1000u);
    EXPECT_EQ(environment_store_failure(f.chain),
              "vx: /work/env: its owner and group cannot be kept: Operation not permitted\n");
    EXPECT_EQ(f.system.entries("/work"), (std::vector<std::string>{"env", "env.lock"}));
}

namespace fs = std::filesystem;

std::optional<std::string> contents_of(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const fs::path& p, std::string_view content) {
    std::ofstream(p, std::ios::binary) << content;
}

ino_t inode_of(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Waits for the child and tells whether it ended with code 0.
bool ended_well(pid_t child) {
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The block file VXENV names, in a temporary directory of its own.
class EnvironmentFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string templ = (fs::temp_directory_path() / "vx-env-XXXXXX").string();
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        dir_ = templ;
        file_ = dir_ / "env";
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // One line of a run over the block at path, as the engine hands it on.
    static int edit(const fs::path& path, std::string_view line, std::string* shown = nullptr,
                    const char* size = nullptr) {
        std::vector<std::string> entries{"VXENV=" + path.string()};
        if (size) entries.push_back(std::string("VXENVSIZE=") + size);
        static platform::LinuxSystem system;
        EnvironmentChain chain = environment_chain(system, entries);
        fake::CapturedStream out;
        const int result = edit_environment(out.stream(), chain.interpreter_block(), line, true);
        if (shown) *shown = out.text();
        return result;
    }
    int edit(std::string_view line, std::string* shown = nullptr, const char* size = nullptr) {
        return edit(file_, line, shown, size);
    }

    fs::path dir_;
    fs::path file_;
};

TEST_F(EnvironmentFileTest, AMissingFileIsEmptyAndReadingNeverCreatesIt) {
    std::string shown;
    for (const char* line : {"=A", "=", "==", "A="}) {
        EXPECT_EQ(edit(line, &shown), -1) << line;
        EXPECT_EQ(shown, "") << line;
    }
    EXPECT_FALSE(fs::exists(file_));
    write_file(file_, "");
    EXPECT_EQ(edit("=", &shown), -1);
    EXPECT_EQ(shown, "");
}

TEST_F(EnvironmentFileTest, WritesTheUsedPartBackOnlyWhenItChanged) {
    EXPECT_EQ(edit("a=1"), 1);
    EXPECT_EQ(contents_of(file_), block_of({"A=1"}));  // no padding up to the capacity
    const ino_t first = inode_of(file_);
    EXPECT_EQ(edit("A=1"), 1);
    EXPECT_EQ(edit("B="), -1);
    EXPECT_EQ(edit("==X"), -1);
    EXPECT_EQ(inode_of(file_), first);  // never replaced
    EXPECT_EQ(edit("B=2"), 1);
    EXPECT_NE(inode_of(file_), first);
    EXPECT_EQ(contents_of(file_), block_of({"A=1", "B=2"}));
    EXPECT_EQ(edit("=="), -1);
    EXPECT_EQ(contents_of(file_), block_of({}));
    // A block written by hand: what follows its end is dropped on writing.
    write_file(file_, block_of({"A=1", "B=2"}) + "TAIL");
    std::string shown;
    EXPECT_EQ(edit("=b", &shown), -1);
    EXPECT_EQ(shown, "2");
    EXPECT_EQ(edit("C=3"), 1);
    EXPECT_EQ(contents_of(file_), block_of({"A=1", "B=2", "C=3"}));
    // Nothing but the block and its lock file is left in the directory.
    std::set<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(dir_)) names.insert(e.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"env", "env.lock"}));
}

TEST_F(EnvironmentFileTest, VxenvsizeLimitsTheBlock) {
    EXPECT_EQ(edit("A=123456789012", nullptr, "10"), 1);  // 16 bytes: 10 counts as 16
    EXPECT_EQ(edit("A=1234567890123", nullptr, "10"), 0);
    EXPECT_EQ(contents_of(file_), block_of({"A=123456789012"}));
    EXPECT_EQ(edit("A=1234567890123", nullptr, "17"), 1);
    EXPECT_EQ(edit("B=1", nullptr, "size"), 1);  // not a number: 32768
}

TEST_F(EnvironmentFileTest, APlaceThatCannotBeWrittenFailsEveryEdit) {
    write_file(dir_ / "plain", "x");
    fs::create_directory(dir_ / "sub");
    ASSERT_EQ(mkfifo((dir_ / "fifo").c_str(), 0600), 0);
    for (const fs::path& p : {dir_ / "plain" / "env", dir_ / "sub", dir_ / "fifo"}) {
        for (const char* line : {"A=1", "A=", "==", "=A", "="}) EXPECT_EQ(edit(p, line), 0) << p << " " << line;
    }
    EXPECT_EQ(contents_of(dir_ / "plain"), "x");
    EXPECT_TRUE(fs::is_fifo(dir_ / "fifo"));
}

TEST_F(EnvironmentFileTest, ALinkStaysALinkAndModesCarryOver) {
    write_file(file_, block_of({"A=1"}));
    fs::permissions(file_, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_symlink("env", dir_ / "link");
    EXPECT_EQ(edit(dir_ / "link", "B=2"), 1);
    EXPECT_TRUE(fs::is_symlink(dir_ / "link"));
    EXPECT_EQ(contents_of(file_), block_of({"A=1", "B=2"}));
    EXPECT_EQ(fs::status(file_).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(edit(dir_ / "new", "A=1"), 1);
    EXPECT_EQ(fs::status(dir_ / "new").permissions(), fs::perms::owner_read | fs::perms::owner_write);
    // A link to a block not made yet makes it, through a chain of links.
    fs::create_symlink("link2", dir_ / "link1");
    fs::create_symlink("later", dir_ / "link2");
    EXPECT_EQ(edit(dir_ / "link1", "A=1"), 1);
    EXPECT_TRUE(fs::is_symlink(dir_ / "link1") && fs::is_symlink(dir_ / "link2"));
    EXPECT_EQ(contents_of(dir_ / "later"), block_of({"A=1"}));
    EXPECT_TRUE(fs::exists(dir_ / "later.lock"));
}

// A writer that waited for the lock while someone replaced the lock file
// must lock the file the name reaches now, not the one it waited on.
TEST_F(EnvironmentFileTest, ALockFileReplacedWhileWaitingIsTakenAnew) {
    const fs::path lock_name = dir_ / "env.lock";
    int gate[2], release[2];
    ASSERT_EQ(pipe(gate), 0);
    ASSERT_EQ(pipe(release), 0);
    // The child is started before the lock is taken: a child would share
    // the lock its parent held at the fork.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(gate[1]);
        ::close(release[1]);
        char c;
        (void)::read(gate[0], &c, 1);  // the parent holds the lock now
        platform::LinuxSystem system;
        EnvironmentBlock block;
        const std::unique_ptr<EnvironmentStore> waiter = file_environment_store(system, file_.string(), 64);
        if (!waiter->load(block, true)) _exit(1);
        (void)::read(release[0], &c, 1);  // held until the parent has looked
        _exit(0);
    }
    ::close(gate[0]);
    ::close(release[0]);
    platform::LinuxSystem system;
    const std::unique_ptr<EnvironmentStore> holder = file_environment_store(system, file_.string(), 64);
    EnvironmentBlock block;
    ASSERT_TRUE(holder->load(block, true));
    ::close(gate[1]);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the child waits now
    fs::remove(lock_name);
    write_file(lock_name, "");
    holder->unlock();
    // The child must come to hold the new lock file.
    bool held_by_child = false;
    for (int tries = 0; tries < 250 && !held_by_child; ++tries) {
        const int fd = ::open(lock_name.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        held_by_child = flock(fd, LOCK_EX | LOCK_NB) != 0;
        ::close(fd);
        if (!held_by_child) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(held_by_child) << "the new lock file stayed free";
    ::close(release[1]);
    EXPECT_TRUE(ended_well(child));
}

// Two runs at the same moment each set 200 variables of their own: every
// line is one transaction, so none of them is lost.
TEST_F(EnvironmentFileTest, RunsAtTheSameMomentLoseNothing) {
    int gate[2];
    ASSERT_EQ(pipe(gate), 0);
    std::vector<pid_t> children;
    for (const char* run : {"P", "Q"}) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(gate[1]);
            char c;
            (void)::read(gate[0], &c, 1);  // both start when the gate closes
            int failed = 0;
            for (int i = 0; i < 200; ++i) {
                const std::string line = std::string(run) + std::to_string(i) + "=" + std::to_string(i);
                if (edit(file_, line) != 1) ++failed;
            }
            _exit(failed == 0 ? 0 : 1);
        }
        children.push_back(child);
    }
    ::close(gate[0]);
    ::close(gate[1]);
    for (pid_t child : children) EXPECT_TRUE(ended_well(child));

    const std::optional<std::string> block = contents_of(file_);
    ASSERT_TRUE(block && block->ends_with("\0\0"s));
    std::set<std::string> found;
    for (std::size_t start = 0, nul; (nul = block->find('\0', start)) != start; start = nul + 1) {
        found.insert(block->substr(start, nul - start));
    }
    std::set<std::string> expected;
    for (const char* run : {"P", "Q"}) {
        for (int i = 0; i < 200; ++i) expected.insert(std::string(run) + std::to_string(i) + "=" + std::to_string(i));
    }
    EXPECT_EQ(found, expected);
}

// Large values of a length and a letter that their number fixes, so that a
// block read back tells which one was written and whether it is whole.
std::string crash_line(int k) {
    return "X=" + std::to_string(k) + ":" + std::string(static_cast<std::size_t>(20000 + (k % 7) * 15000),
                                                       static_cast<char>('a' + k % 26));
}

// A writer killed at any moment leaves the old block or the new one, never
// a part of one.
TEST_F(EnvironmentFileTest, AWriterKilledMidWriteLeavesAWholeBlock) {
    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> delay_us(0, 15000);
    ASSERT_EQ(edit(file_, crash_line(0), nullptr, "1000000"), 1);
    std::set<int> seen;
    for (int round = 1; round <= 25; ++round) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int k = round * 1000;; ++k) edit(file_, crash_line(k), nullptr, "1000000");
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);

        const std::optional<std::string> block = contents_of(file_);
        ASSERT_TRUE(block) << "seed " << seed;
        const int k = std::atoi(block->c_str() + 2);
        ASSERT_EQ(*block, block_of({crash_line(k)})) << "seed " << seed << " round " << round;
        seen.insert(k);
    }
    EXPECT_GT(seen.size(), 1u) << "every writer was killed before it wrote";
}

}  // namespace
}  // namespace vx
