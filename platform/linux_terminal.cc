// The controlling terminal and the monotonic clock on Linux.
#include "platform/linux_terminal.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <linux/kd.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace vx::platform {

namespace {

// What restore_terminal_now needs, kept outside any object so that a signal
// handler reaches it without locks: the descriptor of the terminal that is
// raw (-1: none) with the mode it had and the raw mode put in its place,
// and the descriptor that sounds a tone.
struct termios saved_mode;
struct termios raw_mode;
volatile std::sig_atomic_t raw_fd = -1;
volatile std::sig_atomic_t tone_fd = -1;

// While the terminal is raw, a stop (SIGTSTP: kill, or a job control
// request) first puts the terminal's mode back, so that the shell the user
// returns to works; once the process goes on (SIGCONT) the mode is raw
// again. The actions found before are put back when raw mode ends. A stop
// signal ignored at the start stays ignored.
struct sigaction stop_action_before;
struct sigaction continue_action_before;
bool stop_handled = false;

void on_continue(int) {
    const int saved_errno = errno;
    const int fd = raw_fd;
    if (fd >= 0) tcsetattr(fd, TCSANOW, &raw_mode);
    errno = saved_errno;
}

void on_stop(int) {
    const int saved_errno = errno;
    const int fd = raw_fd;
    if (fd >= 0) tcsetattr(fd, TCSANOW, &saved_mode);
    // Stopped here by the signal's own action; on_continue runs on the way on.
    struct sigaction stop = {};
    stop.sa_handler = SIG_DFL;
    struct sigaction mine = {};
    sigaction(SIGTSTP, &stop, &mine);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTSTP);
    raise(SIGTSTP);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    sigaction(SIGTSTP, &mine, nullptr);
    on_continue(0);
    errno = saved_errno;
}

void handle_stops() {
    struct sigaction found = {};
    if (sigaction(SIGTSTP, nullptr, &found) != 0 || found.sa_handler == SIG_IGN) return;
    struct sigaction action = {};
    action.sa_handler = on_stop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTSTP, &action, &stop_action_before);
    action.sa_handler = on_continue;
    sigaction(SIGCONT, &action, &continue_action_before);
    stop_handled = true;
}

void stop_handling_stops() {
    if (!stop_handled) return;
    sigaction(SIGTSTP, &stop_action_before, nullptr);
    sigaction(SIGCONT, &continue_action_before, nullptr);
    stop_handled = false;
}

// The PC timer's input clock: KIOCSOUND takes its divisor.
constexpr long kTimerHz = 1193180;

std::int64_t monotonic_ms() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

bool set_mode(int fd, const struct termios& mode) {
    for (;;) {
        if (tcsetattr(fd, TCSANOW, &mode) == 0) return true;
        if (errno != EINTR) return false;
    }
}

}  // namespace

std::unique_ptr<LinuxTerminal> LinuxTerminal::open_controlling() {
    const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    if (!isatty(fd)) {
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<LinuxTerminal>(fd);
}

LinuxTerminal::LinuxTerminal(int fd) : fd_(fd) {
    // Only a virtual console answers the keyboard-type request; only it
    // has the speaker behind KIOCSOUND.
    char type = 0;
    virtual_console_ = ioctl(fd_, KDGKBTYPE, &type) == 0;
}

LinuxTerminal::~LinuxTerminal() {
    tone_off();
    leave_raw_mode();
    ::close(fd_);
}

bool LinuxTerminal::enter_raw_mode() {
    if (raw_) return false;
    struct termios mode;
    if (tcgetattr(fd_, &mode) != 0) return false;
    // The original mode is in place before the handler can see raw_fd.
    saved_mode = mode;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    raw_fd = fd_;
    std::atomic_signal_fence(std::memory_order_seq_cst);

    // Every key arrives as typed: Enter as 13, Ctrl-C as 3, Ctrl-S and
    // Ctrl-Q as keys. Output processing stays, so "\n" still starts a line.
    mode.c_lflag &= static_cast<tcflag_t>(~(ECHO | ECHONL | ICANON | ISIG | IEXTEN));
    mode.c_iflag &= static_cast<tcflag_t>(~(BRKINT | ICRNL | INLCR | IGNCR | ISTRIP | IXON));
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    raw_mode = mode;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    // TCSANOW keeps the keys typed before: they still count.
    if (!set_mode(fd_, mode)) {
        raw_fd = -1;
        return false;
    }
    raw_ = true;
    handle_stops();
    return true;
}

void LinuxTerminal::leave_raw_mode() {
    if (!raw_) return;
    stop_handling_stops();
    set_mode(fd_, saved_mode);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    raw_fd = -1;
    raw_ = false;
}

int LinuxTerminal::read_byte(int timeout_ms) {
    const std::int64_t deadline = monotonic_ms() + timeout_ms;
    for (;;) {
        int wait = -1;
        if (timeout_ms >= 0) {
            const std::int64_t left = deadline - monotonic_ms();
            wait = left > 0 ? static_cast<int>(left) : 0;
        }
        struct pollfd p = {fd_, POLLIN, 0};
        const int n = poll(&p, 1, wait);
        if (n < 0) {
            if (errno == EINTR) continue;
            return closed;
        }
        if (n == 0) return timed_out;
        if ((p.revents & POLLIN) == 0) return closed;  // hang-up or error only
        unsigned char c = 0;
        const ssize_t r = ::read(fd_, &c, 1);
        if (r == 1) return c;
        if (r < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        return closed;
    }
}

bool LinuxTerminal::input_pending() {
    struct pollfd p = {fd_, POLLIN, 0};
    int n;
    do n = poll(&p, 1, 0);
    while (n < 0 && errno == EINTR);
    return n > 0 && (p.revents & POLLIN) != 0;
}

void LinuxTerminal::write(std::string_view bytes) {
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t w = ::write(fd_, p, left);
        if (w < 0) {
            if (errno == EINTR) continue;
            return;
        }
        p += w;
        left -= static_cast<std::size_t>(w);
    }
}

TerminalSize LinuxTerminal::size() {
    struct winsize ws = {};
    TerminalSize s;
    if (ioctl(fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
        s.rows = ws.ws_row;
        s.columns = ws.ws_col;
    }
    return s;
}

bool LinuxTerminal::tone_on(int frequency) {
    // The divisor must fit the timer's 16 bits.
    if (!virtual_console_ || frequency <= 0 || kTimerHz / frequency > 0xFFFF || kTimerHz / frequency < 1) return false;
    if (ioctl(fd_, KIOCSOUND, kTimerHz / frequency) != 0) return false;
    tone_fd = fd_;
    tone_ = true;
    return true;
}

void LinuxTerminal::tone_off() {
    if (!tone_) return;
    ioctl(fd_, KIOCSOUND, 0);
    tone_fd = -1;
    tone_ = false;
}

std::int64_t MonotonicClock::now_ms() { return monotonic_ms(); }

void MonotonicClock::sleep_ms(std::int64_t ms) {
    if (ms <= 0) return;
    struct timespec left = {static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

void restore_terminal_now() noexcept {
    const int t = tone_fd;
    if (t >= 0) ioctl(t, KIOCSOUND, 0);
    const int r = raw_fd;
    if (r >= 0) tcsetattr(r, TCSANOW, &saved_mode);
}

}  // namespace vx::platform
