// File names for filewise output: output names, absolute names, the
// directories of a name and the copy back.
#include "files/names.h"

#include <cerrno>
#include <memory>
#include <vector>

#include "text/replace.h"
#include "text/scratch.h"

namespace vx {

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

Text canonical_path(platform::System& system, std::string_view name) {
    Text all;
    if (name.empty() || name.front() != '/') {
        const std::string cwd = system.current_directory();
        all.append(cwd.data(), cwd.size());
        all += '/';
    }
    all.append(name.data(), name.size());

    // The components kept, as views into all.
    std::vector<std::string_view> kept;
    std::string_view last;
    std::size_t p = 0;
    while (p <= all.size()) {
        std::size_t q = all.find('/', p);
        if (q == Text::npos) q = all.size();
        last = std::string_view(all).substr(p, q - p);
        if (last == "..") {
            if (!kept.empty() && kept.back() != "..") kept.pop_back();
            else kept.push_back(last);
        } else if (!last.empty() && last != ".") {
            kept.push_back(last);
        }
        p = q + 1;
    }
    Text out;
    for (std::string_view c : kept) {
        out += '/';
        out.append(c.data(), c.size());
    }
    const bool directory = last.empty() || last == "." || last == "..";
    if (out.empty() || directory) out += '/';
    return out;
}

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
    const Text part = join_with(piece, parts);

    Text result;
    if (q != std::string_view::npos && strip_count >= 0 && (part.empty() || part.front() != '/')) {
        result.assign(input_name.data(), q + 1);
    }
    result += part;
    return canonical_path(system, result);
}

namespace {

}  // namespace

int ensure_directories(platform::System& system, std::string_view name, bool probe) {
    if (probe) {
        const std::size_t slash = name.rfind('/');
        if (slash == std::string_view::npos || slash == 0) return 0;
        return platform::is_directory(system, name.substr(0, slash)) ? 0 : -1;
    }
    int made = 0;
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

int copy_file(platform::System& system, std::string_view source, std::string_view destination) {
    if (source.empty() || destination.empty()) return copy_no_name;
    // Copying a file into itself would empty it.
    if (same_file(system, source, destination)) return copy_done;
    int error = 0;
    std::unique_ptr<platform::File> in = system.open(source, platform::OpenMode::read, error);
    if (!in) return copy_source_failed;
    std::unique_ptr<platform::File> out = system.open(destination, platform::OpenMode::write, error);
    if (!out) return copy_destination_failed;

    constexpr std::size_t kBlock = 128 * 1024;
    const std::unique_ptr<char[]> buffer = std::make_unique_for_overwrite<char[]>(kBlock);
    for (;;) {
        const long n = in->read(buffer.get(), kBlock);
        if (n == 0) break;
        if (n < 0) return copy_write_failed;
        if (platform::write_all(*out, std::string_view(buffer.get(), static_cast<std::size_t>(n))) != 0) {
            return copy_write_failed;
        }
    }
    return sync_file(*out) ? copy_done : copy_sync_failed;
}

}  // namespace vx
