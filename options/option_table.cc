// The option descriptions, in the order of the help's option list.
#include "options/option_table.h"

namespace vx {

namespace {

constexpr OptionEntry kOptions[] = {
    {"a", 0, false, "absorb consecutive spaces"},
    {"A", '*', false,
     "put text * before every character of a line; with -/255A?* the char ?\n"
     "in * stands for the character itself"},
    {"b", '*', false, "put text * before every output line (a leading # is the number, -#?)"},
    {"B", '*', false, "write text * before the first output (a leading # is the number, -#?)"},
    {"c", '#', false,
     "read only the -:* lines, no input; 1=also write the program's directory,\n"
     "2=also write the program's path"},
    {"C", '#', false, "ignore case: 1=-~* and cmd strings, 2=-dD*, 3=-m*, 0=all three"},
    {"d", '*', false, "left delimiter: keep the piece after it (pairs with -D*, see -n#)"},
    {"D", '*', false, "right delimiter: keep the piece before it (pairs with -d*)"},
    {"e", '*', false, "put text * after every output line (a leading # is the number, -#?)"},
    {"E", '*', false, "write text * at the end of the run (a leading # is the number, -#?)"},
    {"f", '*', false, "read input file * (//# is the #th file of VXFILES)"},
    {"F", '*', false,
     "read every file whose name matches the wild-card pattern *;\n"
     "-F//a;b gives the patterns a and b"},
    {"g", '*', false, "grip: keep only the lines that contain * (see -G#, -J#, -!#, -(*)"},
    {"G", '#', false,
     "compare mode of -g*: 0=line equals 1=line contains 2,3=as 0,1 ignoring\n"
     "case 4,5=as 2,3 with blanks normalised 10-15=as 0-5 with ? and * wild"},
    {"h", 0, false, "simple help"},
    {"H", 0, false, "more help: this list of options"},
    {"hH", 0, false, "manual"},
    {"i", '#', false, "input on from line # (pairs with -I#; a value below 0 counts per file)"},
    {"I", '#', false, "input off after line # (-i3I7 takes input lines 3 to 7)"},
    {"j", '#', false,
     "1,2=each -qr* pair everywhere/at line start 3,4=the same for -QR*\n"
     "6,7,8=replace whole words only, 3 strictnesses 9=replace gripped lines\n"
     "only, -g* marks 10-19=line width 2978*(#-9) -#=line width #\n"
     "20-28=case/echo/esc/beep/0char/0clrb/loop/wait/0extkey (cf -$*)"},
    {"J", '#', false, "all must occur: 1=every -g* 2=every -~* and cmd string 0=both"},
    {"k", '#', false, "char code of a mark needed on both sides of a -m* match (-k0: none)"},
    {"K", '#', false, "char code of the mark kept before each -m* match (-K0: none)"},
    {"l", '#', false, "letters on from position # (pairs with -L#)"},
    {"L", '#', false, "letters off after position # (-l3L5 keeps letters 3 to 5)"},
    {"m", '*', false, "mask: keep only the parts of a line that match * (see -kK#, -C3)"},
    {"M", '#', false, "compare mode of the -pP* markers, as -G#"},
    {"n", '#', false, "delimiters -dD*: 0=search from the line's end 1=keep the delimiters"},
    {"N", '#', false, "write at most # lines (a value below 0 counts per input file)"},
    {"o", '#', false, "output on from passed line # (pairs with -O#; below 0 per file)"},
    {"O", '#', false, "output off after passed line # (-o2O3 writes passed lines 2 and 3)"},
    {"p", '*', false, "switch the input on after a line that matches marker *"},
    {"P", '*', false, "switch the input off at a line that matches marker * (see -M#, -+2)"},
    {"q", '*', false, "replace search string * by the -r* in the same place (case counts)"},
    {"Q", '*', false, "replace search string * by the -R* in the same place (case ignored)"},
    {"r", '*', false, "replacement for the -q* in the same place"},
    {"R", '*', false, "replacement for the -Q* in the same place"},
    {"s", '#', false, "words on from word # (pairs with -S#)"},
    {"S", '#', false, "words off after word # (-s2S3 keeps words 2 and 3)"},
    {"t", '#', false, "0=tabs to blanks 1=upper case 2=lower case 3=reverse every line"},
    {"T", '#', false, "trim blanks: 0=at both ends 1=leading 2=trailing"},
    {"u", '*', false, "file whose lines are put left of the input lines, one for one"},
    {"U", '*', false, "file whose lines are put right of the input lines (see -+3)"},
    {"v", 0, false, "show how the command line was understood, then stop"},
    {"V", 0, false, "write the -bBeE* texts, the -c# path and the -$* echo to stderr"},
    {"w", '#', false, "output width #: longer lines are wrapped (not with -uU*)"},
    {"W", '#', false, "width modes: 1=protect words 2=pad and wrap 3=pad, never wrap 0=1+2"},
    {"x", '#', false,
     "exitcode=2 on event #: 0=all 1=empty 2=pP 3=lL 4=sS 5=dD 6=qrQR 7=g 8=m\n"
     "9=t 10=T 11=Y 12=a 13=A 14=N 15=y 16=~/cmd 17=env(=) 18=match via\n"
     "-fF*` 19=18+truefiles 20=exitcode is the line count (cf -#?) 21=!"},
    {"X", '#', false,
     "messages: 1=no warnings 2=no names 3,4=headers to stderr/output\n"
     "5,6=as 3,4 listing every input 7=MATCHED: names 8=bare names\n"
     "9,10=only unopened/opened 11=scan lines 12=no rename messages\n"
     "13=allow -{3 and -{4 99=memory report 0=1+2"},
    {"y", '#', false,
     "0=drop a blank line after a blank line 1=drop all blank lines 2=drop a\n"
     "line equal to the one before; a value -# compares from word #"},
    {"Y", '#', false, "1=all input as one line 0=every paragraph as one line"},
    {"z", '#', true, "sound frequency after -B* (+=available to dos only)"},
    {"Z", '#', true, "sound duration in ms, paired with the -z# in the same place"},
    {"@", 0, false, "this is the last option word; the words after it are plain strings"},
    {"#", '?', false,
     "number a leading # in -bBeE*: ? plus the output line number, given twice\n"
     "(or an even number of times) ? plus the input line number; ? is summed"},
    {"/", '#', false, "put the character of code # into the neighbouring string option"},
    {"{", '#', false,
     "one output per input file: 0=rename 1=write 2=write, make directories\n"
     "3,4=as 1,2 without prompts (with -X13); a value -# drops # directories"},
    {"}", '*', false, "output name parts: -}a -}b makes a + input name + b"},
    {"[", '*', false, "text in the input name replaced to make the output name"},
    {"]", '*', false, "replacement for the -[* in the same place"},
    {"+", '#', false,
     "0=descend into names that do not open 1=append to output files\n"
     "2=the -pP* markers repeat 3=side files start over at their end"},
    {"^", '*', false, "output file * (the first that opens; //# is the #th file of VXFILES)"},
    {":", '*', false, "line * processed before any input"},
    {".", '#', false, "exit code # (all values summed), whatever happened"},
    {"~", '*', false, "drop the lines that contain * (as the plain strings after the options)"},
    {"<", '*', false, "run the command lines of file *, one per line"},
    {";", '*', false, "end of a run: the next run starts after this word"},
    {"*", '*', false, "include mask: read only the input names that match *"},
    {"`", '*', false, "exclude mask: read none of the input names that match *"},
    {"!", '#', false, "also keep the # lines after every gripped line"},
    {"(", '*', false, "text written before every gripped line (-g* then marks lines)"},
    {")", '*', false, "text written after every gripped line"},
    {"=", '#', true,
     "setenv: output lines a=b set a, a= delete a, =a show a, = list, ==\n"
     "delete all; 0=check the values 1=no check"},
    {"&", '#', true,
     "timeout/beep/flash/key/^C/col/row/clrline/deline/insline/clrscr/scrmode,\n"
     "one value per -&# in this order"},
    {"$", '*', true,
     "exitcode=kbd key: the place of the typed key in * (-$* overrides -x0-19)"},
};

}  // namespace

std::span<const OptionEntry> option_table() { return kOptions; }

std::string option_written(const OptionEntry& e) {
    std::string s = "-";
    s += e.letters;
    if (e.mark != 0) s += e.mark;
    return s;
}

}  // namespace vx
