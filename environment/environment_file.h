// The block file that stands in for the command interpreter's environment:
// read without a lock, and replaced whole under a lock file beside it, so
// that runs at the same moment never lose each other's changes and a crash
// never leaves half a block; every failure named with its reason.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "environment/environment.h"
#include "platform/system.h"

namespace vx {

// A store over the block file at path (symbolic links followed, so a link
// to the block stays a link and its target changes), at most capacity bytes
// of it read. A name that leads to anything but a regular file (a
// directory, a FIFO, a device) is never read, locked or replaced.
//
// A load reads the file; a missing or empty file is the empty block. A
// locked load first takes an exclusive lock on "<file>.lock", which no
// writer ever renames or removes, so that a process that waited for the
// lock holds the same file as the one it waited behind; the block file
// itself is replaced by rename and could not serve as the lock. The lock
// file is created when missing and never opened through a symbolic link.
//
// A store writes a temporary file in the same directory, syncs it and
// renames it over the block file: readers see the old block or the new one,
// never a part. An existing file's owner, group and permission bits carry
// over (a store that cannot keep the owner fails); a new one is private to
// its owner (0600). On failure the old file stays as it was and the
// temporary file is removed. Whatever failed is named by failure().
std::unique_ptr<EnvironmentStore> file_environment_store(platform::System& system, std::string path,
                                                         std::size_t capacity);

}  // namespace vx
