// The spreading of a run's inputs: the jobs in the order of the inputs,
// the workers and their stages, the serial turns, the merge of what each
// input leaves, the turns of filewise output, and the signal taker.
#include "engine/spread.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <vector>

#include "base/process_state.h"
#include "console/break.h"
#include "engine/ordered_output.h"
#include "engine/output_stage.h"
#include "engine/pipeline.h"
#include "engine/read_plan.h"
#include "engine/run.h"
#include "engine/settings.h"
#include "files/spare_temporaries.h"
#include "platform/process.h"
#include "platform/signals.h"

namespace vx {

namespace {

class Spread;

// The most inputs a run holds in flight: sixteen for each worker, at most
// this many, within the slots of the pending temporary files.
constexpr std::size_t kMaxInFlight = 512;
// Jobs are handed to the workers this many at a time, under one lock, and
// a worker takes at most so many at once.
constexpr std::size_t kQueuedTogether = 16;
constexpr std::size_t kTakenTogether = 8;
// How often a worker without a job looks again, giving up its turn in
// between, before it sleeps.
constexpr int kSpinsBeforeSleep = 4096;
static_assert(kMaxInFlight < kTempFileSlots);
// Up to so many workers, a run without filewise output has its workers take
// the inputs themselves, the run's thread one of them: a thread that only
// fed the others would take a processor of so few for a small share of the
// work, and wake a worker for each hand-over. With more, the run's thread
// feeds them: the walk stays on one processor, and the workers do not
// crowd over which of them takes next.
constexpr std::size_t kMostSelfFed = 2;
// Descriptors kept for what is open besides the jobs: the streams, the -^
// file, the walk's directories.
constexpr std::size_t kKeptDescriptors = 128;

// The most jobs in flight: sixteen for each worker, at most kMaxInFlight,
// and no more than the descriptors the process may hold allow. A job of
// filewise output holds up to four from its start on the run's thread to
// its end (its input, its temporary file, its directory and the input
// opened again for the copy back); any other job one, while it runs.
std::size_t in_flight_bound(std::size_t workers, bool filewise, std::size_t open_limit, std::size_t per_worker = 16) {
    const std::size_t spare = open_limit > kKeptDescriptors ? open_limit - kKeptDescriptors : 0;
    const std::size_t room = std::max<std::size_t>(spare / (filewise ? 4 : 1), 1);
    return std::min({per_worker * workers, kMaxInFlight, room});
}

// While the jobs whose work is over keep no more than this for each worker
// until they are written out, a run without filewise output takes up to
// forty-eight jobs for each worker: the workers then go on past a job at
// the head whose worker the machine keeps waiting, at the cost of next to
// nothing held. Jobs with output to keep stay within the sixteen.
constexpr std::size_t kKeptForEachWorker = 4 * 1024;
constexpr std::size_t kWideForEachWorker = 48;

// The stages of one worker, made on its thread and kept from job to job:
// the output stage, the pipeline and the read loop with their prepared
// forms and work buffers, the reader, and what crosses inputs, which each
// job starts afresh and leaves as its outcome.
struct WorkerStages {
    explicit WorkerStages(const RunSettings& s)
        : across(s),
          output(s, across.exit_code, across.counts, across.output, OutputSink{}),
          pipeline(s, across.exit_code, output, across.pipeline, nullptr),
          read_loop(s, pipeline, output, across.left_side, across.right_side) {}

    // A job begins: nothing crosses into it but its header number. (What
    // the pipeline carries is never used by a run whose inputs are apart.)
    void start_job(const RunSettings& s, std::int16_t number) {
        across.exit_code = ExitCode(s.selector);
        across.counts = RunCounts{};
        across.output = OutputCarry{};
        across.output.input_number = number;
        across.io_failure = false;
        across.filewise_failed = false;
        across.line_overflow = false;
    }

    AcrossInputs across;
    OutputStage output;
    Pipeline pipeline;
    ReadLoop read_loop;
    std::unique_ptr<LineReader> reader;
};

// The moments the ending signals wait for: the making and naming of a
// temporary file and a copy back. Once a signal came, no new moment
// begins, and the process ends when those under way are over.
class BreakWindow {
public:
    void enter() {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return !ending_; });
        ++active_;
    }
    void leave() {
        const std::lock_guard<std::mutex> lock(mutex_);
        --active_;
        changed_.notify_all();
    }
    // Ends the process as the break handler does, once no moment is under way.
    [[noreturn]] void end_process(int sig) {
        std::unique_lock<std::mutex> lock(mutex_);
        ending_ = true;
        changed_.wait(lock, [&] { return active_ == 0; });
        on_ctrl_break(sig);
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int active_ = 0;
    bool ending_ = false;
};

// The places of the workers at work under filewise output: as many as
// workers are asked for. A thread takes a place before it takes an input
// and gives it up when what is left of the input waits for the disk and
// for its turn to copy back, so that more threads than places wait for the
// disk at once while no more than the places do the rest. Places are taken
// in the order of the inputs (a place first, then the next input), so an
// input that waits with a place for one before it waits for one that was
// begun: no circle.
class WorkPlaces {
public:
    explicit WorkPlaces(std::size_t places) : free_(places) {}
    // false when the threads are to end.
    bool take() {
        std::unique_lock<std::mutex> lock(mutex_);
        freed_.wait(lock, [&] { return free_ > 0 || closing_; });
        if (free_ == 0) return false;
        --free_;
        return true;
    }
    void give() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            ++free_;
        }
        freed_.notify_one();
    }
    void close() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            closing_ = true;
        }
        freed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable freed_;
    std::size_t free_;
    bool closing_ = false;
};

// The threads of a run with filewise output: enough that this many inputs
// wait for the disk at once, which the disk rewards far beyond the
// processors (their syncs overlap); its jobs in flight are bounded as for
// an eighth as many workers, at the least, so that the threads find jobs
// to take.
constexpr std::size_t kDiskWaiters = 32;

struct SpreadJob;

// The run's filewise output, with another console, sink and order, and
// the temporary files the job keeps and where it makes them.
FilewiseRun filewise_run_with(const FilewiseRun& r, FilewiseConsole& console, const OutputSink& sink,
                              FilewiseOrder* order, SpareTemporaries* spares,
                              TemporaryDirectories* directories = nullptr, std::size_t number = 0) {
    return {r.system,     console,      r.settings, r.inputs, r.temp_dir,   r.renames_to_standard_output,
            sink.error,   sink.reports, order,      spares,   directories, number};
}

// The console of one job's filewise output: a question is asked only when
// the job is at the head of the order, and makes the rest of the run
// serial; the break signals are held by the window.
class JobConsole final : public FilewiseConsole {
public:
    JobConsole(Spread& spread, SpreadJob* job) : spread_(spread), job_(job) {}
    int ask_yes_no(bool newline) override;
    void hold_break_signals() override;
    void release_break_signals() override;

private:
    Spread& spread_;
    SpreadJob* job_;  // none: a job in its serial turn, at the head already
};

// The turns one job's filewise output keeps.
class JobTurn final : public FilewiseOrder {
public:
    JobTurn(Spread& spread, SpreadJob& job) : spread_(spread), job_(job) {}
    void wait_alone() override;
    bool wait_for_copy_back() override;
    void waits_for_disk() override;

private:
    Spread& spread_;
    SpreadJob& job_;
};

// One input's job with all it needs on either thread.
// Kept for another input once written out, so that a run over many small
// inputs makes few.
struct SpreadJob {
    // number: of the jobs of the run, in the order they are made.
    SpreadJob(Spread& spread, const SpreadSetup& setup, InputOrder& order, std::size_t number);

    // Made again for the next input.
    void reuse(std::size_t index);

    JobOutput output;
    JobConsole console;
    JobTurn turn;
    JobContext context;  // the part on the run's thread: the run's stages, this job's sink
    std::optional<InputJob> job;  // none while the job waits to be used again
    std::int16_t number_before = 0;  // the header number before its input
    bool begun = true;
    bool serial = false;  // done on the run's thread with the run's stages: nothing to merge
    InputOutcome outcome;
    std::optional<platform::FatalExit> fatal;
    // Under filewise output, what the input and its output are, so that an
    // input that is another's file waits for it.
    std::optional<platform::FileIdentity> input_id, output_id;
    Text output_name;
    // The job took the break window when it settled for its copy back: the
    // copy back's hold of the signals is that one.
    bool holds_window = false;
    // The thread at work on it holds a place among the workers.
    bool holds_place = false;
};

class Spread {
public:
    explicit Spread(const SpreadSetup& setup);
    ~Spread();
    Spread(const Spread&) = delete;
    Spread& operator=(const Spread&) = delete;

    SpreadEnd run();

    // For the consoles and turns of the jobs.
    const SpreadSetup& setup() const { return setup_; }
    InputOrder& order() { return order_; }
    BreakWindow& window() { return window_; }
    SpareTemporaries& spares() { return spares_; }
    TemporaryDirectories& temp_directories() { return temp_directories_; }
    bool on_run_thread() const { return std::this_thread::get_id() == run_thread_; }
    void make_serial_from_here() { serial_from_here_.store(true, std::memory_order_relaxed); }
    void give_place(SpreadJob& job);
    void drain_before(std::size_t index);
    // The job can no longer end the run (under filewise output, once its
    // output to a stream whose failure ends the run is written out).
    bool settle(SpreadJob& job);
    // The first part of that: the output to a stream whose failure ends
    // the run is written out; false when the job was given up instead.
    bool settle_streams(SpreadJob& job);

private:
    bool take_next();
    bool in_flight_full() const;
    void wait_for_room();
    bool take_some();
    void take_now(std::unique_lock<std::mutex>& lock);
    void take_serial_turn(SpreadJob& job, bool begun_already);
    bool collides(const SpreadJob& job) const;
    void note_files(SpreadJob& job);
    bool begin_touches_files(const SpreadJob& job) const;
    void retire();
    void finish_all();
    void work(bool run_thread);
    void run_job(WorkerStages& stages, SpreadJob& job);
    bool next_queued(std::vector<SpreadJob*>& batch, bool run_thread);
    void queue_job(SpreadJob& job);
    void hand_over(bool wake_all);
    void add_to_order();
    void wake_workers();
    void stop_workers();
    // The threads that run jobs: the workers, and the run's thread where
    // the workers take the inputs themselves.
    std::size_t threads() const { return threads_; }

    const SpreadSetup setup_;
    const RunSettings& settings_;
    const std::size_t bound_;  // the most jobs in flight
    // The most while the jobs over keep at most kept_bound_ (under filewise
    // output, bound_).
    const std::size_t wide_bound_;
    const std::size_t kept_bound_;
    const std::thread::id run_thread_ = std::this_thread::get_id();
    InputOrder order_;
    BreakWindow window_;
    // The directories the temporary files of inputs rewritten in place are
    // made in, each job's in one of them; and the temporary files of the
    // inputs done, for the next ones (removed first, at the end).
    TemporaryDirectories temp_directories_;
    SpareTemporaries spares_;
    JobConsole serial_console_{*this, nullptr};
    std::optional<FilewiseRun> serial_filewise_;  // filewise output of a job in its serial turn
    std::deque<std::unique_ptr<SpreadJob>> jobs_;  // not yet retired, in order
    std::vector<std::unique_ptr<SpreadJob>> spare_jobs_;  // retired, to be used again
    std::size_t jobs_made_ = 0;
    std::int16_t next_number_;                     // the header number before the next job's input
    std::atomic<bool> serial_from_here_{false};
    bool irregular_ = false;  // the job being taken opens a FIFO or device: its serial turn
    std::optional<platform::FatalExit> fatal_;

    std::mutex queue_mutex_;
    std::condition_variable queue_changed_;
    std::deque<SpreadJob*> queue_;
    std::size_t sleeping_ = 0;         // workers waiting for a job
    std::atomic<std::size_t> queued_{0};  // queue_.size(), looked at by a worker before it sleeps
    std::atomic<bool> closing_now_{false};
    // With few workers and no filewise output the workers take the inputs
    // themselves, one worker at a time, the run's thread one of them
    // (kMostSelfFed). taking_: a worker takes inputs now; inputs_over_: no
    // input is left to take (both under queue_mutex_, with copies to spin
    // on).
    const bool self_fed_;
    bool taking_ = false;
    bool inputs_over_ = false;
    std::atomic<bool> taking_now_{false};
    std::atomic<bool> inputs_over_now_{false};
    std::size_t threads_ = 0;  // what threads() gives, set before the workers start
    std::vector<SpreadJob*> pending_;  // taken, not yet handed over (by the thread that takes)
    std::vector<JobOutput*> unadded_;  // made, not yet in the order (by the thread that takes)
    bool closing_ = false;
    std::optional<WorkPlaces> places_;  // under filewise output

    // Made before the workers and the listings ahead, so that their threads
    // are born with the signals held.
    std::optional<platform::EndingSignalTaker> taker_;
    std::optional<ListingAhead> ahead_;  // under -+0
    std::vector<std::thread> workers_;
};

SpreadJob::SpreadJob(Spread& spread, const SpreadSetup& setup, InputOrder& order, std::size_t number)
    : output(order, order.next_index()),
      console(spread, this),
      turn(spread, *this),
      context{setup.run.context,  setup.run.settings, setup.run.words,  setup.run.output,      setup.run.pipeline,
              setup.run.read_loop, output.sink(),     setup.run.across, setup.run.file_reader, {}} {
    if (setup.run.filewise) {
        context.filewise.emplace(
            filewise_run_with(*setup.run.filewise, console, output.sink(), &turn, &spread.spares(),
                              &spread.temp_directories(), number));
    }
    job.emplace(context);
}

void SpreadJob::reuse(std::size_t index) {
    output.reuse(index);
    // The streams are new: the contexts point to them again.
    context.sink = output.sink();
    if (context.filewise) {
        context.filewise->messages = output.sink().error;
        context.filewise->renames = output.sink().reports;
    }
    job.emplace(context);
    number_before = 0;
    begun = true;
    serial = false;
    outcome = InputOutcome{};
    fatal.reset();
    input_id.reset();
    output_id.reset();
    output_name.clear();
}

int JobConsole::ask_yes_no(bool newline) {
    spread_.make_serial_from_here();
    if (job_) {
        if (spread_.on_run_thread()) spread_.drain_before(job_->output.index());
        if (!spread_.order().wait_for_head(job_->output)) return 0;
    }
    return spread_.setup().console.ask_yes_no(newline);
}

void JobConsole::hold_break_signals() {
    if (job_ && job_->holds_window) return;
    spread_.window().enter();
}

void JobConsole::release_break_signals() {
    if (job_) job_->holds_window = false;
    spread_.window().leave();
}

void JobTurn::wait_alone() { spread_.drain_before(job_.output.index()); }

void JobTurn::waits_for_disk() { spread_.give_place(job_); }

// The job settles inside the break window, so that an ending signal finds
// every settled job either copying back or giving up, never between: the
// copy backs that happen are those of the first inputs, as in a serial run
// ended at the same input.
bool JobTurn::wait_for_copy_back() {
    if (!spread_.settle_streams(job_)) return false;
    spread_.window().enter();
    job_.holds_window = true;
    spread_.order().settle(job_.output);
    if (spread_.order().wait_for_turn(job_.output)) return true;
    job_.holds_window = false;
    spread_.window().leave();
    return false;
}

Spread::Spread(const SpreadSetup& setup)
    : setup_(setup),
      settings_(setup.run.settings),
      bound_(in_flight_bound(setup.run.settings.filewise ? std::max(setup.workers, kDiskWaiters / 8) : setup.workers,
                             setup.run.settings.filewise.has_value(), setup.run.context.system.open_file_limit())),
      wide_bound_(setup.run.settings.filewise
                      ? bound_
                      : std::max(bound_, in_flight_bound(setup.workers, false,
                                                         setup.run.context.system.open_file_limit(),
                                                         kWideForEachWorker))),
      kept_bound_(kKeptForEachWorker * std::max<std::size_t>(setup.workers, 1)),
      order_(setup.run.sink, setup.run.across.output.shown, setup.run.settings.output.affixes_to_error),
      temp_directories_(setup.run.context.system, setup.run.filewise ? setup.run.filewise->temp_dir : ""),
      spares_(setup.run.context.system),
      next_number_(setup.run.across.output.input_number),
      self_fed_(!setup.run.settings.filewise && setup.workers <= kMostSelfFed) {
    if (setup.run.filewise) {
        serial_filewise_.emplace(
            filewise_run_with(*setup.run.filewise, serial_console_, setup.run.sink, nullptr, nullptr));
    }
    InputCursor& cursor = setup.cursor;
    if (!settings_.filewise) cursor.leave_opening_to_inputs(true);
    cursor.before_irregular_open([this] {
        irregular_ = true;
        drain_before(jobs_.back()->output.index());
    });
    taker_.emplace([this](int sig) {
        order_.break_now();
        window_.end_process(sig);
    });
    if (settings_.descend) {
        ahead_.emplace(setup.run.context.system, settings_.include_masks, settings_.exclude_masks);
        cursor.list_ahead(&*ahead_);
    }
    // No more workers than jobs in flight; a run that takes its inputs on
    // the workers has the run's thread as one of them; under filewise
    // output, threads beside them to wait for the disk. threads_ counts
    // those that take jobs from the queue: one for each place.
    std::size_t workers = std::min(setup.workers, bound_);
    threads_ = workers;
    if (settings_.filewise) {
        places_.emplace(workers);
        workers = std::min(std::max(workers, kDiskWaiters), bound_);
    }
    if (self_fed_) --workers;
    workers_.reserve(workers);
    for (std::size_t i = 0; i < workers; ++i) workers_.emplace_back([this] { work(false); });
}

Spread::~Spread() {
    // On an early way out (a fatal exit taken here) the jobs still at work
    // are given up, so that every worker comes back.
    if (!workers_.empty()) {
        order_.end_after(order_.progress().written_out);
        stop_workers();
    }
    InputCursor& cursor = setup_.cursor;
    cursor.list_ahead(nullptr);
    ahead_.reset();
    taker_.reset();
    cursor.leave_opening_to_inputs(false);
    cursor.before_irregular_open(nullptr);
    cursor.set_sink(setup_.run.sink);
    setup_.run.output.set_sink(setup_.run.sink);
}

SpreadEnd Spread::run() {
    if (self_fed_) {
        work(true);
    } else {
        // A fatal exit taken here waits until the jobs before are out.
        const platform::FatalExitsThrown thrown;
        try {
            for (;;) {
                retire();
                if (fatal_ || order_.stopped_now() || serial_from_here_.load(std::memory_order_relaxed)) break;
                if (in_flight_full()) wait_for_room();
                if (fatal_ || order_.stopped_now() || !take_next()) break;
            }
        } catch (const platform::FatalExit& e) {
            fatal_ = e;
        } catch (const std::bad_alloc&) {
            fatal_ = platform::FatalExit{"\nLack of memory.", 1};
        }
    }
    finish_all();
    return serial_from_here_.load(std::memory_order_relaxed) ? SpreadEnd::serial_from_here
                                                              : SpreadEnd::inputs_over;
}

// As many jobs are in flight as may be: the wide bound, or the narrow one
// while the jobs whose work is over keep more than a little.
bool Spread::in_flight_full() const {
    return jobs_.size() >= wide_bound_ || (jobs_.size() >= bound_ && order_.kept_now() > kept_bound_);
}

// Waits for room for a quarter of the jobs in flight at once, and retires
// the jobs written out meanwhile.
void Spread::wait_for_room() {
    wake_workers();
    order_.wait_until_written_out(jobs_.front()->output.index() + std::max<std::size_t>(jobs_.size() / 4, 1));
    retire();
}

// The next input, taken in order and handed to the workers; false when no
// input is left or the run goes on serially.
bool Spread::take_next() {
    if (spare_jobs_.empty()) {
        jobs_.push_back(std::make_unique<SpreadJob>(*this, setup_, order_, jobs_made_++));
    } else {
        jobs_.push_back(std::move(spare_jobs_.back()));
        spare_jobs_.pop_back();
        jobs_.back()->reuse(order_.next_index());
    }
    SpreadJob& j = *jobs_.back();
    unadded_.push_back(&j.output);
    InputCursor& cursor = setup_.cursor;
    // The cursor's reports and refusals go out with the input they precede.
    cursor.set_sink(j.output.sink());
    setup_.run.output.set_sink(j.output.sink());
    irregular_ = false;
    const bool found = j.job->take_next(cursor);
    cursor.set_sink(setup_.run.sink);
    setup_.run.output.set_sink(setup_.run.sink);
    if (!found) {
        j.serial = true;
        add_to_order();
        order_.settle(j.output);
        order_.finish(j.output, std::nullopt);
        return false;
    }
    if (j.job->input().standard_input() || irregular_) {
        take_serial_turn(j, false);
        return !serial_from_here_.load(std::memory_order_relaxed);
    }
    if (settings_.filewise && !j.output.abandoned()) {
        note_files(j);
        if (collides(j)) drain_before(j.output.index());
        // What the run does to its files for this input waits until no
        // input before it can end the run any more.
        if (begin_touches_files(j)) wake_workers();
        if (j.output.abandoned() || (begin_touches_files(j) && !order_.wait_for_turn(j.output))) {
            j.begun = false;
        } else {
            j.begun = j.job->begin();
        }
        if (serial_from_here_.load(std::memory_order_relaxed)) {
            take_serial_turn(j, true);
            return false;
        }
    }
    j.number_before = next_number_;
    if (j.begun) ++next_number_;
    queue_job(j);
    return true;
}

// A job for the workers. A worker is woken only when the queue grows longer
// than the workers awake take on: a worker that ends a job takes the next
// one without sleeping, so that a run of small inputs wakes few.
void Spread::queue_job(SpreadJob& j) {
    pending_.push_back(&j);
    if (!self_fed_ && pending_.size() >= kQueuedTogether) hand_over(false);
}

// The jobs taken since the last hand-over go to the queue under one lock.
// One worker is woken at most: when none is awake, or when more than a
// hand-over's worth of jobs waits for each worker awake; a woken worker
// that leaves jobs in the queue wakes the next. A wake costs the run's
// thread as much as taking a dozen inputs, and the run's thread is the one
// that feeds them all: while workers are awake, they take what comes.
void Spread::hand_over(bool wake_all) {
    add_to_order();
    bool wake = false;
    {
        const std::lock_guard<std::mutex> lock(queue_mutex_);
        queue_.insert(queue_.end(), pending_.begin(), pending_.end());
        queued_.store(queue_.size(), std::memory_order_relaxed);
        const std::size_t awake = threads() - std::min(sleeping_, threads());
        wake = sleeping_ > 0 && !queue_.empty() &&
               (wake_all || awake == 0 || queue_.size() > kQueuedTogether * awake);
    }
    pending_.clear();
    if (wake) queue_changed_.notify_one();
}

// Before the run's thread waits: every job taken is queued, with a worker
// awake for it.
void Spread::wake_workers() { hand_over(true); }

// The jobs made since the last time go into the order, under one lock.
void Spread::add_to_order() {
    order_.add(unadded_);
    unadded_.clear();
}

// An input that must not be read ahead (standard input, a FIFO or device,
// one after a question) is done here in its turn, with the run's stages:
// every input before it is written out and merged first.
void Spread::take_serial_turn(SpreadJob& j, bool begun_already) {
    drain_before(j.output.index());
    j.serial = true;
    if (order_.wait_for_head(j.output)) {
        JobContext stages{setup_.run.context, settings_,          setup_.run.words,
                          setup_.run.output,  setup_.run.pipeline, setup_.run.read_loop,
                          setup_.run.sink,    setup_.run.across,   setup_.run.file_reader,
                          serial_filewise_};
        if (begun_already) j.job->rest(stages, j.begun, setup_.cursor.own_outputs());
        else j.job->run(stages);
        if (j.job->filewise_failed()) setup_.run.across.filewise_failed = true;
        next_number_ = setup_.run.across.output.input_number;
    }
    order_.settle(j.output);
    order_.finish(j.output, setup_.run.across.output.shown);
}

void Spread::note_files(SpreadJob& j) {
    const NextInput& in = j.job->input();
    if (in.file) {
        j.input_id = in.file->identity();
    }
    const Text& name = j.job->filewise_state().output_name;
    j.output_name = name;
    if (const std::optional<platform::FileStatus> st = setup_.run.context.system.status(name)) {
        j.output_id = st->identity;
    }
}

// Whether the job's input or output is a file that a job before it, not
// yet merged, reads or writes: it then waits for them.
bool Spread::collides(const SpreadJob& j) const {
    auto same = [](const std::optional<platform::FileIdentity>& a, const std::optional<platform::FileIdentity>& b) {
        return a && b && *a == *b;
    };
    for (const std::unique_ptr<SpreadJob>& other : jobs_) {
        if (other.get() == &j) break;
        if (!other->output_name.empty() && other->output_name == j.output_name) return true;
        if (same(j.output_id, other->input_id) || same(j.output_id, other->output_id) ||
            same(j.input_id, other->output_id)) {
            return true;
        }
    }
    return false;
}

// Whether beginning the job's filewise output does something to a file a
// run ending before it would leave as it is: a rename, or an output other
// than the input itself made or emptied. (An input rewritten in place is
// only locked; its temporary file is the run's own.)
bool Spread::begin_touches_files(const SpreadJob& j) const {
    if (!j.job->input().file) return false;
    return settings_.filewise->mode == 0 || !j.job->filewise_state().in_place_by_name;
}

// Waits until every job made before the newest one (of this index) is
// written out, or, once the run stopped, is over; they are merged.
void Spread::drain_before(std::size_t index) {
    wake_workers();
    order_.wait_until_written_out(index);
    retire();
}

bool Spread::settle(SpreadJob& j) {
    // Only filewise output waits for jobs to settle.
    if (!settings_.filewise) return true;
    if (!settle_streams(j)) return false;
    order_.settle(j.output);
    return true;
}

bool Spread::settle_streams(SpreadJob& j) {
    if (j.output.wrote_to_ending_stream()) {
        if (!order_.wait_for_head(j.output)) return false;
        if (order_.ending_stream_failed()) order_.end_after(j.output.index());
    }
    return true;
}

// The jobs written out are merged in order and let go.
void Spread::retire() {
    const std::size_t written_out = order_.written_out_now();
    while (!jobs_.empty() && jobs_.front()->output.index() < written_out) {
        SpreadJob& j = *jobs_.front();
        if (!j.serial) {
            merge_outcome(setup_.run.across, j.outcome, settings_);
            setup_.run.output.input_done_elsewhere(j.outcome.had_own_output);
        }
        if (j.fatal && !fatal_) fatal_ = j.fatal;
        // Its input, files and lock go now; the job waits to be used again.
        j.job.reset();
        spare_jobs_.push_back(std::move(jobs_.front()));
        jobs_.pop_front();
    }
}

// Every job made finishes; those written out are merged, the others given
// up; the workers are joined. A fatal exit of a job ends the process now,
// after everything before it.
void Spread::finish_all() {
    wake_workers();
    order_.wait_until_all_out();
    retire();
    stop_workers();
    jobs_.clear();
    setup_.cursor.list_ahead(nullptr);
    ahead_.reset();
    spares_.remove_all();
    temp_directories_.remove_all();
    taker_.reset();
    if (fatal_) {
        const platform::FatalExit fatal = *fatal_;
        fatal_.reset();
        platform::exit_with_message(fatal.message, fatal.code);
    }
}

void Spread::stop_workers() {
    {
        const std::lock_guard<std::mutex> lock(queue_mutex_);
        closing_ = true;
        closing_now_.store(true, std::memory_order_relaxed);
    }
    queue_changed_.notify_all();
    if (places_) places_->close();
    for (std::thread& t : workers_) t.join();
    workers_.clear();
}

// The next jobs for a worker, in order, into batch; false when the workers
// are to end (for the run's thread: when no job is left to take). A worker
// takes a share of what waits, so that a run of small inputs takes one lock
// and one wake for several of them, and looks for more a short while
// before it sleeps: a job that comes meanwhile costs no wake. Where the
// workers take the inputs themselves, a worker that finds none waiting
// takes the next ones when no other worker is taking.
bool Spread::next_queued(std::vector<SpreadJob*>& batch, bool run_thread) {
    batch.clear();
    std::unique_lock<std::mutex> lock(queue_mutex_, std::defer_lock);
    for (int spins = 0; spins < kSpinsBeforeSleep && queued_.load(std::memory_order_relaxed) == 0; ++spins) {
        if (closing_now_.load(std::memory_order_relaxed)) break;
        if (self_fed_ && inputs_over_now_.load(std::memory_order_relaxed)) break;
        if (self_fed_ && !taking_now_.load(std::memory_order_relaxed) && lock.try_lock()) {
            if (queue_.empty() && !taking_ && !inputs_over_) take_now(lock);
            break;
        }
        if (spins % 64 == 63) std::this_thread::yield();
    }
    if (!lock.owns_lock()) lock.lock();
    for (;;) {
        if (!queue_.empty() || closing_) break;
        if (self_fed_ && !taking_ && !inputs_over_) {
            take_now(lock);
            continue;
        }
        if (run_thread && inputs_over_) break;
        ++sleeping_;
        queue_changed_.wait(lock);
        --sleeping_;
    }
    if (queue_.empty()) return false;
    const std::size_t awake = threads() - std::min(sleeping_, threads());
    // A job of filewise output waits for its turn to copy back until every
    // job before it has settled: a worker holding the jobs after it would
    // keep them from settling, and the copy backs would go one at a time.
    const std::size_t most = settings_.filewise ? 1 : kTakenTogether;
    std::size_t take = std::clamp<std::size_t>(queue_.size() / (awake > 0 ? awake : 1), 1, most);
    while (take-- > 0 && !queue_.empty()) {
        batch.push_back(queue_.front());
        queue_.pop_front();
    }
    queued_.store(queue_.size(), std::memory_order_relaxed);
    const bool wake_next = sleeping_ > 0 && (queue_.size() > kTakenTogether || (self_fed_ && !queue_.empty()));
    lock.unlock();
    if (wake_next) queue_changed_.notify_one();
    return true;
}

// This worker takes the next inputs, with the queue's lock, which it lets
// go meanwhile.
void Spread::take_now(std::unique_lock<std::mutex>& lock) {
    taking_ = true;
    taking_now_.store(true, std::memory_order_relaxed);
    lock.unlock();
    const bool more = take_some();
    lock.lock();
    taking_ = false;
    taking_now_.store(false, std::memory_order_relaxed);
    if (!more) {
        inputs_over_ = true;
        inputs_over_now_.store(true, std::memory_order_relaxed);
        // The run's thread, asleep, goes on to finish the run.
        if (sleeping_ > 0) queue_changed_.notify_all();
    }
}

// The next inputs, taken in order by the worker that takes them now, up to
// a hand-over's worth; false when no input is left or the run stops or
// goes on serially. Only one worker at a time takes, and so touches what
// the run's thread alone touches where it feeds the workers.
bool Spread::take_some() {
    try {
        for (std::size_t n = 0; n < kQueuedTogether; ++n) {
            retire();
            if (fatal_ || order_.stopped_now() || serial_from_here_.load(std::memory_order_relaxed)) break;
            if (in_flight_full()) {
                // The jobs taken go first.
                if (n > 0) {
                    hand_over(false);
                    return true;
                }
                wait_for_room();
                if (fatal_ || order_.stopped_now()) break;
            }
            if (!take_next() || serial_from_here_.load(std::memory_order_relaxed)) break;
            if (n + 1 == kQueuedTogether) {
                hand_over(false);
                return true;
            }
        }
    } catch (const platform::FatalExit& e) {
        fatal_ = e;
    } catch (const std::bad_alloc&) {
        fatal_ = platform::FatalExit{"\nLack of memory.", 1};
    }
    wake_workers();
    return false;
}

void Spread::work(bool run_thread) {
    std::optional<ThreadAllocations> counted;
    if (!run_thread) counted.emplace();
    const platform::FatalExitsThrown thrown;
    std::optional<WorkerStages> stages;
    try {
        stages.emplace(settings_);
    } catch (const std::bad_alloc&) {
    }
    std::vector<SpreadJob*> batch;
    for (;;) {
        if (places_ && !places_->take()) break;
        if (!next_queued(batch, run_thread)) {
            if (places_) places_->give();
            break;
        }
        batch.front()->holds_place = places_.has_value();
        for (SpreadJob* j : batch) {
            if (stages) {
                run_job(*stages, *j);
                continue;
            }
            give_place(*j);
            j->fatal = platform::FatalExit{"\nLack of memory.", 1};
            order_.end_after(j->output.index());
            order_.finish(j->output, std::nullopt);
        }
    }
}

// The thread at work on the job gives its place to the next input.
void Spread::give_place(SpreadJob& j) {
    if (!j.holds_place) return;
    j.holds_place = false;
    places_->give();
}

void Spread::run_job(WorkerStages& stages, SpreadJob& j) {
    stages.start_job(settings_, j.number_before);
    stages.output.set_sink(j.output.sink());
    JobContext context{setup_.run.context, settings_,           setup_.run.words, stages.output, stages.pipeline,
                       stages.read_loop,   j.output.sink(),    stages.across,    stages.reader, j.context.filewise};
    if (j.output.abandoned()) {
        j.job->give_up(context);
        give_place(j);
        order_.finish(j.output, std::nullopt);
        return;
    }
    try {
        j.job->rest(context, j.begun, setup_.cursor.own_outputs());
    } catch (const platform::FatalExit& e) {
        j.fatal = e;
    } catch (const std::bad_alloc&) {
        j.fatal = platform::FatalExit{"\nLack of memory.", 1};
    }
    j.outcome = outcome_of(stages.across, j.number_before, j.job->had_own_output(), j.job->filewise_failed());
    if (j.fatal) {
        // The run ends with this input: nothing after it is written out.
        order_.end_after(j.output.index());
    } else {
        settle(j);
    }
    std::optional<bool> shown;
    if (j.outcome.began) shown = stages.across.output.shown;
    // Before the job is over: the run's thread may use it again at once.
    give_place(j);
    order_.finish(j.output, shown);
}

}  // namespace

SpreadEnd spread_inputs(const SpreadSetup& setup) {
    Spread spread(setup);
    return spread.run();
}

SpreadChoice spread_choice(platform::System& system, const ProcessContext& process, const RunSettings& settings,
                           const List& inputs) {
    if (inputs.empty() ||
        (inputs.size() == 1 && !(settings.descend && platform::is_directory(system, inputs.front().text)))) {
        return SpreadChoice::one_input;
    }
    if (process.workers <= 1) return SpreadChoice::one_worker;
    if (!settings.read_plan.inputs_apart()) return SpreadChoice::tied;
    if (!settings.filewise || !settings.descend) return SpreadChoice::spreads;
    // Temporary files are made in TMPDIR or /tmp: a tree walked that holds
    // either could list them as inputs.
    std::vector<std::string> temp_dirs;
    for (std::string_view dir : {process.temp_directory(), std::string_view("/tmp")}) {
        if (dir.empty()) continue;
        std::string real = system.resolve_links(dir);
        if (real.empty() || real.back() != '/') real += '/';
        temp_dirs.push_back(std::move(real));
    }
    for (const ListNode& n : inputs) {
        if (n.text.empty() || !platform::is_directory(system, n.text)) continue;
        std::string root = system.resolve_links(n.text);
        if (root.empty() || root.back() != '/') root += '/';
        for (const std::string& t : temp_dirs) {
            if (t.starts_with(root)) return SpreadChoice::temp_in_tree;
        }
    }
    return SpreadChoice::spreads;
}

}  // namespace vx
