// The pseudo-terminal harness: posix_openpt, a session-leader child, poll.
#include "pty.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "timing.h"

namespace vx_e2e {

namespace {

// A negative timeout would make poll wait without end, so a deadline already passed must give 0.
int left_ms(long long deadline) {
    const long long left = deadline - now_ms();
    return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

// Returns null on failure; the destructor then closes whichever descriptors were opened, and a
// pid_ still at -1 keeps it from killing anything.
std::unique_ptr<PtyProcess> PtyProcess::start(const std::function<void()>& child, int rows, int columns) {
    auto p = std::make_unique<PtyProcess>(Token{});
    p->master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (p->master_ < 0 || grantpt(p->master_) != 0 || unlockpt(p->master_) != 0) return nullptr;
    const char* name = ptsname(p->master_);
    if (name == nullptr) return nullptr;
    // ptsname may reuse its buffer, so the name is copied.
    const std::string slave_name = name;
    p->slave_ = ::open(slave_name.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (p->slave_ < 0) return nullptr;
    // Set before the fork so that the child finds the right size from its start.
    p->resize(rows, columns);

    p->pid_ = fork();
    if (p->pid_ < 0) return nullptr;
    if (p->pid_ == 0) {
        // A new session with the terminal as its controlling terminal, the
        // signals as a fresh process has them.
        sigset_t none;
        // The signal mask and ignored signals survive execv; without the reset a child could miss
        // the Ctrl-C a test types.
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGCHLD}) signal(s, SIG_DFL);
        ::close(p->master_);
        ::close(p->slave_);
        // setsid must come first: a process has to lead a session without a controlling terminal
        // before TIOCSCTTY can give it one. The exit codes 120, 121 and 127 show through wait()
        // which step failed.
        if (setsid() < 0) _exit(120);
        const int tty = ::open(slave_name.c_str(), O_RDWR);
        if (tty < 0 || ioctl(tty, TIOCSCTTY, 0) != 0) _exit(121);
        for (int fd = 0; fd < 3; ++fd) dup2(tty, fd);
        // Closing a descriptor from 0 to 2 here would take a standard stream away again.
        if (tty > 2) ::close(tty);
        alarm(30);  // a hang fails the test instead of the whole suite
        child();
        _exit(122);
    }
    return p;
}

std::unique_ptr<PtyProcess> PtyProcess::spawn(const std::vector<std::string>& argv, int rows, int columns) {
    return start(
        [&argv] {
            // execv takes char* and not const char*, hence the copies.
            std::vector<std::string> words = argv;
            std::vector<char*> args;
            for (std::string& w : words) args.push_back(w.data());
            args.push_back(nullptr);
            execv(args[0], args.data());
            _exit(127);
        },
        rows, columns);
}

std::unique_ptr<PtyProcess> PtyProcess::spawn_function(const std::function<int()>& body, int rows, int columns) {
    return start([&body] { _exit(body()); }, rows, columns);
}

PtyProcess::~PtyProcess() {
    // status_ stays below 0 until wait() has collected the child; after that its id may belong to
    // another process and must not be signalled.
    if (pid_ > 0 && status_ < 0) {
        kill(pid_, SIGKILL);
        while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
}

void PtyProcess::send(std::string_view bytes) {
    while (!bytes.empty()) {
        // A write may take just part of the bytes; an error other than EINTR ends the sending and
        // drops the rest.
        const ssize_t w = ::write(master_, bytes.data(), bytes.size());
        if (w < 0) {
            if (errno == EINTR) continue;
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(w));
    }
}

bool PtyProcess::read_some(int timeout_ms) {
    struct pollfd p = {master_, POLLIN, 0};
    const int n = poll(&p, 1, timeout_ms);
    if (n <= 0 || (p.revents & POLLIN) == 0) return false;
    char buf[4096];
    const ssize_t r = ::read(master_, buf, sizeof buf);
    if (r <= 0) return false;
    output_.append(buf, static_cast<std::size_t>(r));
    return true;
}

const std::string& PtyProcess::read_until(std::string_view text, int timeout_ms) {
    const long long deadline = now_ms() + timeout_ms;
    // The search covers the whole output, so text from an earlier call is found at once and text
    // split over two reads still matches.
    while (output_.find(text) == std::string::npos) {
        if (!read_some(left_ms(deadline)) && now_ms() >= deadline) break;
    }
    return output_;
}

const std::string& PtyProcess::read_for(int timeout_ms) {
    const long long deadline = now_ms() + timeout_ms;
    while (now_ms() < deadline) read_some(left_ms(deadline));
    return output_;
}

int PtyProcess::wait(int timeout_ms) {
    const long long deadline = now_ms() + timeout_ms;
    // Checks about every 10 ms and reads in between, since a child blocked on a full terminal
    // could not end. The result is kept, so later calls return it again.
    while (status_ < 0) {
        int status = 0;
        const pid_t r = waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            // A child ended by SIGINT gives 128 + 2 = 130.
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            break;
        }
        if (r < 0 && errno != EINTR) return -1;
        if (now_ms() >= deadline) return -1;
        read_some(10);  // keep the child's output flowing while it runs
    }
    return status_;
}

struct termios PtyProcess::mode() const {
    struct termios t = {};
    tcgetattr(slave_, &t);
    return t;
}

void PtyProcess::resize(int rows, int columns) {
    struct winsize ws = {};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(columns);
    ioctl(master_, TIOCSWINSZ, &ws);
}

struct termios fresh_terminal_mode() {
    // /bin/true leaves the mode alone, so this reads the defaults. A failed start gives an
    // all-zero mode.
    auto p = PtyProcess::spawn({"/bin/true"});
    if (p == nullptr) return {};
    p->wait(5000);
    return p->mode();
}

std::string mode_difference(const struct termios& want, const struct termios& got) {
    std::string d;
    if (want.c_iflag != got.c_iflag) d += " iflag";
    if (want.c_oflag != got.c_oflag) d += " oflag";
    if (want.c_lflag != got.c_lflag) d += " lflag";
    if (want.c_cflag != got.c_cflag) d += " cflag";
    for (int i : {VMIN, VTIME, VINTR, VEOF}) {
        if (want.c_cc[i] != got.c_cc[i]) d += " c_cc[" + std::to_string(i) + "]";
    }
    return d;
}

}  // namespace vx_e2e
