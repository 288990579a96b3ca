// End-to-end cases: each runs the real vx binary in a fresh temporary
// directory and compares standard output, standard error, the exit code
// and the files left behind, byte for byte (and those that must not be).
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace vx_e2e {

struct File {
    std::string name;     // relative to the case's directory; parents are made
    std::string content;  // exact bytes
};

struct Case {
    std::string name;
    std::vector<std::string> args;  // the words after word 0
    std::string in;                 // standard input
    std::string out;                // expected standard output
    std::string err = {};           // expected standard error
    int code = 0;                   // expected exit status
    std::vector<File> files = {};   // made before the run
    std::vector<File> after = {};   // expected afterwards
    std::vector<std::string> dirs = {};  // empty directories made before the run
    std::vector<File> links = {};        // symbolic links made before the run: name -> content as target
    std::vector<std::string> env = {};   // the whole environment, NAME=value
    std::string argv0 = {};         // word 0; the binary's path when empty
    std::vector<std::string> locked = {};  // files and directories made unreadable (mode 0)
    std::size_t memory_limit_mb = 0;       // the address space the run may use; 0: no limit
    std::string out_to = {};               // standard output goes to this path instead (then out is not compared)
    // Called with the case's directory (where the run starts): prepare
    // before the run; check after it, giving what it found wrong (empty
    // when all is well). Either may be empty.
    std::function<void(const std::string& work)> prepare = {};
    std::function<std::string(const std::string& work)> check = {};
    std::vector<std::string> absent = {};  // names that must not exist afterwards
};

// In the expected standard output and error, this stands for the case's
// directory (where the run starts), which is not known before the run.
inline constexpr const char* kWork = "@WORK@";

// Runs every case; each mismatch is reported with the command to replay
// it and the bytes seen, escaped.
void run_cases(const std::vector<Case>& cases);

// The bytes of s with every byte outside the printable ASCII range shown
// as an escape (\n, \t, \0, \xff).
std::string escaped(const std::string& s);

// n copies of the text.
std::string repeat(const std::string& text, std::size_t n);

// A file's bytes (empty when it does not open; ok, when given, says which).
std::string read_file(const std::string& path, bool* ok = nullptr);
void write_file(const std::string& path, const std::string& content);
// Removes a directory and all it holds.
void remove_tree(const std::string& path);

// The binary under test where an ordinary user (nobody) can run it too.
std::string binary_for_everyone();

}  // namespace vx_e2e
