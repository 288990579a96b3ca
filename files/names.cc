// File names for filewise output: output names, absolute names, the
// directories of a name and the copy back.
#include "files/names.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "text/replace.h"
#include "text/scratch.h"

namespace vx {

// Turns an input name into an absolute output name, compares names and open files, makes the
// directories a name needs and copies one open file into another. output_file_name edits a piece
// of the input name, passes it to join_with as the separator, and sends the result through
// canonical_path, which same_file also uses for its first, cheaper test. Nothing is kept between
// calls; copy_into and same_bytes overwrite the CopyBuffer their caller supplies.
Text join_with(std::string_view separator, const List& list) {
    if (list.empty()) return to_text(separator);
    Text out;
    bool first = true;
    for (const ListNode& n : list) {
        if (!first) out.append(separator.data(), separator.size());
        out.append(n.text.data(), n.text.size());
        first = false;
    }
    return out;
}

// Works as a stack: out holds the kept components and starts the offset of each one's "/". For
// "/a/./b/../c" with b a plain directory, out grows to "/a/b" with starts 0 and 2, ".." cuts it
// back to "/a", and c makes "/a/c".
Text canonical_path(platform::System& system, std::string_view name) {
    Text all;
    if (name.empty() || name.front() != '/') {
        const std::string cwd = system.current_directory();
        all.append(cwd.data(), cwd.size());
        all += '/';
    }
    all.append(name.data(), name.size());

    // The result so far, "/" before each kept component, and where each
    // kept component's "/" stands in it.
    Text out;
    std::vector<std::size_t> starts;
    const auto keep = [&](std::string_view component) {
        starts.push_back(out.size());
        out += '/';
        out.append(component.data(), component.size());
    };
    std::string_view last;
    std::size_t p = 0;
    // The bound includes all.size() so that a name ending in "/" yields one last empty component;
    // "/sub/" thus ends with last empty, which is what brings its trailing "/" back below.
    while (p <= all.size()) {
        std::size_t q = all.find('/', p);
        if (q == Text::npos) q = all.size();
        last = std::string_view(all).substr(p, q - p);
        p = q + 1;
        if (last.empty() || last == ".") continue;
        if (last != "..") {
            keep(last);
            continue;
        }
        const bool after_dots = !starts.empty() && std::string_view(out).substr(starts.back() + 1) == "..";
        if (starts.empty() || after_dots) {
            keep(last);
            continue;
        }
        // "x/.." is the directory holding x only when x is no link; a link
        // gives way to the directory it leads to first, as the kernel
        // walks it.
        const std::optional<platform::FileStatus> st = system.link_status_in(nullptr, out);
        if (st && st->kind == platform::FileKind::link) {
            const std::string target = system.resolve_links(out);
            if (!target.empty() && target.front() == '/') {
                // The target is absolute, so it replaces all of out and not just the last
                // component. With x a link to "/d/e", "/a/x/.." first becomes "/d/e" and then
                // "/d". An empty or relative target leaves out alone, and x is dropped as plain
                // text.
                out.clear();
                starts.clear();
                std::size_t t = 1;
                while (t <= target.size()) {
                    std::size_t u = target.find('/', t);
                    if (u == std::string::npos) u = target.size();
                    if (u > t) keep(std::string_view(target).substr(t, u - t));
                    t = u + 1;
                }
                if (starts.empty()) {
                    keep(last);  // the link leads to "/": nothing above it to take away
                    continue;
                }
            }
        }
        // The offset is that of the component's own "/", so the slash goes with it and the root is
        // left as an empty out.
        out.resize(starts.back());
        starts.pop_back();
    }
    // last is the final component as written, even when the loop skipped it or used it up:
    // "/a/b/.." gives "/a/". For the root both conditions may hold, yet one "/" is added.
    const bool directory = last.empty() || last == "." || last == "..";
    if (out.empty() || directory) out += '/';
    return out;
}

// Equal absolute forms suffice, so two spellings of a file that does not exist yet still match.
// Past that, a name without a status matches nothing.
bool same_file(platform::System& system, std::string_view a, std::string_view b) {
    if (canonical_path(system, a) == canonical_path(system, b)) return true;
    const std::optional<platform::FileStatus> sa = system.status(a);
    if (!sa) return false;
    const std::optional<platform::FileStatus> sb = system.status(b);
    return sb && sa->identity == sb->identity;
}

Text output_file_name(platform::System& system, std::string_view input_name, const List& search,
                      const List& replace, const List& parts, std::int16_t strip_count) {
    const std::size_t q = input_name.rfind('/');
    std::size_t start = q == std::string_view::npos ? 0 : q + 1;
    if (strip_count < 0) {
        // After the n-th "/", or after the last one when there are fewer.
        std::size_t at = 0;
        int slashes = 0;
        // For "a/b/c.txt", a count of -1 sets start to 2 and the piece to "b/c.txt"; a count of -3
        // finds only two slashes, so start stays at "c.txt". The negation is done in int, so even
        // the lowest 16-bit count is in range.
        for (std::size_t i = 0; i < input_name.size() && slashes < -strip_count; ++i) {
            if (input_name[i] == '/') {
                ++slashes;
                at = i + 1;
            }
        }
        if (slashes == -strip_count) start = at;
    }
    TextScratch scratch;
    const Text piece = apply_replacements(input_name.substr(start), search, replace, true, word_any, nullptr, scratch);
    // The piece stands between parts: "new_" and an empty text give "new_a.txt", no parts give the
    // piece alone, and a single part gives that part without the piece.
    const Text part = join_with(piece, parts);

    Text result;
    if (q != std::string_view::npos && strip_count >= 0 && (part.empty() || part.front() != '/')) {
        result.assign(input_name.data(), q + 1);
    }
    result += part;
    return canonical_path(system, result);
}

int ensure_directories(platform::System& system, std::string_view name, bool probe) {
    if (probe) {
        const std::size_t slash = name.rfind('/');
        if (slash == std::string_view::npos || slash == 0) return 0;
        return platform::is_directory(system, name.substr(0, slash)) ? 0 : -1;
    }
    int made = 0;
    // The search starts at 1 so that the "/" of an absolute name is not taken for an empty
    // directory name. On failure, directories already made stay: ~0 is -1 when the first fails, ~2
    // is -3 after two were made.
    for (std::size_t slash = name.find('/', 1); slash != std::string_view::npos; slash = name.find('/', slash + 1)) {
        const std::string_view dir = name.substr(0, slash);
        if (platform::is_directory(system, dir)) continue;
        // Another process may make it meanwhile: that is as good.
        if (system.make_directory(dir) != 0 && !platform::is_directory(system, dir)) return ~made;
        ++made;
    }
    return made;
}

bool sync_file(platform::File& file) {
    const int r = file.sync();
    return r == 0 || r == -EINVAL || r == -ENOTSUP;
}

namespace {

// Copies and comparisons go in blocks of this size.
constexpr std::size_t kCopyBlock = CopyBuffer::kBlock;

// Reads until the buffer is full or the file ends: the count, or a negated
// error number.
long read_full(platform::File& file, char* buffer, std::size_t n) {
    // A read may return fewer bytes than asked. same_bytes needs full blocks from both files, or
    // equal files whose reads split differently would seem to differ.
    std::size_t got = 0;
    while (got < n) {
        const long r = file.read(buffer + got, n - got);
        if (r < 0) return r;
        if (r == 0) break;
        got += static_cast<std::size_t>(r);
    }
    return static_cast<long>(got);
}

}  // namespace

int copy_into(platform::File& source, platform::File& destination, CopyBuffer& buffer) {
    // The seek comes first: if the source cannot be rewound, the destination has not been touched.
    if (source.seek_to_start() != 0 || destination.truncate(0) != 0) return copy_emptying_failed;
    for (;;) {
        const long n = source.read(buffer.first(), kCopyBlock);
        if (n == 0) break;
        // By now the destination has been emptied, so a failed read leaves it incomplete just as a
        // failed write does.
        if (n < 0) return copy_write_failed;
        if (platform::write_all(destination, std::string_view(buffer.first(), static_cast<std::size_t>(n))) != 0) {
            return copy_write_failed;
        }
    }
    return sync_file(destination) ? copy_done : copy_sync_failed;
}

bool same_bytes(platform::File& a, platform::File& b, CopyBuffer& buffer) {
    const std::optional<platform::FileStatus> sa = a.status(), sb = b.status();
    // Different sizes settle the answer without reading either file.
    if (!sa || !sb || sa->size != sb->size) return false;
    if (a.seek_to_start() != 0 || b.seek_to_start() != 0) return false;
    char* const in_a = buffer.first();
    char* const in_b = buffer.second();
    for (;;) {
        const long na = read_full(a, in_a, kCopyBlock);
        const long nb = read_full(b, in_b, kCopyBlock);
        if (na < 0 || nb < 0 || na != nb) return false;
        // Both counts are equal here, so zero means both files ended together with no difference
        // found; two empty files return on the first round.
        if (na == 0) return true;
        if (std::memcmp(in_a, in_b, static_cast<std::size_t>(na)) != 0) return false;
    }
}

}  // namespace vx
