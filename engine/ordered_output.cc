// The ordered output of a run's jobs: the stand-in streams of each job, the
// chunks they keep, and the head of the order that moves from job to job.
#include "engine/ordered_output.h"

#include <cerrno>
#include <string_view>

namespace vx {

// A file that stands for one of the run's streams in a job's stream: what
// is written to it goes to the job, which keeps it or writes it straight
// through; what it is (a terminal, a regular file) is the run's stream's.
class JobOutput::StandIn final : public platform::File {
public:
    StandIn(JobOutput& job, std::uint8_t stream, platform::File& stands_for)
        : job_(job), stream_(stream), stands_for_(stands_for) {}

    long read(char*, std::size_t) override { return -EBADF; }
    long write(const char* p, std::size_t n) override { return job_.write(stream_, p, n); }
    void flush_requested() override { job_.flush(stream_); }
    std::optional<platform::FileStatus> status() override { return stands_for_.status(); }
    bool is_terminal() override { return stands_for_.is_terminal(); }
    int sync() override { return 0; }
    int lock_exclusive() override { return -EBADF; }
    int try_lock_exclusive() override { return -EBADF; }
    int set_mode(unsigned) override { return -EBADF; }
    int set_owner(std::uint32_t, std::uint32_t) override { return -EBADF; }
    int seek_to_start() override { return -ESPIPE; }
    int truncate(std::uint64_t) override { return -EINVAL; }

private:
    JobOutput& job_;
    std::uint8_t stream_;
    platform::File& stands_for_;
};

JobOutput::JobOutput(InputOrder& order, std::size_t index) : order_(order), index_(index) {
    for (std::uint8_t i = 0; i < order.stream_count_; ++i) {
        platform::Stream& run_stream = *order.streams_[i];
        stand_ins_[i] = std::make_unique<StandIn>(*this, i, run_stream.file());
        // Every write reaches the stand-in at once, so that the chunks keep
        // the order of the writes across the streams.
        streams_[i] = std::make_unique<platform::Stream>(*stand_ins_[i], run_stream.name(), true);
    }
    sink_.output = streams_[order.output_].get();
    sink_.error = streams_[order.error_].get();
    sink_.reports = streams_[order.reports_].get();
    sink_.order = this;
}

JobOutput::~JobOutput() {
    // The streams go before the stand-ins they write to.
    for (std::unique_ptr<platform::Stream>& s : streams_) s.reset();
}

bool JobOutput::abandoned() const { return index_ > order_.stop_after_.load(std::memory_order_acquire); }

long JobOutput::write(std::uint8_t stream, const char* p, std::size_t n) {
    if (at_head_.load(std::memory_order_acquire)) {
        if (!written_out_) write_out();
        platform::Stream& run_stream = *order_.streams_[stream];
        run_stream.write(p, n);
        return run_stream.failed() ? -run_stream.error() : static_cast<long>(n);
    }
    if (abandoned()) return -ECANCELED;
    if (bytes_.size() + n > kHeld) {
        if (!order_.wait_for_head(*this)) return -ECANCELED;
        return write(stream, p, n);
    }
    keep(stream, ChunkKind::bytes, p, n);
    return static_cast<long>(n);
}

void JobOutput::flush(std::uint8_t stream) {
    if (at_head_.load(std::memory_order_acquire)) {
        if (!written_out_) write_out();
        order_.streams_[stream]->flush();
    } else if (!abandoned()) {
        keep(stream, ChunkKind::flush, nullptr, 0);
    }
}

void JobOutput::keep(std::uint8_t stream, ChunkKind kind, const char* p, std::size_t n) {
    if (order_.ending_[stream]) wrote_to_ending_ = true;
    // Each write stays a chunk of its own: the run's buffered stream
    // drains where a write does not fit, so writes joined into one would
    // move where standard output falls between the messages when both
    // streams are one file.
    chunks_.push_back({stream, kind, n});
    bytes_.append(p, n);
}

void JobOutput::separate_from_last_shown(platform::Stream& names) {
    std::uint8_t stream = 0;
    while (stream + 1u < order_.stream_count_ && streams_[stream].get() != &names) ++stream;
    if (at_head_.load(std::memory_order_acquire)) {
        if (!written_out_) write_out();
        if (order_.shown_) names.put('\n');
    } else if (!abandoned()) {
        keep(stream, ChunkKind::separator, nullptr, 0);
    }
}

void JobOutput::write_out() {
    written_out_ = true;
    std::size_t at = 0;
    for (const Chunk& c : chunks_) {
        platform::Stream& run_stream = *order_.streams_[c.stream];
        switch (c.kind) {
            case ChunkKind::bytes: run_stream.write(std::string_view(bytes_).substr(at, c.size)); break;
            case ChunkKind::flush: run_stream.flush(); break;
            case ChunkKind::separator:
                if (order_.shown_) run_stream.put('\n');
                break;
        }
        at += c.size;
    }
    std::vector<Chunk>().swap(chunks_);
    std::string().swap(bytes_);
}

InputOrder::InputOrder(const OutputSink& run_sink, bool shown, bool affixes_to_error)
    : run_sink_(run_sink), affixes_to_error_(affixes_to_error), shown_(shown) {
    auto index_of = [this](platform::Stream* s) {
        for (std::uint8_t i = 0; i < stream_count_; ++i) {
            if (streams_[i] == s) return i;
        }
        streams_[stream_count_] = s;
        return stream_count_++;
    };
    output_ = index_of(run_sink.output);
    error_ = index_of(run_sink.error);
    reports_ = index_of(run_sink.reports);
    // The run stops when its output fails, or standard error where every
    // line writes to it.
    ending_[output_] = true;
    if (affixes_to_error_) ending_[error_] = true;
}

std::unique_ptr<JobOutput> InputOrder::add() {
    const std::lock_guard<std::mutex> lock(mutex_);
    auto job = std::make_unique<JobOutput>(*this, made_++);
    waiting_.push_back(job.get());
    if (waiting_.size() == 1 && !job->abandoned()) job->at_head_.store(true, std::memory_order_release);
    changed_.notify_all();
    return job;
}

void InputOrder::finish(JobOutput& job, std::optional<bool> shown_after) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        job.finished_ = true;
        job.shown_after_ = shown_after;
        ++finished_;
        changed_.notify_all();
        if (!job.at_head_.load(std::memory_order_relaxed)) return;
    }
    if (!job.written_out_) job.write_out();
    move_head_from(&job);
}

bool InputOrder::wait_for_head(JobOutput& job) {
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return job.at_head_.load(std::memory_order_relaxed) || job.abandoned(); });
        if (!job.at_head_.load(std::memory_order_relaxed)) return false;
    }
    if (!job.written_out_) job.write_out();
    return true;
}

void InputOrder::move_head_from(JobOutput* job) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        if (job->shown_after_) shown_ = *job->shown_after_;
        waiting_.pop_front();
        ++written_out_;
        if (ending_stream_failed()) abandon_after(job->index_);
        changed_.notify_all();
        if (waiting_.empty() || waiting_.front()->abandoned()) return;
        JobOutput* next = waiting_.front();
        if (!next->finished_) {
            next->at_head_.store(true, std::memory_order_release);
            return;
        }
        lock.unlock();
        next->write_out();
        lock.lock();
        job = next;
    }
}

bool InputOrder::ending_stream_failed() const {
    for (std::uint8_t i = 0; i < stream_count_; ++i) {
        if (ending_[i] && streams_[i]->failed()) return true;
    }
    return false;
}

void InputOrder::abandon_after(std::size_t index) {
    std::size_t now = stop_after_.load(std::memory_order_relaxed);
    while (index < now && !stop_after_.compare_exchange_weak(now, index, std::memory_order_acq_rel)) {
    }
}

void InputOrder::end_after(std::size_t index) {
    const std::lock_guard<std::mutex> lock(mutex_);
    abandon_after(index);
    changed_.notify_all();
}

InputOrder::Progress InputOrder::progress_now() const {
    const std::size_t stop = stop_after_.load(std::memory_order_relaxed);
    return {made_, finished_, written_out_, stop != SIZE_MAX, stop};
}

InputOrder::Progress InputOrder::progress() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return progress_now();
}

InputOrder::Progress InputOrder::wait_for_change(const Progress& seen) {
    std::unique_lock<std::mutex> lock(mutex_);
    Progress now;
    changed_.wait(lock, [&] {
        now = progress_now();
        return !(now == seen);
    });
    return now;
}

void InputOrder::settle(JobOutput& job) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (job.index_ < settled_ || !settled_ahead_.insert(job.index_).second) return;
    while (!settled_ahead_.empty() && *settled_ahead_.begin() == settled_) {
        settled_ahead_.erase(settled_ahead_.begin());
        ++settled_;
    }
    changed_.notify_all();
}

bool InputOrder::wait_for_turn(JobOutput& job) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return settled_ >= job.index_ || job.abandoned(); });
    return !job.abandoned();
}

bool InputOrder::shown() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return shown_;
}

}  // namespace vx
