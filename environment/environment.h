// Environment editing: the block of NAME=value strings, the store it is
// loaded from and stored back to, the chain of records, and the edit that
// applies one line of a -= run to a block.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/stream.h"

namespace vx {

// An environment block: NUL-terminated NAME=value strings followed by one
// empty string; the empty block is two NUL bytes. bytes never holds more
// than capacity bytes, so the block's end, when there is one, lies within
// its capacity.
struct EnvironmentBlock {
    std::string bytes;
    std::size_t capacity = 0;

    // Offset of the first pair of NUL bytes; none when there is no pair.
    std::optional<std::size_t> end() const;
    // The strings and the closing empty string: the bytes up to the end and
    // the pair; all bytes when there is no end.
    std::string_view used_part() const;
};

// A block over content as it is kept between runs (its used part, or less
// when it was written by hand): at most capacity bytes of it, followed by
// the NUL bytes that close it as far as the capacity leaves room for them.
EnvironmentBlock make_environment_block(std::string_view content, std::size_t capacity);

// Where a block lives between edits. An edit loads the block with the lock,
// changes it, stores it back when its used part changed and unlocks, so that
// runs at the same moment interleave whole lines; a query or a listing loads
// it without the lock.
class EnvironmentStore {
public:
    virtual ~EnvironmentStore() = default;
    // The current block. With lock, other writers wait until unlock(). false
    // when the block cannot be read or the lock not taken; no lock is held
    // then.
    virtual bool load(EnvironmentBlock& block, bool lock) = 0;
    // Makes the used part of block the current block; only between a locked
    // load and unlock(). false when that failed or the store is read only;
    // the old block stays then.
    virtual bool store(const EnvironmentBlock& block) = 0;
    virtual void unlock() = 0;
    // Why the block could not be read or stored, the first time it could
    // not: its name and the reason ("/home/u/.vxenv: Is a directory");
    // empty when nothing failed.
    virtual std::string_view failure() const { return {}; }
};

// One environment on the way from the program up to the block that
// outlives it.
struct EnvironmentRecord {
    std::unique_ptr<EnvironmentStore> store;  // never null
    // Some edit found no room in the block (or no end within its
    // capacity), as opposed to a block that could not be read or stored.
    bool out_of_space = false;
};

// The program's own environment (read only) first, then the block that
// stands in for the command interpreter's, when there is one.
struct EnvironmentChain {
    std::vector<EnvironmentRecord> records;

    // The record edits go to: the last one, when it is the interpreter's
    // block; null when the chain holds only the program's own environment.
    EnvironmentRecord* interpreter_block() { return records.size() > 1 ? &records.back() : nullptr; }
    bool has_interpreter_block() const { return records.size() > 1; }
};

// With clear, empties the block (its first two bytes become NUL); else
// writes every string of it, each followed by "\n". 1, or 0 when the block
// could not be loaded or the cleared block not stored.
int show_or_clear_environment(platform::Stream& out, EnvironmentRecord& record, bool clear);

// Applies one line (without its line feeds) to the record's block:
//   NAME=value  sets NAME (upper-cased, a-z only) to value, at the end;
//   NAME=       deletes NAME;
//   =NAME       writes NAME's value to out, without a line feed;
//   =           lists the block;  ==  empties it.
// With check, a value that holds another "=" is refused. The line counts up
// to its first NUL byte, if any.
// 1: the block was changed. 0: failure (no record, no room for the value,
// no end of the block within its capacity, the block not loaded or not
// stored; the record's out_of_space is set when no room or no end was the
// cause). -1: nothing was changed (the line was listed, shown, ignored or
// refused). Without a record, "=", "==" and every line that would set,
// delete or show a variable fail; the lines that change nothing still give -1.
int edit_environment(platform::Stream& out, EnvironmentRecord* record, std::string_view line, bool check);

}  // namespace vx
