// The environment chain of a -= run: the program's own environment, read
// only, then the block in the file VXENV names, which stands in for the
// command interpreter's environment; and the message for failed edits.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "environment/environment.h"
#include "platform/system.h"

namespace vx {

// The capacity of the VXENV block in bytes when VXENVSIZE is not set or is
// not a number (an optional sign and decimal digits, nothing else).
constexpr std::size_t kDefaultEnvironmentCapacity = 32768;
// The smallest capacity; a VXENVSIZE below it counts as it.
constexpr std::size_t kSmallestEnvironmentCapacity = 16;

// The capacity a VXENVSIZE value gives. A number too large for the machine
// counts as the largest one.
std::size_t environment_capacity(std::optional<std::string_view> value);

// The chain for the environment entries (NAME=value) the program got at
// start: the program's own environment, then the VXENV block file on the
// system when VXENV is set and not empty, its capacity from VXENVSIZE.
EnvironmentChain environment_chain(platform::System& system, const std::vector<std::string>& entries);

// What a run in which some edit failed writes at its end: the space message
// when an edit found no room, or, when the chain has no block to edit,
// that VXENV is not set; empty when the only failures were a block that
// could not be read or stored (environment_store_failure names those).
std::string_view environment_failure_message(const EnvironmentChain& chain);

// Why the block could not be read or stored: "vx: NAME: REASON\n"; empty
// when it always could.
std::string environment_store_failure(const EnvironmentChain& chain);

}  // namespace vx
