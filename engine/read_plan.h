// How a run reads its input, chosen once at set-up from what each option
// letter does to lines (its option-table entry) and a few values, and the
// loops that read an input in the way chosen.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>

#include "base/search.h"
#include "options/letters.h"
#include "options/option_store.h"
#include "text/byte_map.h"

namespace vx {

struct Rewriting;
struct RunSettings;
class LineReader;
class FoldedMultiSearch;
class MultiSearch;
class OutputStage;
class Pipeline;
class SideReader;

enum class ReadMode {
    blocks,        // no option looks at a line: whole blocks are copied
    byte_map,      // only -t0, -t1, -t2 and single-byte replacements besides:
                   // whole blocks through a byte map
    block_search,  // grip strings keep the lines: blocks are searched for them
                   // (several in one pass), and the lines before each hit pass unseen
    block_drop,    // non-grip strings and nothing else: blocks are searched for
                   // them, the lines that hold one dropped, the others written
    lines,         // every line through the pipeline
};

struct ReadPlan {
    ReadMode mode = ReadMode::lines;
    // Some option may change the bytes of a line: the pipeline then works
    // on a copy of its own.
    bool changes_lines = true;
    // Every -q/-r and -Q/-R pair replaces one byte by one byte anywhere:
    // the replacement stage is a byte map.
    bool replacements_map_bytes = false;
    // Under block_search: nothing but the grip looks at lines, so a line
    // it keeps goes out as it was read, and nothing counts it.
    bool kept_lines_as_read = false;
    // The first option letter that ties the run's inputs to each other,
    // none when no input depends on another: each input's work depends on
    // that input and the run's set-up alone, and what crosses them adds up
    // afterwards (engine/run.h), so the inputs may be read on several
    // threads at once.
    char tied_by = 0;
    bool inputs_apart() const { return tied_by == 0; }
    // Under byte_map, letters being UTF-8 characters and -t1 or -t2 given:
    // the byte map changes only ASCII bytes, and the lines of a block with
    // a byte of 0x80 or above have their other letters put in their case.
    bool case_by_letters = false;
};

// The byte map of the replacement pairs, in their order, when they map
// bytes; with the -t0, -t1, -t2 steps after them when with_case is set.
ByteMap byte_map_of(const Rewriting& rewriting, bool with_case);

// The first option letter of the store that ties the run's inputs to each
// other, 0 when none does: by its table entry (InputTie), or, for one
// counted over the run, unless the settings count it per input; filewise
// output with -V ties them too (every line writes to standard error, whose
// failure ends the run), named 'V'.
char input_tie(const OptionStore& store, const RunSettings& settings);

// The plan of a run with its option store, words and taken settings.
ReadPlan choose_read_plan(const OptionStore& store, const Words& words, std::size_t option_words,
                          const RunSettings& settings);

// The loops of the read plans: one input read to its end, or until the
// run stops, its lines fed to the pipeline or, on the block paths, sorted
// in whole blocks and written straight to the output. One serves every
// input of a run: the search of several strings is prepared at the first
// input that needs it.
class ReadLoop {
public:
    // The side readers give each line read its side texts (-u, -U).
    ReadLoop(const RunSettings& settings, Pipeline& pipeline, OutputStage& output, SideReader& left_side,
             SideReader& right_side);
    ~ReadLoop();
    ReadLoop(const ReadLoop&) = delete;
    ReadLoop& operator=(const ReadLoop&) = delete;

    // Reads the input to its end in the way the plan chose.
    void read(LineReader& reader);

private:
    enum class Sorting {
        write_hit_lines,    // the lines with a hit are written as read, the others dropped
        pipe_hit_lines,     // the lines with a hit go through the pipeline, the others are dropped
        write_other_lines,  // the lines with a hit are dropped, the others written as read
    };
    void read_lines(LineReader& reader);
    void read_side_lines();
    void search_blocks(LineReader& reader, const List& strings, bool fold, Sorting sorting);
    template <class Search>
    void read_lines_sorted(LineReader& reader, const Search& search, Sorting sorting);
    void copy_blocks(LineReader& reader);
    [[gnu::noinline]] void map_letter_blocks(LineReader& reader, const ByteMap& map);

    const RunSettings& settings_;
    Pipeline& pipeline_;
    OutputStage& output_;
    SideReader& left_side_;
    SideReader& right_side_;
    // The one string of a block path, prepared at the first input that
    // needs it (its pattern is the settings' own).
    std::optional<SubstringSearch> single_search_;
    // Several strings of a block path, searched in one pass; prepared at
    // the first input that needs it.
    std::unique_ptr<MultiSearch> multi_search_;
    std::unique_ptr<FoldedMultiSearch> folded_multi_search_;  // the same ignoring the case of UTF-8 letters
};

}  // namespace vx
