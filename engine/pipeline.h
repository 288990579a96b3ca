// The line pipeline of a run: every line passes the stages in their fixed
// order; each may change it, pass it over, end the input or end the run.
// The pipeline owns what the stages keep from line to line.
#pragma once

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "base/memory.h"
#include "base/search.h"
#include "base/utf8.h"
#include "base/utf8_search.h"
#include "engine/exit_code.h"
#include "engine/output_stage.h"
#include "engine/read_plan.h"
#include "environment/environment.h"
#include "files/line_reader.h"
#include "text/compare.h"
#include "text/scratch.h"
#include "text/transforms.h"
#include "text/utf8_lines.h"

namespace vx {

struct RunSettings;

// Which lines the pipeline keeps: the input range, the markers, the grips
// with the lines after them, the non-grip strings and the duplicates.
struct Selection {
    List input_range;                   // -i/-I  input lines switched on
    bool count_input_per_file = false;  // -i/-I  some value below 0: the input range and
                                        //        the -# line number count per input
    List markers;                       // -p/-P  toggle markers of both letters in their mixed order
                                        //     (key 'p' or 'P'); see marker_list_cycles
    std::int16_t toggle_mode = 1;       // -M  comparison mode of the -p/-P markers
    bool cyclic_markers = false;        // -+2 the markers repeat (see marker_list_cycles)
    // With -+2: after the last marker comes the one before it again, for
    // ever. A single non-empty marker has a copy of itself appended first,
    // so it alternates with its copy. Off when the list cannot cycle.
    bool marker_list_cycles = false;
    List grips;                    // -g  grip strings
    std::int16_t grip_mode = 1;    // -G  comparison mode of the -g strings
    bool all_grips = false;        // -J1  every -g string must match
    std::int16_t after_grip = 0;   // -!  lines kept after a gripped line
    bool grip_marking = false;     // -j9  replace only gripped lines; -g marks, not selects
    bool grip_mark_mode = false;   // -( or -) given, or -j9: grips mark lines instead of selecting
    List nongrips;                 // -~  non-grip strings, then the run's plain words (key '~')
    bool nocase_nongrips = false;  // -C1  non-grip strings
    bool all_nongrips = false;     // -J2  a line is dropped only when all non-grip strings occur
    bool drop_duplicates = false;  // -y2, or some -y value below 0
    List duplicate_words;          // -y  all values, kept only when one is below 0:
                                   //     lines are compared from that word
    // The markers, grips and non-grip strings compare bytes, or UTF-8 letters.
    Letters letters = Letters::bytes;
};

// What the pipeline cuts out of a line before the grip: -t3 reverses it
// first, then the letter and word gaps, the piece between delimiters; and
// the masks after the replacements.
struct Cutting {
    bool reverse_lines = false;        // -t3
    List letter_gaps;                  // -l/-L  positions removed from a line
    List word_gaps;                    // -s/-S  word stretches removed
    List left_delimiters;              // -d  paired with -D by position
    List right_delimiters;             // -D
    bool delimiter_stage = false;      // -d or -D given
    bool nocase_delimiters = false;    // -C2  -d/-D
    bool delimiters_from_end = false;  // -n0  search the delimiters from the line's end
    bool keep_delimiters = false;      // -n1  the piece keeps its delimiters
    List masks;                        // -m  mask strings
    bool mask_stage = false;           // -m given
    bool nocase_masks = false;         // -C3  -m
    // Mask marks: the values in order, turned into the mark sets by
    // marks_from_codes (codes up to the first 0; no value gives " \n").
    List pre_mark_codes;   // -k  marks needed around a mask match
    List post_mark_codes;  // -K  mark kept before each mask match
    // -t3, the letter gaps, -C2 and -C3 count bytes, or UTF-8 letters.
    Letters letters = Letters::bytes;
};

// How the pipeline rewrites a line: the replacement pairs, then tabs,
// trimming, joining, blank runs, case and the text before every character.
struct Rewriting {
    List case_search;                    // -q  search strings, case-sensitive, paired with -r
    List case_replace;                   // -r  their replacements
    List nocase_search;                  // -Q  search strings, case ignored, paired with -R
    List nocase_replace;                 // -R  their replacements
    bool case_pairs = false;             // some -q with its -r
    bool nocase_pairs = false;           // some -Q with its -R
    List case_at_start;                  // -j1/-j2 in their mixed order, as 0 (everywhere) or
                                         //     1 (at the line start), for the k-th -q/-r pair
    List nocase_at_start;                // -j3/-j4 likewise (3 gives 0, 4 gives 1) for -Q/-R
    std::int16_t word_mode = 0;          // -j6 1, -j7 2, -j8 3; the highest given wins
    bool tabs_to_blanks = false;         // -t0
    std::optional<TrimKind> trim;        // -T  both ends (T0, or T1 with T2), leading (T1), trailing (T2)
    bool join_lines = false;             // -Y1, or -Y0: newlines become blanks
    bool paragraphs = false;             // -Y0 each paragraph as one line
    bool absorb_blanks = false;          // -a  runs of blanks and tabs become one blank
    bool upper_case = false;             // -t1 (wins over -t2); names are shown so too
    bool lower_case = false;             // -t2
    std::optional<Text> each_char_text;  // -A  all texts joined; none when empty
    Letters letters = Letters::bytes;    // -Q, -t1, -t2 and -A take bytes or UTF-8 letters
};

// What the stages of a run carry from line to line and from input to input.
struct PipelineCarry {
    explicit PipelineCarry(const RunSettings& settings);

    bool input_switch = true;            // the -p/-P markers have input switched on
    List::const_iterator marker_cursor;  // the next marker looked for
    MarkerMatcher marker_matcher;        // compares lines with the marker at the cursor
    std::int16_t after_grip = 0;         // lines kept since the last gripped line (-!)
    // The last line that passed the duplicate test (-y2): a view into the
    // line the pipeline was given while that stays, else into previous_copy.
    std::optional<std::string_view> previous_line;
    Text previous_copy;
    bool environment_failed = false;  // some environment edit of the run failed (-=)
};

class Pipeline final : public LineWatcher {
public:
    // The stages read the settings, report events to the exit code and
    // hand surviving lines to the output stage, whose counters they share;
    // what they keep from line to line is in carry. Under -= the lines go
    // to the environment record instead (null when there is no block to
    // edit).
    Pipeline(const RunSettings& settings, ExitCode& exit_code, OutputStage& output, PipelineCarry& carry,
             EnvironmentRecord* environment_record);

    // One line, owned by the caller; a stage that changes it works on the
    // pipeline's own copy. colon_line: a -: line. The line must stay valid
    // until the line reader it came from is about to move its lines (this
    // pipeline is its watcher while it reads) or, for a -: line, for the
    // run: the last line kept for -y is then only a view.
    [[gnu::always_inline]] LineStep process_line(std::string_view line, bool colon_line) {
        // The two commonest runs in line: no stage at all, or -y2 alone.
        if (bare_ || duplicates_only_) {
            count(line);
            counts_.line_taken = true;
            output_.begin_line();
            if (duplicates_only_) {
                if (carry_.previous_line && *carry_.previous_line == line) return LineStep::next_line;
                carry_.previous_line = line;
            }
            return output_.write(line, colon_line);
        }
        return process_staged(line, colon_line);
    }

    // The line reader is about to move its lines, or the input ends: a
    // view into them is copied.
    void lines_will_move() override;

private:
    // What a stage decides for the line.
    enum class Verdict {
        go_on,      // the line goes on to the next stage
        pass_over,  // the line is dropped; the next line follows
        end_input,  // the current input ends
    };

    LineStep process_staged(std::string_view line, bool colon_line);
    // A line whose first byte is not NUL is counted (an empty -: line is not).
    void count(std::string_view line) {
        if (!line.empty()) count_up(counts_.lines_in);
    }
    Verdict take_input_range();
    Verdict toggle_markers(std::string_view line);
    std::string_view cut(std::string_view line);
    Verdict take_piece(std::string_view& line);
    Verdict grip(std::string_view line, bool& gripped);
    void replace_pairs();
    void transform();
    bool dropped_by_nongrips(std::string_view line) const;
    LineStep edit_environment_with(std::string_view line);
    bool repeats_previous(std::string_view line);
    std::string_view own_line(std::string_view line);

    const RunSettings& settings_;
    ExitCode& exit_code_;
    OutputStage& output_;
    RunCounts& counts_;
    PipelineCarry& carry_;
    // The stages the run switched on, decided once.
    struct Active {
        bool range = false;        // -i/-I
        bool markers = false;      // -p/-P
        bool piece = false;        // -d/-D
        bool grip = false;         // -g
        bool replace = false;      // -q/-r or -Q/-R pairs
        bool transform = false;    // -m, -t0, -T, -Y, -a, -t1, -t2, -A
        bool nongrips = false;     // -~ and the plain words
        bool environment = false;  // -=
        bool duplicates = false;   // -y2 and negative -y values
        bool operator==(const Active&) const = default;
    };

    const bool changes_lines_;  // some stage may change a line: work on line_
    Active active_;
    bool bare_ = false;                  // no stage is on: a line only is counted and written
    bool duplicates_only_ = false;       // only the plain duplicate test (-y2) is on
    bool cuts_ = false;                  // -t3 or gaps change the line before the grip
    bool owned_ = false;                 // the current line lives in line_
    std::optional<GripMatcher> grips_;   // the -g strings, prepared once
    std::optional<ByteMap> byte_pairs_;  // the replacement pairs when they only map bytes
    // The non-grip strings' searches, prepared once (the strings live in
    // the settings for the run).
    std::vector<LetterSearch, CountingAllocator<LetterSearch>> nongrip_searches_;
    // The searches of the -q and -Q strings, prepared once, in list order.
    std::vector<LetterSearch, CountingAllocator<LetterSearch>> case_finders_, nocase_finders_;
    Text pre_marks_, post_marks_;  // the mask marks of -k and -K
    Text line_;                    // the line while stages change it
    EnvironmentRecord* environment_record_;
    TextScratch scratch_;
    // The rewriting takes UTF-8 letters: -t1, -t2 and -A take their UTF-8 forms.
    const bool utf8_;
    std::size_t letter_gaps_reach_ = 0;  // with UTF-8 letters: the highest letter position the -l/-L gaps name
    // -t1 or -t2 when letters are UTF-8 characters (its tables are large:
    // last, away from what every line reads).
    std::unique_ptr<const CaseMapper> letter_case_;
};

}  // namespace vx
