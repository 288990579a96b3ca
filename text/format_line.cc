// Output line formatting: affixes, side texts, width, wrapping, headers.
#include "text/format_line.h"

#include "base/bytes.h"
#include "platform/console.h"

namespace vx {

namespace {

bool has_texts(const List* l) { return l && !l->empty(); }

std::string_view without_line_feeds(std::string_view s) {
    while (!s.empty() && s.back() == '\n') s.remove_suffix(1);
    return s;
}

void write_blanks(platform::Stream& out, std::size_t n) {
    static constexpr char kBlanks[] = "                                                                ";
    while (n > 0) {
        const std::size_t k = n < sizeof kBlanks - 1 ? n : sizeof kBlanks - 1;
        out.write(kBlanks, k);
        n -= k;
    }
}

void write_affixes(platform::Stream& out, const List* texts, std::int32_t number, int mode) {
    if (has_texts(texts)) write_texts(out, *texts, number, mode);
}

// How wide a text is: its bytes, or the display columns of its letters.
std::size_t columns_of(std::string_view s, Letters letters) {
    if (letters == Letters::utf8 && !is_ascii(s)) return text_columns(s);
    return s.size();
}

}  // namespace

void write_texts(platform::Stream& out, const List& texts, std::int32_t number, int numbering_mode) {
    for (const ListNode& t : texts) {
        std::string_view s = t.text;
        if (numbering_mode != 0 && !s.empty() && s[0] == '#') {
            out.write_number(number);
            out.write(s.substr(1));
        } else {
            out.write(s);
        }
    }
}

LineFormat::LineFormat(const LineLayout& layout)
    : prefixes(layout.prefixes.empty() ? nullptr : &layout.prefixes),
      suffixes(layout.suffixes.empty() ? nullptr : &layout.suffixes),
      width(layout.width),
      protect_words(layout.protect_words),
      pad_mode(layout.pad_mode),
      numbering_mode(layout.numbering_mode),
      prefix_text(plain_texts(prefixes, layout.numbering_mode)),
      letters(layout.letters) {
    decide_kind();
}

std::optional<std::string> plain_texts(const List* texts, int numbering_mode) {
    if (!has_texts(texts)) return std::nullopt;
    std::string joined;
    for (const ListNode& t : *texts) {
        if (numbering_mode != 0 && !t.text.empty() && t.text[0] == '#') return std::nullopt;
        joined.append(t.text.data(), t.text.size());
    }
    return joined;
}

bool strip_line_feeds(Text& s) {
    const std::size_t n = s.size();
    while (!s.empty() && s.back() == '\n') s.pop_back();
    return s.size() != n;
}

bool write_padded(platform::Stream& out, std::string_view text, std::int16_t width, Letters letters) {
    const std::string_view body = without_line_feeds(text);
    const std::size_t w = width > 0 ? static_cast<std::size_t>(width) : 0;
    const std::size_t columns = columns_of(body, letters);
    if (columns >= w) {
        out.write(text);
        return false;
    }
    out.write(body);
    write_blanks(out, w - columns);
    out.write(text.substr(body.size()));
    return true;
}

namespace {

// A line under no width, or padded without breaking (-W3): the prefixes,
// the side texts around the line, the padding, the suffixes. The line
// feeds move behind the right side text and the suffixes take their place.
int write_unwrapped(platform::Stream& affix_out, platform::Stream& line_out, std::string_view line, const LineFormat& f,
                    std::int32_t number, std::string_view left, std::string_view right) {
    const bool suffixes = has_texts(f.suffixes);
    write_affixes(affix_out, f.prefixes, number, f.numbering_mode);
    std::string_view text = line;
    bool had_line_feeds = false;
    if (suffixes || !right.empty() || f.pad_mode == 2) {
        text = without_line_feeds(line);
        had_line_feeds = text.size() != line.size();
    }
    line_out.write(left);
    line_out.write(text);
    if (f.pad_mode == 2 && f.width > 0) {
        const std::size_t columns = columns_of(text, f.letters);
        if (columns < static_cast<std::size_t>(f.width)) {
            write_blanks(line_out, static_cast<std::size_t>(f.width) - columns);
        }
    }
    line_out.write(right);
    if (!suffixes && had_line_feeds) line_out.put('\n');
    write_affixes(affix_out, f.suffixes, number, f.numbering_mode);
    return 1;
}

// A line cut into pieces of at most the width, each with the prefixes and
// suffixes, at blanks where it can (-W1 never cuts a word), each piece
// padded to the width with -W2. Trailing blanks of the text go; leading
// blanks stay and count in the first piece.
int write_wrapped(platform::Stream& affix_out, platform::Stream& line_out, std::string_view line, const LineFormat& f,
                  std::int32_t number) {
    const bool suffixes = has_texts(f.suffixes);
    const std::size_t w = static_cast<std::size_t>(f.width);
    const std::string_view body_all = without_line_feeds(line);
    const std::string_view feeds = line.substr(body_all.size());
    std::size_t lead = 0;
    while (lead < body_all.size() && is_blank(body_all[lead])) ++lead;
    std::size_t body_end = body_all.size();
    while (body_end > lead && is_blank(body_all[body_end - 1])) --body_end;
    // The line as wrapped: the trimmed text followed by its line feeds.
    std::string& trimmed = f.wrapped;
    trimmed.assign(body_all.data(), body_end);
    trimmed.append(feeds.data(), feeds.size());
    const std::string_view s = trimmed;
    const std::size_t n = s.size();
    // A piece at full width: w bytes, or the letters that fill w columns.
    const bool by_columns = f.letters == Letters::utf8 && !is_ascii(s);
    auto full_end = [&](std::size_t j) {
        if (!by_columns) return j + w;
        std::size_t taken = 0;
        return j + fit_columns(s.substr(j), w, taken);
    };

    auto only_blanks_and_feeds_after = [&](std::size_t k) {
        for (std::size_t i = k + 1; i < n; ++i) {
            if (s[i] != ' ' && s[i] != '\n') return false;
        }
        return true;
    };

    int pieces = 0;
    std::size_t j = 0;
    for (;;) {
        const std::size_t k = full_end(j) - 1;  // the piece's last byte at full width
        std::size_t end;                        // one past the piece's last byte
        bool last = false;
        if (k + 1 >= n || only_blanks_and_feeds_after(k)) {
            end = n;
            last = true;
        } else if (is_blank(s[k + 1])) {
            end = k + 1;
        } else {
            std::size_t b = k + 1;
            while (b > j && !is_blank(s[b - 1])) --b;
            if (b > j) {
                end = b;  // up to and including the last blank
            } else if (!f.protect_words) {
                end = k + 1;
            } else {
                end = k + 1;
                while (end < n && !is_blank(s[end]) && s[end] != '\n') ++end;
                if (end >= n || only_blanks_and_feeds_after(end - 1)) {
                    end = n;
                    last = true;
                }
            }
        }
        std::string_view piece = s.substr(j, end - j);
        write_affixes(affix_out, f.prefixes, number, f.numbering_mode);
        if (suffixes && !piece.empty() && piece.back() == '\n') piece.remove_suffix(1);
        if (f.pad_mode == 1) write_padded(line_out, piece, f.width, f.letters);
        else line_out.write(piece);
        write_affixes(affix_out, f.suffixes, number, f.numbering_mode);
        ++pieces;
        if (last) return pieces;
        if (!suffixes) line_out.put('\n');
        j = end;
        while (j < n && is_blank(s[j])) ++j;
        if (j >= n) return pieces;
    }
}

}  // namespace

int write_line(platform::Stream& affix_out, platform::Stream& line_out, std::string_view line, const LineFormat& f,
               std::int32_t number, std::string_view left_text, std::string_view right_text) {
    if (line.empty()) return 0;
    // The common cases, decided once for the run: nothing to add, the line
    // goes out as it is; or only a prefix without a number: the prefix and
    // the line, one append each.
    if (left_text.empty() && right_text.empty()) {
        if (f.as_is || f.prefix_only) {
            if (f.prefix_only) affix_out.write(*f.prefix_text);
            line_out.write(line);
            return 1;
        }
    }
    if (f.width <= 0 || f.pad_mode == 2) {
        return write_unwrapped(affix_out, line_out, line, f, number, without_line_feeds(left_text),
                               without_line_feeds(right_text));
    }
    // Side texts come only with no width (-u and -U clear -w).
    return write_wrapped(affix_out, line_out, line, f, number);
}

void write_header(platform::Stream& out, const HeaderKind& kind, std::int16_t input_number, std::string_view input_name,
                  bool console, std::optional<std::string_view> output_name) {
    if (kind.colon_lines) {
        out.write("INPUT [");
        out.write_number(input_number);
        out.write("]: CMD LINE:");
    } else if (kind.standard_input) {
        out.write("INPUT [");
        out.write_number(input_number);
        out.write("]: STDIN:");
    } else if (kind.no_stream) {
        out.write("NONE [");
        out.write_number(input_number);
        out.write("]: ");
        out.write(input_name);
    } else {
        out.write("INPUT [");
        out.write_number(input_number);
        out.write("]: ");
        out.write(input_name);
        if (output_name) {
            out.write(" TO ");
            out.write(*output_name);
        }
    }
    if (console) {
        platform::clear_to_end_of_line(out);
        out.put('\r');
    } else {
        out.put('\n');
    }
}

}  // namespace vx
