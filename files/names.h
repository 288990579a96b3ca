// File names for filewise output: the output name made from an input name,
// the absolute form by which two names are found to be one file, the
// directories on the way to a name; and the comparison and the copy of one
// open file into another.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "base/list.h"
#include "base/memory.h"
#include "platform/system.h"

namespace vx {

// text1 + separator + text2 + separator + ... + textN; the separator alone
// for an empty list.
Text join_with(std::string_view separator, const List& list);

// The absolute form of a name: the current directory, "/" and the name (a
// name beginning with "/" is absolute already), with runs of "/" made one,
// "." components removed and each "x/.." removed (a ".." with no component
// before it, or after another "..", stays). Where x is a symbolic link,
// the directory it leads to takes its place before the ".." is applied,
// as the kernel resolves the name. Without links the form is lexical, and
// only a name holding ".." is looked up at all. Case is kept. A name
// whose last component is empty, "." or ".." names a directory and keeps a
// trailing "/", so "sub/" never turns into a file called sub. When the
// system does not say its current directory, the name is taken from "/".
Text canonical_path(platform::System& system, std::string_view name);

// Whether two names reach one file: their absolute forms are equal, or
// both exist and the system reports the same identity (hard and symbolic
// links, bind mounts).
bool same_file(platform::System& system, std::string_view a, std::string_view b);

// The absolute output name of an input name. The piece transformed is the
// last component, or with a strip count of -n everything after the n-th
// "/" (the last component when there are fewer). In it every search text is
// replaced by its replacement in list order, the search matching without
// regard to case and the replacement inserted as written (pairs stop at the
// shorter list). The name parts are then joined with the piece between
// them (join_with). The input's directory is put in front unless the
// result begins with "/" or the strip count is negative.
Text output_file_name(platform::System& system, std::string_view input_name, const List& search,
                      const List& replace, const List& parts, std::int16_t strip_count);

// The directories on the way to a name ("a/b/c.txt": a and a/b). Probe:
// 0 when the directory holding the name exists (or the name has none), -1
// when it does not. Create: makes each missing one in turn (mode 0777 less
// the umask) and gives the number made, or its bitwise complement when one
// could not be made. Never changes the current directory.
int ensure_directories(platform::System& system, std::string_view name, bool probe);

// Puts what was written to the file on the disk; false when the system
// reports that it failed. A file that cannot be synced at all (a pipe, a
// terminal, /dev/null) holds nothing to put there and counts as synced.
bool sync_file(platform::File& file);

// The results of copy_into.
enum CopyResult : int {
    copy_done = 0,
    copy_emptying_failed = 1,  // the destination could not be emptied: it is as it was
    copy_write_failed = 4,     // a write, or a read of the source, failed part way
    copy_sync_failed = 5,      // the destination could not be put on the disk at the end
};

// The memory a copy or a comparison of two files works in, taken before
// either begins, so that neither can fail for lack of it part way, or
// after the moment a caller has passed on from which nothing may end the
// run.
class CopyBuffer {
public:
    static constexpr std::size_t kBlock = 128 * 1024;
    CopyBuffer() : bytes_(std::make_unique_for_overwrite<char[]>(2 * kBlock)) {}
    char* first() { return bytes_.get(); }
    char* second() { return bytes_.get() + kBlock; }

private:
    std::unique_ptr<char[]> bytes_;
};

// Empties the destination and copies the source into it from the source's
// first byte. The destination stays the same file: its inode, mode, owner
// and links are kept.
int copy_into(platform::File& source, platform::File& destination, CopyBuffer& buffer);

// Whether two open files hold the same bytes, each read from its first
// byte; false also when a read fails.
bool same_bytes(platform::File& a, platform::File& b, CopyBuffer& buffer);

}  // namespace vx
