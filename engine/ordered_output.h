// The output of a run whose inputs are worked on by several threads, kept
// in the order of the inputs: each input's job writes to streams of its
// own, which keep chunks of (stream, bytes) and flushes in order while an
// input before it is not yet written out, and write straight through to
// the run's streams once the job is at the head of the order. So each of
// the run's streams receives what a run of one input after another writes,
// call for call, also where two of them are one file.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/output_stage.h"
#include "platform/stream.h"

namespace vx {

class InputOrder;

// One input's output. Its streams are written by one thread at a time:
// the run's thread while it takes the input, then the worker that does
// the rest of its work.
class JobOutput final : public OutputOrder {
public:
    // The most bytes a job keeps while it waits for its turn; a job that
    // has more to write waits until it is at the head.
    static constexpr std::size_t kHeld = 64 * 1024;

    // The job of the index the order issued (InputOrder::next_index), not
    // yet in the order (InputOrder::add).
    JobOutput(InputOrder& order, std::size_t index);
    ~JobOutput();

    // Made again for the job of another index, once this one is written out
    // or given up: nothing kept, its streams as new.
    void reuse(std::size_t index);
    JobOutput(const JobOutput&) = delete;
    JobOutput& operator=(const JobOutput&) = delete;

    // The job's streams, standing for the run's, and this as the order.
    const OutputSink& sink() const { return sink_; }

    std::size_t index() const { return index_; }

    // The job's place in the run is given up (an input before it ended
    // the run): what it writes from now on fails, and it waits for nothing.
    bool abandoned() const;

    // Whether anything of the job went to a stream whose failure ends the
    // run (the run's output, or standard error under -V), so that only
    // writing it out shows whether the run goes on after the job.
    bool wrote_to_ending_stream() const { return wrote_to_ending_; }

    // The separating line of name-report modes 5 and 6: at the head, from
    // what the inputs before left; otherwise kept, and decided when the
    // job's chunks are written out.
    void separate_from_last_shown(platform::Stream& names) override;

private:
    friend class InputOrder;

    // A file that stands for one of the run's streams in a job's stream:
    // what is written to it goes to the job, which keeps it or writes it
    // straight through; what it is (a terminal, a regular file) is the run's
    // stream's.
    class StandIn final : public platform::File {
    public:
        StandIn(JobOutput& job, std::uint8_t stream, platform::File& stands_for)
            : job_(job), stream_(stream), stands_for_(stands_for) {}

        long read(char*, std::size_t) override;
        long write(const char* p, std::size_t n) override { return job_.write(stream_, p, n); }
        void flush_requested() override { job_.flush(stream_); }
        std::optional<platform::FileStatus> status() override { return stands_for_.status(); }
        bool is_terminal() override { return stands_for_.is_terminal(); }
        int sync() override { return 0; }
        int lock_exclusive() override;
        int try_lock_exclusive() override;
        int set_mode(unsigned) override;
        int set_owner(std::uint32_t, std::uint32_t) override;
        int seek_to_start() override;
        int truncate(std::uint64_t) override;

    private:
        JobOutput& job_;
        std::uint8_t stream_;
        platform::File& stands_for_;
    };

    enum class ChunkKind : std::uint8_t { bytes, flush, separator };
    struct Chunk {
        std::uint8_t stream;  // which of the run's streams
        ChunkKind kind;
        std::size_t size;     // of bytes
    };

    // A stand-in stream writes: kept as a chunk, or straight through at
    // the head. The count written, or a negated error number.
    long write(std::uint8_t stream, const char* p, std::size_t n);
    void flush(std::uint8_t stream);
    void keep(std::uint8_t stream, ChunkKind kind, const char* p, std::size_t n);
    // Writes the chunks kept to the run's streams (by the thread that holds
    // the head), once.
    void write_out();

    void make_streams();
    // What the job's chunks take, counted in the order's kept bytes from
    // the end of its work until they are written out: nothing once they
    // are, or when there are none.
    std::size_t kept_size() const {
        return written_out_ || chunks_.empty() ? 0 : bytes_.capacity() + chunks_.capacity() * sizeof(Chunk);
    }

    InputOrder& order_;
    std::size_t index_;
    OutputSink sink_;
    std::optional<StandIn> stand_ins_[3];
    std::optional<platform::Stream> streams_[3];
    std::vector<Chunk> chunks_;
    std::string bytes_;
    bool wrote_to_ending_ = false;
    // Set by the order, under its lock, when the job is at the head.
    std::atomic<bool> at_head_{false};
    bool written_out_ = false;  // the kept chunks went to the run's streams
    std::size_t counted_ = 0;   // what the job counts in the order's kept bytes
    // Where the job's turn stands: at work (not yet at the head), at the
    // head, or over before it came to the head. The thread that moves the
    // head and the job's own thread that finishes it each change it from
    // at work once, so that exactly one of the two writes the job out; a
    // job that finishes before its turn takes no lock.
    enum State : std::uint8_t { at_work, head, over };
    std::atomic<std::uint8_t> state_{at_work};
    // What the work leaves the next input (whether its input was shown;
    // none: it began none), written before the job is over.
    std::optional<bool> shown_after_;
};

// The order of a run's jobs: which one is at the head and writes straight
// through, what the inputs written out left the next one, and whether the
// run stops after one of them.
class InputOrder {
public:
    // The run's sink, whose streams the jobs stand in for; shown: whether
    // the last input before the first job was shown; affixes_to_error: -V,
    // whose every line writes to standard error, so that its failure ends
    // the run too.
    InputOrder(const OutputSink& run_sink, bool shown, bool affixes_to_error);

    // The index of the next job, for the run's thread that makes it.
    std::size_t next_index() { return issued_++; }
    // The jobs made with them go into the order, in it, by the run's
    // thread: the first is at the head at once when every job before it is
    // written out. Until then a job keeps what it writes.
    void add(const std::vector<JobOutput*>& jobs);

    // The job's work is over; shown_after as for JobOutput. Once it is at
    // the head, its chunks are written out, and so are those of the jobs
    // after it whose work is over; the first one still at work is then at
    // the head. A job that is over before its turn takes no lock. A run's stream that failed meanwhile stops the run after
    // the job it failed in: the jobs after it are abandoned.
    void finish(JobOutput& job, std::optional<bool> shown_after);

    // Waits until the job is at the head with its chunks written out; false
    // when it was abandoned instead.
    bool wait_for_head(JobOutput& job);

    // Where the jobs stand: how many were made, how many of them finished
    // their work, how many from the first are written out, and whether the
    // run stops after one of them (the ones after it are never written out).
    struct Progress {
        std::size_t made = 0;
        std::size_t finished = 0;
        std::size_t written_out = 0;
        bool stopped = false;
        std::size_t stop_after = SIZE_MAX;  // when stopped: the last job that is written out
        friend bool operator==(const Progress&, const Progress&) = default;

        // Whether every job made is over and out: written out, or
        // abandoned after the run stopped.
        bool all_out() const { return finished == made && (written_out == made || out_to_stop()); }
        // Whether the run stopped and every job up to the one it stopped
        // after is written out.
        bool out_to_stop() const { return stopped && written_out > stop_after; }
    };
    Progress progress() const;
    // How many jobs are written out and whether the run stopped, without
    // the lock (what the run's thread asks between the jobs it takes).
    std::size_t written_out_now() const { return written_out_now_.load(std::memory_order_acquire); }
    bool stopped_now() const { return stop_after_.load(std::memory_order_acquire) != SIZE_MAX; }
    // What the jobs whose work is over keep until they are written out.
    std::size_t kept_now() const { return kept_.load(std::memory_order_relaxed); }
    // Waits until count jobs are written out, or the run stopped and every
    // job up to the one it stopped after is; the progress then.
    Progress wait_until_written_out(std::size_t count);
    // Waits until every job made is over and out (all_out).
    Progress wait_until_all_out();

    // The run ends after the job (its work ended the run): the jobs after
    // it are abandoned.
    void end_after(std::size_t index);

    // Whether the last input written out was shown.
    bool shown() const;

    // The job can no longer end the run: what waits for every job before
    // it (a copy back) may go on as far as it is concerned.
    void settle(JobOutput& job);
    // Waits until every job before this one has settled; false when the
    // job was abandoned instead, or an ending signal came before its turn.
    bool wait_for_turn(JobOutput& job);
    // An ending signal came: a job whose turn has not come gives it up, and
    // so does every job after the first that gave it up, so that the jobs
    // that take their turns are the first ones.
    void break_now();

    // Whether a stream whose failure ends the run has failed; asked by the
    // thread that holds the head.
    bool ending_stream_failed() const;

private:
    friend class JobOutput;

    // The head's chunks are out: the head moves on over the jobs whose work
    // is over, writing each out (the lock let go meanwhile), to the first
    // still at work. Called by the thread that holds the head, with the lock.
    void move_head_from(JobOutput* job, std::unique_lock<std::mutex>& lock);
    void abandon_after(std::size_t index);
    void wake_turn_waiters();  // under the lock
    Progress progress_now() const;  // under the lock
    void tell_run();                // under the lock: the run's thread is woken when what it waits for came

    OutputSink run_sink_;
    platform::Stream* streams_[3] = {};  // the run's distinct streams: output, error, reports (when not the output)
    bool ending_[3] = {};                // whose failure ends the run
    std::uint8_t stream_count_ = 0;
    std::uint8_t output_, error_, reports_;  // the index of each of the sink's streams
    bool affixes_to_error_;

    mutable std::mutex mutex_;
    std::condition_variable jobs_changed_;  // for jobs that wait for the head
    // The jobs that wait for their turn, by index, each woken alone when
    // its turn comes (all of them when the run breaks or gives jobs up).
    std::multimap<std::size_t, std::condition_variable*> turn_waiters_;
    std::condition_variable run_changed_;   // for the run's thread, waiting for jobs written out
    std::size_t run_wants_ = SIZE_MAX;      // how many written out the run's thread waits for
    std::deque<JobOutput*> waiting_;  // the jobs not yet written out, in order; the front is at the head
    std::size_t issued_ = 0;  // by the run's thread alone
    std::size_t made_ = 0;
    std::atomic<std::size_t> finished_{0};  // counted also by a job that finishes without the lock
    std::size_t written_out_ = 0;
    std::size_t settled_ = 0;                  // the jobs from the first that settled
    std::set<std::size_t> settled_ahead_;       // those that settled after a job before them that has not
    bool breaking_ = false;                     // an ending signal came
    std::size_t turns_end_ = SIZE_MAX;          // after it, the first job that gave up its turn
    bool shown_;
    std::atomic<std::size_t> stop_after_{SIZE_MAX};  // the jobs after this one are abandoned
    std::atomic<std::size_t> written_out_now_{0};     // written_out_, for reading without the lock
    std::atomic<std::size_t> kept_{0};                // kept_now
};

}  // namespace vx
