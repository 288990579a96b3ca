// The line pipeline of a run: every line passes the stages in their fixed
// order; each may change it, pass it over, end the input or end the run.
// The pipeline owns what the stages keep from line to line.
#pragma once

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "console/environment.h"
#include "files/line_reader.h"
#include "engine/exit_code.h"
#include "engine/output_stage.h"
#include "engine/read_plan.h"
#include "engine/settings.h"
#include "options/memory.h"
#include "options/utf8_search.h"
#include "text/compare.h"
#include "text/scratch.h"
#include "text/utf8_lines.h"

namespace vx {

class Pipeline final : public LineWatcher {
public:
    // The stages read the settings, report events to the exit code and
    // hand surviving lines to the output stage, whose counters they share.
    // Under -= the lines go to the environment record instead (null when
    // there is no block to edit).
    Pipeline(const RunSettings& settings, ExitCode& exit_code, OutputStage& output,
             EnvironmentRecord* environment_record);

    // Some environment edit of this run failed.
    bool environment_failed() const { return environment_failed_; }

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
                if (previous_line_ && *previous_line_ == line) return LineStep::next_line;
                previous_line_ = line;
            }
            return output_.write(line, colon_line);
        }
        return process_staged(line, colon_line);
    }

    // The line reader is about to move its lines: a view into them is
    // copied.
    void lines_will_move() override;

private:
    // What a stage decides for the line.
    enum class Verdict {
        go_on,      // the line goes on to the next stage
        pass_over,  // the line is dropped; the next line follows
        end_input,  // the current input ends
    };

    LineStep process_staged(std::string_view line, bool colon_line);
    // 1. A line whose first byte is not NUL is counted (an empty -: line is not).
    void count(std::string_view line) {
        if (line.empty()) return;
        count_up(counts_.lines_in);
        count_up(counts_.lines_in_file);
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
    bool bare_ = false;         // no stage is on: a line only is counted and written
    bool duplicates_only_ = false;  // only the plain duplicate test (-y2) is on
    bool cuts_ = false;             // -t3 or gaps change the line before the grip
    bool owned_ = false;            // the current line lives in line_
    std::optional<GripMatcher> grips_;    // the -g strings, prepared once
    std::optional<ByteMap> byte_pairs_;   // the replacement pairs when they only map bytes
    // The non-grip strings' searches, prepared once (the strings live in
    // the settings for the run).
    std::vector<LetterSearch, CountingAllocator<LetterSearch>> nongrip_searches_;
    // The searches of the -q and -Q strings, prepared once, in list order.
    std::vector<LetterSearch, CountingAllocator<LetterSearch>> case_finders_, nocase_finders_;
    Text pre_marks_, post_marks_;         // the mask marks of -k and -K
    Text line_;                           // the line while stages change it
    bool input_switch_ = true;            // the -p/-P markers have input switched on
    List::const_iterator marker_cursor_;  // the next marker looked for
    MarkerMatcher marker_matcher_;        // compares lines with the marker at the cursor
    std::int16_t after_grip_ = 0;         // lines kept since the last gripped line
    // The last line that passed the duplicate test: a view into the
    // caller's line while that stays, else into previous_copy_.
    std::optional<std::string_view> previous_line_;
    Text previous_copy_;
    EnvironmentRecord* environment_record_;
    bool environment_failed_ = false;
    TextScratch scratch_;
    const bool utf8_;  // letters are UTF-8 characters: the letter stages take their UTF-8 forms
    std::size_t letter_gaps_reach_ = 0;  // with utf8_: the highest letter position the -l/-L gaps name
    // -t1 or -t2 when letters are UTF-8 characters (its tables are large:
    // last, away from what every line reads).
    std::unique_ptr<const CaseMapper> letter_case_;
};

}  // namespace vx
