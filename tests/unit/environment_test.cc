// Environment editing: the edit of one line against a block kept in memory
// (setting, deleting, queries, listing, clearing, the capacity, the lock and
// the write-back), and the chain with its VXENV file in a temporary
// directory, with runs at the same moment and writers killed mid-write.
#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>

#include "console/environment.h"

namespace vx {
namespace {

using namespace std::string_literals;

// A stream over an anonymous temporary file, read back as a string.
class Capture {
public:
    Capture() : file_(std::tmpfile()), stream_(fileno(file_), false, false) {}
    ~Capture() { std::fclose(file_); }
    platform::Stream& stream() { return stream_; }
    std::string text() {
        stream_.flush();
        std::string out;
        std::rewind(file_);
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, file_)) > 0) out.append(buf, n);
        return out;
    }

private:
    std::FILE* file_;
    platform::Stream stream_;
};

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
    MemoryStore(std::string content, std::size_t capacity) : content(std::move(content)), capacity(capacity) {}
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
    Capture out;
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

// With no record there is no block: listing or clearing one fails like
// every other line, and nothing is written.
TEST(EditEnvironment, NoRecordFailsEveryLine) {
    Capture out;
    for (const char* line : {"=", "==", "=A", "A=1", "A=", "A", ""}) {
        EXPECT_EQ(edit_environment(out.stream(), nullptr, line, true), 0) << line;
    }
    EXPECT_EQ(out.text(), "");
}

}  // namespace
}  // namespace vx
