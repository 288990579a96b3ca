// The stages of a line in their fixed order, through the pipeline and the
// output stage, as the manual page lists them.
#pragma once

#include <string_view>

namespace vx {

// One stage: the options that switch it on, as written, and what it does.
struct StageEntry {
    std::string_view options;  // "-i -I", "-t3": each a dash, a letter and maybe a value
    std::string_view action;
};

// The stages in their fixed order.
inline constexpr StageEntry kStages[] = {
    {"-i -I", "take only the input lines whose numbers lie in the ranges; past the last range the input ends"},
    {"-p -P", "the markers switch the input on and off in turn at the lines that match them"},
    {"-t3", "reverse the characters of the line"},
    {"-l -L", "keep only the letters whose positions lie in the ranges"},
    {"-s -S", "keep only the words whose numbers lie in the ranges"},
    {"-d -D", "keep only the piece between a left and a right delimiter; a line without one is dropped"},
    {"-g", "keep only the lines that hold a grip string (-G chooses how they compare), and with -! the lines "
           "after them; with -( or -) every line is kept and the gripped ones are marked"},
    {"-q -r -Q -R", "replace each search string by the replacement in the same place, case counting for -q, "
                    "ignored for -Q"},
    {"-m", "keep only the parts of the line that match a mask"},
    {"-t0", "turn tabs into blanks"},
    {"-T", "trim blanks at the ends"},
    {"-Y", "join all input, or every paragraph, into one line"},
    {"-a", "absorb runs of blanks into one"},
    {"-t1 -t2", "turn the letters to upper or lower case"},
    {"-A", "put a text before every character"},
    {"-~", "drop the line when it holds a -~ string or a plain word"},
    {"-=", "take the line as an edit of the environment block instead of writing it"},
    {"-y", "drop a line equal to the one before (-y2), every blank line (-y1) or a blank line after a blank line (-y0)"},
    {"-o -O -N", "write only the passed lines whose numbers lie in the output ranges, and at most -N lines"},
    {"-u -U -b -e -w", "write the line with the side texts of the -u and -U files, the -b and -e texts and the "
                       "width of -w"},
};

}  // namespace vx
