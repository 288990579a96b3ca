// A pseudo-terminal harness: a child runs as session leader with a new
// pseudo-terminal as its controlling terminal and standard streams; the
// test types bytes, reads what appears, waits for the end and reads the
// terminal's mode afterwards.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <termios.h>
#include <vector>

namespace vx_e2e {

class PtyProcess {
public:
    // Starts the program (argv[0] is its path) on a new terminal of that
    // size; none when the terminal or the child cannot be made.
    static std::unique_ptr<PtyProcess> spawn(const std::vector<std::string>& argv, int rows = 24, int columns = 80);
    // Runs the function in a forked child in the same way; what it returns
    // is the child's exit code.
    static std::unique_ptr<PtyProcess> spawn_function(const std::function<int()>& body, int rows = 24,
                                                      int columns = 80);

    // Kills the child (by its id) when it still runs, and closes the terminal.
    ~PtyProcess();
    PtyProcess(const PtyProcess&) = delete;
    PtyProcess& operator=(const PtyProcess&) = delete;

    // Types the bytes.
    void send(std::string_view bytes);

    // Reads what the child wrote until the text has appeared or the time
    // is up; everything read so far, also what earlier calls read.
    const std::string& read_until(std::string_view text, int timeout_ms);
    // Reads whatever appears within the time.
    const std::string& read_for(int timeout_ms);
    const std::string& output() const { return output_; }

    // Waits for the end: the exit code, 128 + the signal when a signal
    // ended it, -1 when it still runs after the time.
    int wait(int timeout_ms);

    // The terminal's mode now, also after the child has ended.
    struct termios mode() const;
    // Whether the terminal is in raw (non-canonical) mode now.
    bool raw() const { return (mode().c_lflag & ICANON) == 0; }

    void resize(int rows, int columns);
    pid_t pid() const { return pid_; }

private:
    struct Token {};

public:
    explicit PtyProcess(Token) {}

private:
    static std::unique_ptr<PtyProcess> start(const std::function<void()>& child, int rows, int columns);
    bool read_some(int timeout_ms);

    int master_ = -1;
    int slave_ = -1;  // held open so the terminal and its mode outlive the child
    pid_t pid_ = -1;
    int status_ = -1;
    std::string output_;
};

// The mode a new pseudo-terminal has, which every run must leave behind.
struct termios fresh_terminal_mode();

// The parts of the two modes that differ (" lflag c_cc[6]"), empty when
// they agree.
std::string mode_difference(const struct termios& want, const struct termios& got);

}  // namespace vx_e2e
