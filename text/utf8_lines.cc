// The per-line operations that count letters, in their UTF-8 forms. Each
// first looks for a byte of 0x80 or above where it matters and, finding
// none, hands the line to the byte operation.
#include "text/utf8_lines.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "options/bytes.h"
#include "options/range_list.h"
#include "options/utf8.h"
#include "text/positions.h"
#include "text/transforms.h"

namespace vx {

std::size_t letter_gaps_reach(const List& gaps) {
    std::size_t highest = 0;
    for (const ListNode& gap : gaps) {
        highest = std::max(highest, static_cast<std::size_t>(std::max<int>(range_first(gap), 0)));
        if (range_last(gap) >= 0) highest = std::max(highest, static_cast<std::size_t>(range_last(gap)) + 1);
    }
    return highest;
}

// Only the positions the gaps name are looked up: the letters up to the
// highest of them are counted, and when those are ASCII bytes the
// positions are byte positions.
std::size_t remove_letter_gaps_counted(Text& line, const List& gaps, std::size_t reach, TextScratch& scratch) {
    if (line.empty() || gaps.empty()) return 0;
    const std::size_t count = text_end(line);
    const std::size_t highest = std::min(reach, count);
    std::vector<std::size_t>& starts = scratch.letter_starts;
    starts.clear();
    const char* const begin = line.data();
    const char* const end = begin + count;
    for (const char* p = begin; p < end && starts.size() <= highest; p += letter_length(p, end)) {
        starts.push_back(static_cast<std::size_t>(p - begin));
    }
    return remove_gaps_at_letters(line, gaps, scratch, starts);
}

// The bytes of each letter of several are put in reverse order first, so
// that reversing the whole line puts them back in theirs.
void reverse_letters(Text& line) {
    const std::size_t n = line.size();
    const std::size_t body = (n > 0 && line[n - 1] == '\n') ? n - 1 : n;
    char* const begin = line.data();
    char* const end = begin + body;
    const std::size_t plain = ascii_prefix(begin, body);
    if (plain < body) {
        for (char* p = begin + plain; p < end;) {
            const std::size_t length = letter_length(p, end);
            if (length > 1) std::reverse(p, p + length);
            p += length;
        }
    }
    reverse_line(line);
}

namespace {

// What a byte is to the case change: the lead byte of a letter of two
// bytes that may have a case, of a longer one that may, of one that has
// none (passed over with its continuation bytes), or no lead byte at all.
// The letters with a case lead with C2 to D6 (U+0080 to U+05BF), E1, E2,
// EA, EF and F0 (a unit test checks every code point).
enum LeadKind : unsigned char { not_a_lead, cased_two, cased_longer, caseless };

constexpr LeadKind lead_kind(unsigned c) {
    if (c < 0xC2 || c > 0xF4) return not_a_lead;
    if (c <= 0xD6) return cased_two;
    if (c == 0xE1 || c == 0xE2 || c == 0xEA || c == 0xEF || c == 0xF0) return cased_longer;
    return caseless;
}

struct LeadTable {
    LeadKind kind[256];
    constexpr LeadTable() : kind() {
        for (unsigned c = 0; c < 256; ++c) kind[c] = lead_kind(c);
    }
};
constexpr LeadTable kLeads;

#if defined(__SSE2__)
using Bytes16 = char __attribute__((vector_size(16)));
#endif

// How many bytes a sequence that starts with c has when it is valid.
std::size_t sequence_length(unsigned char c) {
    if (c >= 0xC2 && c <= 0xDF) return 2;
    if (c >= 0xE0 && c <= 0xEF) return 3;
    if (c >= 0xF0 && c <= 0xF4) return 4;
    return 1;
}

std::size_t encoded_length(char32_t code) { return code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4; }

}  // namespace

CaseMapper::CaseMapper(bool upper) : upper_(upper) {
    for (std::uint16_t& entry : pairs_) entry = kNoLetter;
    for (char32_t code = 0x80; code < 0x800; ++code) {
        const char32_t m = map(code);
        char bytes[4];
        encode_letter(code, bytes);
        std::uint16_t& entry = pairs_[(unsigned{static_cast<unsigned char>(bytes[0])} << 8 | static_cast<unsigned char>(bytes[1])) - kFirstPair];
        if (m == code) {
            entry = kSame;
        } else if (encode_letter(m, bytes) == 2) {
            std::memcpy(&entry, bytes, 2);
        } else {
            entry = kOtherLength;
        }
    }
}

// Letter by letter: ASCII runs and continuation bytes are passed over
// sixteen at a time, a letter of two bytes finds its new bytes in the
// table, one without a case is passed over with its continuation bytes,
// a longer one asks the Unicode data. Four bytes before the end every
// letter is whole; the last few bytes take the careful way.
char* CaseMapper::change_in_place(char* p, char* end) const {
    char* const safe = end - (end - p < 4 ? end - p : 4);
#if defined(__SSE2__)
    Bytes16 bias, limit;
    for (int i = 0; i < 16; ++i) {
        bias[i] = static_cast<char>(0x80);
        limit[i] = 0x41;  // 0xC1 with the bias
    }
#endif
    while (p < safe) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c < 0xC2) {
            // Up to the next byte that leads a letter of several bytes.
#if defined(__SSE2__)
            bool found = false;
            while (safe - p >= 16) {
                Bytes16 v;
                std::memcpy(&v, p, sizeof v);
                const unsigned bits = static_cast<unsigned>(
                    __builtin_ia32_pmovmskb128(reinterpret_cast<Bytes16>((v ^ bias) > limit)));
                if (bits != 0) {
                    p += __builtin_ctz(bits);
                    found = true;
                    break;
                }
                p += 16;
            }
            if (!found) {
                while (p < safe && static_cast<unsigned char>(*p) < 0xC2) ++p;
            }
#else
            while (p < safe && static_cast<unsigned char>(*p) < 0xC2) ++p;
#endif
            continue;
        }
        const unsigned pair = (unsigned{c} << 8 | static_cast<unsigned char>(p[1])) - kFirstPair;
        if (pair < kPairs) {
            const std::uint16_t m = pairs_[pair];
            if (m > kOtherLength) {
                std::memcpy(p, &m, 2);
                p += 2;
                continue;
            }
            if (m == kSame) {
                p += 2;
                continue;
            }
            if (m == kOtherLength) return p;
            ++p;  // no letter: a byte of its own
            continue;
        }
        const LeadKind kind = kLeads.kind[c];
        if (kind == caseless) {
            // Its continuation bytes lead nothing either.
            const std::size_t length = sequence_length(c);
            std::size_t n = 1;
            while (n < length && (static_cast<unsigned char>(p[n]) & 0xC0) == 0x80) ++n;
            p += n;
            continue;
        }
        if (kind != cased_longer) {
            ++p;
            continue;
        }
        char* const next = change_longer(p, end);
        if (next == p) return p;
        p = next;
    }
    // The last bytes.
    while (p < end) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (kLeads.kind[c] == not_a_lead || kLeads.kind[c] == caseless) {
            ++p;
            continue;
        }
        const Letter l = decode_letter(p, end);
        if (!is_valid_code(l.code)) {
            if (is_cut_letter(p, end)) return p;
            ++p;
            continue;
        }
        const char32_t m = map(l.code);
        if (m != l.code) {
            if (encoded_length(m) != l.length) return p;
            encode_letter(m, p);
        }
        p += l.length;
    }
    return end;
}

// A letter of three or four bytes that may have a case, at least four
// bytes before the end; where to go on, or p itself when its case is of
// another length.
char* CaseMapper::change_longer(char* p, char* end) const {
    const Letter l = decode_letter(p, end);
    if (!is_valid_code(l.code)) return p + 1;
    const char32_t m = map(l.code);
    if (m != l.code) {
        if (encoded_length(m) != l.length) return p;
        encode_letter(m, p);
    }
    return p + l.length;
}

template <class S>
void change_case(S& line, const CaseMapper& mapper, std::string& buffer) {
    case_fold(line, mapper.upper());
    if (is_ascii(line)) return;
    char* const begin = line.data();
    char* const end = begin + line.size();
    char* const stop = mapper.change_in_place(begin, end);
    if (stop == end || is_cut_letter(stop, end)) return;
    // A letter whose case is of another length: the rest letter by letter.
    const std::size_t rest = static_cast<std::size_t>(end - stop);
    if (buffer.size() < 2 * rest) buffer.resize(2 * rest);
    const std::size_t n = change_case_letters(stop, rest, mapper.upper(), buffer.data());
    line.replace(static_cast<std::size_t>(stop - begin), rest, buffer.data(), n);
}

template void change_case(Text& line, const CaseMapper& mapper, std::string& buffer);
template void change_case(std::string& line, const CaseMapper& mapper, std::string& buffer);

int affix_each_letter(Text& line, std::string_view text, TextScratch& scratch) {
    // An ASCII line with a placeholder of one byte, or none, is the byte
    // operation's: no byte of a longer letter equals the placeholder.
    const bool placeholder_form = text.size() >= 2 && static_cast<unsigned char>(text[0]) == 255 && text[1] != '\0';
    if (is_ascii(line) && (!placeholder_form || static_cast<unsigned char>(text[1]) < 0x80)) {
        return affix_each_char(line, text);
    }
    // The placeholder form: the byte 255 (never a letter of UTF-8 text but
    // as a letter of its own), then the placeholder letter, then the text.
    std::string_view placeholder;
    if (placeholder_form) {
        const std::size_t length = letter_length(text.data() + 1, text.data() + text.size());
        placeholder = text.substr(1, length);
        text.remove_prefix(1 + length);
    }
    const std::size_t count = text_end(line);
    const bool had_line_feed = count < line.size();
    const char* const begin = line.data();
    const char* const end = begin + count;
    std::string& out = scratch.letters;
    out.clear();
    for (const char* p = begin; p < end;) {
        const std::size_t length = letter_length(p, end);
        const std::string_view letter(p, length);
        if (placeholder.empty()) {
            out.append(text.data(), text.size());
        } else {
            // Each placeholder letter of the text becomes this letter.
            const char* const text_end_at = text.data() + text.size();
            for (const char* t = text.data(); t < text_end_at;) {
                const std::size_t n = letter_length(t, text_end_at);
                if (std::string_view(t, n) == placeholder) out.append(letter.data(), letter.size());
                else out.append(t, n);
                t += n;
            }
        }
        out.append(letter.data(), letter.size());
        p += length;
    }
    if (had_line_feed) out.push_back('\n');
    line.assign(out.data(), out.size());
    return 1;
}

namespace {

}  // namespace

bool is_cut_letter(const char* p, const char* end) {
    const unsigned char c = static_cast<unsigned char>(*p);
    const std::size_t needed = sequence_length(c);
    const std::size_t have = static_cast<std::size_t>(end - p);
    if (needed <= have) return false;
    // With the smallest bytes allowed after them they would be one.
    char completed[4];
    std::memcpy(completed, p, have);
    for (std::size_t i = have; i < needed; ++i) {
        completed[i] = static_cast<char>(i == 1 ? (c == 0xE0 ? 0xA0 : c == 0xF0 ? 0x90 : 0x80) : 0x80);
    }
    return decode_letter(completed, completed + needed).length == needed;
}

// The column at p of a segment that no cut divides and that starts at
// segment_column: from the last line feed before p, or the segment's start.
std::size_t LetterCaseBlocks::column_at(const char* segment, const char* p, std::size_t segment_column) const {
    const void* feed = memrchr(segment, '\n', static_cast<std::size_t>(p - segment));
    if (feed) return static_cast<std::size_t>(p - static_cast<const char*>(feed)) - 1;
    return segment_column + static_cast<std::size_t>(p - segment);
}

void LetterCaseBlocks::change(std::span<char> block, const Write& write) {
    char* p = block.data();
    char* const end = p + block.size();
    // A block of ASCII bytes goes out as the byte map left it; only the
    // column is followed, from its last line feed.
    if (held_count_ == 0 && ascii_prefix(p, block.size()) == block.size()) {
        if (const void* feed = memrchr(p, '\n', block.size())) {
            column_ = static_cast<std::size_t>(end - static_cast<const char*>(feed) - 1) % width_;
        } else {
            column_ = (column_ + block.size()) % width_;
        }
        write(std::string_view(p, block.size()));
        return;
    }
    if (held_count_ > 0) {
        // The letter the last block cut, with this block's first bytes.
        char joined[8];
        std::memcpy(joined, held_, held_count_);
        const std::size_t take = std::min(4 - held_count_, block.size());
        std::memcpy(joined + held_count_, p, take);
        const char* const joined_end = joined + held_count_ + take;
        if (is_cut_letter(joined, joined_end)) {
            // Still cut: a block of a byte or two.
            std::memcpy(held_, joined, held_count_ + take);
            held_count_ += take;
            return;
        }
        const Letter l = decode_letter(joined, joined_end);
        if (l.length > held_count_) {
            char bytes[4];
            write(std::string_view(bytes, encode_letter(mapper_.map(l.code), bytes)));
            p += l.length - held_count_;
            column_ += l.length;
        } else {
            // No letter: the held bytes are letters of a byte each.
            write(std::string_view(held_, held_count_));
            column_ += held_count_;
        }
        if (column_ >= width_) column_ -= width_;
        held_count_ = 0;
    }
    // Where the line reader cuts a line at the width, as its span
    // bookkeeping finds them: after the last line feed within a width,
    // or a width on when there is none.
    cuts_.clear();
    std::size_t column = column_;
    for (char* q = p; q < end;) {
        const std::size_t allowed = width_ - column;
        const std::size_t window = std::min(static_cast<std::size_t>(end - q), allowed);
        if (const void* feed = memrchr(q, '\n', window)) {
            q = static_cast<char*>(const_cast<void*>(feed)) + 1;
            column = 0;
        } else if (window == allowed) {
            q += window;
            cuts_.push_back(q);
            column = 0;
        } else {
            column += window;
            q = end;
        }
    }
    std::size_t end_column = column;
    char* written = p;  // the bytes before it are handed out
    char* segment = p;
    std::size_t segment_column = column_;
    for (std::size_t i = 0; i <= cuts_.size(); ++i) {
        char* const segment_end = i < cuts_.size() ? cuts_[i] : end;
        for (char* q = segment; q < segment_end;) {
            char* const stop = mapper_.change_in_place(q, segment_end);
            if (stop == segment_end) break;
            if (is_cut_letter(stop, segment_end)) {
                // A cut at the width parts this letter: its bytes stay. At
                // the block's end it waits, unless a cut after it would part it.
                if (segment_end == end) {
                    const std::size_t at = column_at(segment, stop, segment_column);
                    if (at + sequence_length(static_cast<unsigned char>(*stop)) <= width_) {
                        write(std::string_view(written, static_cast<std::size_t>(stop - written)));
                        held_count_ = static_cast<std::size_t>(end - stop);
                        std::memcpy(held_, stop, held_count_);
                        written = end;
                        end_column = at;
                    }
                }
                break;
            }
            // A letter whose case is of another length.
            const Letter l = decode_letter(stop, segment_end);
            write(std::string_view(written, static_cast<std::size_t>(stop - written)));
            char bytes[4];
            write(std::string_view(bytes, encode_letter(mapper_.map(l.code), bytes)));
            written = q = stop + l.length;
        }
        segment = segment_end;
        segment_column = 0;
    }
    if (written < end) write(std::string_view(written, static_cast<std::size_t>(end - written)));
    column_ = end_column;
}

void LetterCaseBlocks::finish(const Write& write) {
    if (held_count_ > 0) write(std::string_view(held_, held_count_));
    held_count_ = 0;
}

}  // namespace vx
