// Program entry: environment, option files, runs.
#include "driver/program.h"

#include <memory>

#include "base/bytes.h"
#include "base/utf8.h"
#include "driver/option_file.h"
#include "engine/explain.h"
#include "engine/help.h"
#include "engine/run.h"
#include "files/line_reader.h"
#include "options/option_store.h"
#include "options/shorthand.h"
#include "platform/stream.h"
#include "platform/system.h"

namespace vx {

namespace {

Words program_path_and(const Words& words, std::size_t first, std::size_t last) {
    Words out;
    out.push_back(words.empty() ? std::string() : words[0]);
    for (std::size_t i = first; i <= last && i < words.size(); ++i) out.push_back(words[i]);
    return out;
}

// The context of a process started with these environment entries on a
// system with that many processors: the items of the last VXFILES, the
// first TMPDIR and the first VXTHREADS, and how the locale variables have
// letters counted.
void read_environment(const std::vector<std::string>& environment, int processors, ProcessContext& process) {
    process.letters = letters_of_environment(environment);
    bool temp_set = false;
    std::optional<std::string_view> threads;
    for (const std::string& entry : environment) {
        std::string_view e = entry;
        if (e.substr(0, 8) == "VXFILES=") {
            process.shorthand_files = split_list(e.substr(8), ';');
        } else if (e.substr(0, 7) == "TMPDIR=" && !temp_set) {
            process.temp_dir = std::string(e.substr(7));
            temp_set = true;
        } else if (e.substr(0, 10) == "VXTHREADS=" && !threads) {
            threads = e.substr(10);
        }
    }
    process.workers = workers_from(threads, processors);
}

// Option files are often written on DOS or Windows: a carriage return
// right before the line feed, or at the end of the file, is dropped.
void drop_carriage_return(std::string& line) {
    const std::size_t n = line.size();
    if (n >= 2 && line[n - 1] == '\n' && line[n - 2] == '\r') {
        line.erase(n - 2, 1);
    } else if (n >= 1 && line[n - 1] == '\r') {
        line.pop_back();
    }
}

// Where the runs of the command lines go: executed, or explained. The
// command lines are cut into runs and the option files read in one way for
// both, so that an explanation shows the runs that would be executed.
class Runs {
public:
    virtual ~Runs() = default;
    // One run (word 0 is the program path); its exit code.
    virtual int run(const Words& words) = 0;
    // The option file whose lines are to be run; null when it does not open.
    virtual std::unique_ptr<platform::File> open_option_file(std::string_view name) = 0;
    // A line of the current option file becomes a command line.
    virtual void option_line(std::size_t) {}
    // The lines of the current option file are over.
    virtual void option_file_done() {}
    // The first -< stands in word 1 and the last in word last > 1: the
    // words up to it make no run.
    virtual void no_first_run(std::size_t) {}
};

// Cuts a command line into runs at the words holding -; and hands them
// over in order; the exit code of the last run.
int run_command_line(Runs& runs, const Words& words) {
    const std::size_t n = option_word_count(words);
    OptionScanner scanner;
    scanner.reset();
    std::size_t p = 0;
    int result = 0;
    for (;;) {
        std::optional<OptionScanner::Hit> hit = scanner.next(words, n, ';');
        const std::size_t q = hit ? hit->word : (words.empty() ? 0 : words.size() - 1);
        result = runs.run(program_path_and(words, p + 1, q));
        p = q;
        if (!hit) break;
    }
    return result;
}

int run_option_file(Runs& runs, ProcessContext& process, const std::string& program_path, std::string_view name,
                    int result) {
    std::unique_ptr<platform::File> file = runs.open_option_file(name);
    if (!file) return result;
    LineReader reader(*file);
    std::string_view view;
    std::size_t number = 0;
    // A width set by a run holds for the lines read after it.
    for (;;) {
        reader.set_width(process.line_width());
        if (!reader.next(view)) break;
        ++number;
        if (reader.take_overflow()) process.line_overflow = true;
        std::string line(view);
        drop_carriage_return(line);
        if (is_blank_line(line)) continue;
        Words words = split_option_line(line);
        words.insert(words.begin(), program_path);
        runs.option_line(number);
        result = run_command_line(runs, words);
    }
    runs.option_file_done();
    return result;
}

// The runs of the whole command line: those of the words around the -<
// options and of each option file's lines.
int run_all(Runs& runs, ProcessContext& process, const Words& words) {
    const std::size_t n = option_word_count(words);

    List option_files = filter_letter(build_string_options(words, n), '<');
    resolve_shorthand(option_files, process.shorthand_files);

    OptionScanner scanner;
    scanner.reset();
    std::size_t first = 0, last = 0;
    while (auto hit = scanner.next(words, n, '<')) {
        if (first == 0) first = hit->word;
        last = hit->word;
    }

    int result = 0;
    if (!option_files.empty() && first >= 2) result = run_command_line(runs, program_path_and(words, 1, last));
    else if (!option_files.empty() && last > 1) runs.no_first_run(last);
    const std::string program_path = words.empty() ? std::string() : words[0];
    for (const ListNode& file : option_files) {
        result = run_option_file(runs, process, program_path, file.text, result);
    }
    if (last == 0 || last + 1 < words.size()) {
        result = run_command_line(runs, program_path_and(words, last + 1, words.size() - 1));
    }
    return result;
}

// The runs executed; an option file that does not open is passed over
// without a message.
class ExecutedRuns final : public Runs {
public:
    explicit ExecutedRuns(RunContext& context) : context_(context) {}
    int run(const Words& words) override { return execute_run(context_, words); }
    std::unique_ptr<platform::File> open_option_file(std::string_view name) override {
        int error = 0;
        return context_.system.open(name, platform::OpenMode::read, error);
    }

private:
    RunContext& context_;
};

// The runs explained on standard output, numbered, each under the line of
// the option file it comes from. An option file is read only when it is a
// regular file: --explain never waits on a terminal or a FIFO.
class ExplainedRuns final : public Runs {
public:
    ExplainedRuns(platform::System& system, ProcessContext& process, const std::vector<std::string>& environment)
        : system_(system), process_(process), environment_(environment) {}

    int run(const Words& words) override {
        std::string text = "run " + std::to_string(++runs_);
        if (!file_.empty()) text += ", line " + std::to_string(line_) + " of " + shell_word(file_);
        text += ':';
        if (words.size() < 2) text += " no words: it copies standard input to standard output";
        for (std::size_t i = 1; i < words.size(); ++i) text += " " + shell_word(words[i]);
        text += '\n';
        text += explain_run(system_, process_, words, environment_);
        write(text);
        return 0;
    }

    std::unique_ptr<platform::File> open_option_file(std::string_view name) override {
        int error = 0;
        std::unique_ptr<platform::File> file = system_.open(name, platform::OpenMode::read_regular, error);
        if (file) file_ = name;
        std::string text = "option file " + shell_word(name);
        if (file) {
            text += ": each line with words in it is a command line\n";
        } else if (const std::optional<platform::FileStatus> st = system_.status(name);
                   st && st->kind != platform::FileKind::regular) {
            text += ": no regular file, which alone --explain reads; here it runs nothing\n";
        } else {
            text += ": does not open (" + platform::error_text(error) + "), so it runs nothing\n";
        }
        write(text);
        return file;
    }

    void option_line(std::size_t number) override { line_ = number; }
    void option_file_done() override { file_.clear(); }

    void no_first_run(std::size_t last) override {
        write("words 1 to " + std::to_string(last) +
              " make no run: the first -< stands in word 1, so only their option files run\n");
    }

private:
    void write(std::string_view text) { platform::standard_output().write(text); }

    platform::System& system_;
    ProcessContext& process_;
    const std::vector<std::string>& environment_;
    int runs_ = 0;
    std::string file_;
    std::size_t line_ = 0;
};

// --explain: the rest of the command line read back, run by run; the
// words --help or --version alone are what the program answers at once.
void explain_command_line(platform::System& system, ProcessContext& process, const Words& words,
                          const std::vector<std::string>& environment) {
    platform::Stream& out = platform::standard_output();
    if (words.size() == 2 && (words[1] == "--help" || words[1] == "--version")) {
        out.write(words[1] == "--help" ? "--help as the only word: vx shows the usage text and the option list, as -H\n"
                                       : "--version as the only word: vx shows its name and version\n");
    } else {
        ExplainedRuns runs(system, process, environment);
        run_all(runs, process, words);
    }
    out.flush();
}

}  // namespace

int run_program(platform::System& system, const Words& words, const std::vector<std::string>& environment) {
    platform::SystemScope scope(system);
    if (show_long_help(words)) return 0;
    ProcessContext process;
    read_environment(environment, system.processor_count(), process);
    if (words.size() >= 2 && words[1] == "--explain") {
        Words line = words;
        line.erase(line.begin() + 1);
        explain_command_line(system, process, line, environment);
        return 0;
    }
    RunContext context(system, process, environment);
    ExecutedRuns runs(context);
    return run_all(runs, process, words);
}

}  // namespace vx
