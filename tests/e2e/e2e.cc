// The end-to-end runner: a temporary directory per case, the binary run
// with exact standard input, environment and word 0.
#include "e2e.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace vx_e2e {

// The bytes are read in binary mode, unchanged. A file that cannot be opened gives an empty
// string, the same as an empty file, so a caller that must tell the two apart passes ok, as
// run_cases does for the files expected after a run.
std::string read_file(const std::string& path, bool* ok) {
    std::ifstream f(path, std::ios::binary);
    if (ok) *ok = static_cast<bool>(f);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// Replaces whatever the file held. The directory must exist already, which is why run_cases calls
// make_parents first.
void write_file(const std::string& path, const std::string& content) {
    std::ofstream f(path, std::ios::binary);
    f << content;
}

void remove_tree(const std::string& path) {
    std::string cmd = "rm -rf '" + path + "'";
    if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", path.c_str());
}

// The binary where an ordinary user can run it: the build tree may lie in
// a directory only its owner can enter (a clone under a mode-700 home), so
// the cases that run as an ordinary user get a copy in a directory of their
// own under /tmp, made once and removed when the test process ends.
std::string binary_for_everyone() {
    // Built by the first call and destroyed at the normal exit of the test process. Children
    // forked by run_binary leave through execve or _exit, which run no static destructors, so they
    // cannot remove the copy under the parent.
    struct Copy {
        Copy() {
            // mkdtemp makes the directory with mode 0700, so it has to be opened to others before
            // an ordinary user can reach the binary in it. If it cannot be made, path stays empty
            // and the caller gets VX_BINARY.
            char tmpl[] = "/tmp/vx-e2e-bin-XXXXXX";
            if (const char* made = mkdtemp(tmpl)) dir = made;
            if (dir.empty()) return;
            ::chmod(dir.c_str(), 0755);
            path = dir + "/vx";
            write_file(path, read_file(VX_BINARY));
            ::chmod(path.c_str(), 0755);
        }
        ~Copy() {
            if (!dir.empty()) remove_tree(dir);
        }
        std::string dir, path;
    };
    static const Copy copy;
    return copy.path.empty() ? std::string(VX_BINARY) : copy.path;
}

namespace {

// Makes a directory for each part of name that ends before a slash: "a/b/c" makes a and a/b, but
// not c. A directory that exists already only makes its mkdir fail, which is ignored, so names may
// share parents.
void make_parents(const std::string& root, const std::string& name) {
    for (std::size_t p = name.find('/'); p != std::string::npos; p = name.find('/', p + 1)) {
        ::mkdir((root + "/" + name.substr(0, p)).c_str(), 0777);
    }
}

// Inside single quotes the shell takes every character literally except the quote itself, which is
// written by closing, adding an escaped quote and reopening: it's becomes 'it'\''s'.
std::string shell_quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out + "'";
}

// The text with every kWork replaced by the case's directory.
std::string with_work(std::string text, const std::string& work) {
    const std::string mark = kWork;
    // The search goes on behind the inserted path, so a path that contained the mark itself would
    // not be replaced again without end.
    for (std::size_t p = text.find(mark); p != std::string::npos; p = text.find(mark, p + work.size())) {
        text.replace(p, mark.size(), work);
    }
    return text;
}

// The code is the exit status, or 128 plus the signal number for a killed run.
struct Outcome {
    std::string out, err;
    int code = -1;
};

// The stream files lie in base, beside work and not in it, so the run's current directory holds
// only what the case put there.
Outcome run_binary(const Case& c, const std::string& base, const std::string& work) {
    const std::string in_path = base + "/stdin", err_path = base + "/stderr";
    const std::string out_path = c.out_to.empty() ? base + "/stdout" : c.out_to;
    write_file(in_path, c.in);
    // Only root needs the switch, since mode 0 does not stop root from reading. In the child the
    // group is changed before the user, because after setuid the process no longer has the right
    // to change its group.
    const bool as_ordinary_user = !c.locked.empty() && geteuid() == 0;
    // Resolved before the fork, so that the copy is made by the parent and kept for later cases.
    const std::string binary = as_ordinary_user ? binary_for_everyone() : std::string(VX_BINARY);
    pid_t pid = fork();
    if (pid == 0) {
        int in = ::open(in_path.c_str(), O_RDONLY);
        // A target named by the case is opened without truncation; only the runner's own stdout
        // file is emptied. All three opens come before chdir, so a relative out_to counts from the
        // suite's directory.
        int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | (c.out_to.empty() ? O_TRUNC : 0), 0644);
        int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0 || chdir(work.c_str()) != 0) _exit(127);
        // No controlling terminal: whatever vx would ask on one is answered
        // as without a terminal, never waited for.
        setsid();
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        std::vector<std::string> words;
        words.push_back(c.argv0.empty() ? std::string(VX_BINARY) : c.argv0);
        words.insert(words.end(), c.args.begin(), c.args.end());
        std::vector<char*> argv;
        // These pointers lead into the strings of words, so words must not change from here until
        // execve. The same holds for env below, which is why VXTHREADS is added before its
        // pointers are taken.
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        std::vector<std::string> env = c.env;
        // The suite can be run with VXTHREADS set, so that every case runs
        // over that many workers unless it sets its own.
        const char* threads = std::getenv("VXTHREADS");
        if (threads && std::none_of(env.begin(), env.end(), [](const std::string& e) { return e.starts_with("VXTHREADS="); }))
            env.push_back(std::string("VXTHREADS=") + threads);
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        // Unreadable files stay readable to root: a case with locked names
        // runs as an ordinary user when the suite runs as root.
        if (as_ordinary_user && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(126);
        // The limit is given in MiB: 64 shifted left by 20 is 67108864 bytes. It is inherited
        // through execve.
        if (c.memory_limit_mb > 0) {
            struct rlimit limit;
            limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(c.memory_limit_mb) << 20;
            if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(125);
        }
        // A pending alarm survives execve. A run that SIGALRM ends is reported as 128 + 14 = 142.
        alarm(30);  // a hang fails the case instead of the whole suite
        execve(binary.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    Outcome o;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) o.code = WEXITSTATUS(status);
    else if (WIFSIGNALED(status)) o.code = 128 + WTERMSIG(status);
    // With out_to nothing is read back, and the case's own expected text stands in for the output.
    o.out = c.out_to.empty() ? read_file(out_path) : c.out;
    o.err = read_file(err_path);
    return o;
}

// Builds a shell command for the failure message. The input becomes a printf format, so each
// percent sign is doubled: 50% is written 50%%. env -i leaves only the case's own variables.
std::string replay(const Case& c, const std::string& work) {
    std::string format;
    for (char ch : escaped(c.in)) format += ch == '%' ? std::string("%%") : std::string(1, ch);
    std::string cmd = "cd " + shell_quote(work) + " && printf " + shell_quote(format) + " | env -i";
    for (const std::string& e : c.env) cmd += " " + shell_quote(e);
    cmd += " " VX_BINARY;
    for (const std::string& a : c.args) cmd += " " + shell_quote(a);
    return cmd;
}

}  // namespace

std::string escaped(const std::string& s) {
    std::string out;
    char buf[8];
    // Unsigned, so that bytes from 128 up compare as large values and print as two hex digits,
    // \xff and not a sign-extended number.
    for (unsigned char c : s) {
        switch (c) {
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            case '\\': out += "\\\\"; break;
            default:
                if (c < 32 || c >= 127) {
                    std::snprintf(buf, sizeof buf, "\\x%02x", c);
                    out += buf;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out;
}

std::string repeat(const std::string& text, std::size_t n) {
    std::string out;
    out.reserve(text.size() * n);
    for (std::size_t i = 0; i < n; ++i) out += text;
    return out;
}

// Differences are gathered in diff, so one failure shows everything wrong with a case and the next
// case still runs. A failed ASSERT, in contrast, returns from the function and drops the remaining
// cases.
void run_cases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        char tmpl[] = "/tmp/vx-e2e-XXXXXX";
        const char* made = mkdtemp(tmpl);
        ASSERT_NE(made, nullptr) << "cannot make a temporary directory";
        const std::string base = made, work = base + "/work";
        ::mkdir(work.c_str(), 0777);
        for (const std::string& d : c.dirs) {
            // The added slash makes make_parents create the last part too.
            make_parents(work, d + "/");
        }
        for (const File& f : c.files) {
            make_parents(work, f.name);
            write_file(work + "/" + f.name, f.content);
        }
        for (const File& l : c.links) {
            make_parents(work, l.name);
            ASSERT_EQ(::symlink(l.content.c_str(), (work + "/" + l.name).c_str()), 0) << "cannot link " << l.name;
        }
        // Locked only after all files and links are in place, since a directory of mode 0 could
        // not be filled by an ordinary user.
        for (const std::string& l : c.locked) ::chmod((work + "/" + l).c_str(), 0);
        if (!c.locked.empty()) {
            ::chmod(base.c_str(), 0777);
            ::chmod(work.c_str(), 0777);
        }
        if (c.prepare) c.prepare(work);
        const Outcome o = run_binary(c, base, work);
        const std::string want_out = with_work(c.out, work), want_err = with_work(c.err, work);
        bool ok = o.out == want_out && o.err == want_err && o.code == c.code;
        std::string diff;
        if (o.out != want_out) diff += "\n  stdout expected: \"" + escaped(want_out) + "\"\n  stdout actual:   \"" + escaped(o.out) + "\"";
        if (o.err != want_err) diff += "\n  stderr expected: \"" + escaped(want_err) + "\"\n  stderr actual:   \"" + escaped(o.err) + "\"";
        if (o.code != c.code) diff += "\n  exit expected " + std::to_string(c.code) + ", actual " + std::to_string(o.code);
        for (const File& f : c.after) {
            bool exists = false;
            const std::string got = read_file(work + "/" + f.name, &exists);
            if (!exists || got != f.content) {
                ok = false;
                diff += "\n  file " + f.name + " expected: \"" + escaped(f.content) + "\"\n  file " + f.name +
                        (exists ? " actual:   \"" + escaped(got) + "\"" : " is missing");
            }
        }
        if (c.check) {
            const std::string wrong = c.check(work);
            if (!wrong.empty()) {
                ok = false;
                diff += "\n  " + wrong;
            }
        }
        for (const std::string& name : c.absent) {
            struct stat st;
            // lstat looks at the name itself, so a link whose target is gone still counts as
            // existing.
            if (::lstat((work + "/" + name).c_str(), &st) == 0) {
                ok = false;
                diff += "\n  " + name + " exists";
            }
        }
        EXPECT_TRUE(ok) << "case: " << c.name << diff << "\n  replay: " << replay(c, work);
        // Gives the modes back so that locked directories can be entered again, for removal or for
        // a look at a failed case, whose directory is kept for the replay command.
        for (const std::string& l : c.locked) ::chmod((work + "/" + l).c_str(), 0755);
        if (ok) remove_tree(base);
    }
}

}  // namespace vx_e2e
