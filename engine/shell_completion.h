// The zsh and fish completions of vx, made from the option table as the
// help and the manual page are: after a lone dash the option letters, each
// described by its help entry; inside the word of a letter whose text is a
// file name (-fnotes.txt, -t1fnotes.txt), the file names.
#pragma once

#include <string>
#include <string_view>

namespace vx {

// The letters whose text is a file name or a pattern of them.
inline constexpr std::string_view kFileLetters = "fFuU^<}";

// The file _vx for zsh's completion system (#compdef vx).
std::string zsh_completion();

// The file vx.fish for fish's completions.
std::string fish_completion();

}  // namespace vx
