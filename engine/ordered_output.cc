// The ordered output of a run's jobs: the stand-in streams of each job, the
// chunks they keep, and the head of the order that moves from job to job.
#include "engine/ordered_output.h"

#include <algorithm>
#include <cerrno>
#include <string_view>

namespace vx {

long JobOutput::StandIn::read(char*, std::size_t) { return -EBADF; }
int JobOutput::StandIn::lock_exclusive() { return -EBADF; }
int JobOutput::StandIn::try_lock_exclusive() { return -EBADF; }
int JobOutput::StandIn::set_mode(unsigned) { return -EBADF; }
int JobOutput::StandIn::set_owner(std::uint32_t, std::uint32_t) { return -EBADF; }
int JobOutput::StandIn::seek_to_start() { return -ESPIPE; }
int JobOutput::StandIn::truncate(std::uint64_t) { return -EINVAL; }

JobOutput::JobOutput(InputOrder& order, std::size_t index) : order_(order), index_(index) {
    for (std::uint8_t i = 0; i < order.stream_count_; ++i) stand_ins_[i].emplace(*this, i, order.streams_[i]->file());
    make_streams();
}

void JobOutput::make_streams() {
    for (std::uint8_t i = 0; i < order_.stream_count_; ++i) {
        // Every write reaches the stand-in at once, so that the chunks keep
        // the order of the writes across the streams. A stream of a job
        // used again starts again: making it anew would read the run's
        // stream, which the head's writes keep busy on other threads.
        if (streams_[i]) streams_[i]->start_again();
        else streams_[i].emplace(*stand_ins_[i], order_.streams_[i]->name(), platform::Stream::Unlisted{});
    }
    sink_.output = &*streams_[order_.output_];
    sink_.error = &*streams_[order_.error_];
    sink_.reports = &*streams_[order_.reports_];
    sink_.order = this;
}

void JobOutput::reuse(std::size_t index) {
    // A job given up is never written out: it counts no more.
    if (counted_ != 0) order_.kept_.fetch_sub(counted_, std::memory_order_relaxed);
    counted_ = 0;
    index_ = index;
    chunks_.clear();
    bytes_.clear();
    wrote_to_ending_ = false;
    at_head_.store(false, std::memory_order_relaxed);
    written_out_ = false;
    state_.store(at_work, std::memory_order_relaxed);
    shown_after_.reset();
    make_streams();
}

JobOutput::~JobOutput() {
    // The streams go before the stand-ins they write to.
    for (std::optional<platform::Stream>& s : streams_) s.reset();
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
    while (stream + 1u < order_.stream_count_ && &*streams_[stream] != &names) ++stream;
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
    if (counted_ != 0) order_.kept_.fetch_sub(counted_, std::memory_order_relaxed);
    counted_ = 0;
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

void InputOrder::add(const std::vector<JobOutput*>& jobs) {
    if (jobs.empty()) return;
    const std::lock_guard<std::mutex> lock(mutex_);
    const bool head = waiting_.empty();
    made_ += jobs.size();
    waiting_.insert(waiting_.end(), jobs.begin(), jobs.end());
    if (head && !jobs.front()->abandoned()) {
        // A job is in the order before a worker takes it: at work still.
        jobs.front()->state_.store(JobOutput::head, std::memory_order_relaxed);
        jobs.front()->at_head_.store(true, std::memory_order_release);
        jobs_changed_.notify_all();
    }
}

void InputOrder::finish(JobOutput& job, std::optional<bool> shown_after) {
    job.shown_after_ = shown_after;
    const std::size_t index = job.index_;  // once over, the job may be made again for another input
    // Counted before it is over, since the thread that writes it out from
    // then on takes the count off.
    job.counted_ = job.kept_size();
    if (job.counted_ != 0) kept_.fetch_add(job.counted_, std::memory_order_relaxed);
    finished_.fetch_add(1, std::memory_order_seq_cst);
    std::uint8_t was = JobOutput::at_work;
    if (job.state_.compare_exchange_strong(was, JobOutput::over, std::memory_order_acq_rel,
                                           std::memory_order_acquire)) {
        // Over before its turn, without the lock: the thread that moves the
        // head to it writes it out. Only a job given up has the run's thread
        // told, which may wait for every job to finish: its count is
        // written before the run's stop is read, and the run's thread reads
        // them the other way round.
        if (index <= stop_after_.load(std::memory_order_seq_cst)) return;
        const std::lock_guard<std::mutex> lock(mutex_);
        tell_run();
        return;
    }
    // At the head: the job writes itself out and moves the head on.
    std::unique_lock<std::mutex> lock(mutex_);
    job.state_.store(JobOutput::over, std::memory_order_relaxed);
    tell_run();
    if (!job.written_out_) {
        lock.unlock();
        job.write_out();
        lock.lock();
    }
    move_head_from(&job, lock);
}

bool InputOrder::wait_for_head(JobOutput& job) {
    {
        std::unique_lock<std::mutex> lock(mutex_);
        jobs_changed_.wait(lock, [&] { return job.at_head_.load(std::memory_order_relaxed) || job.abandoned(); });
        if (!job.at_head_.load(std::memory_order_relaxed)) return false;
    }
    if (!job.written_out_) job.write_out();
    return true;
}

void InputOrder::move_head_from(JobOutput* job, std::unique_lock<std::mutex>& lock) {
    for (;;) {
        if (job->shown_after_) shown_ = *job->shown_after_;
        waiting_.pop_front();
        written_out_now_.store(++written_out_, std::memory_order_release);
        if (ending_stream_failed()) abandon_after(job->index_);
        tell_run();
        if (waiting_.empty() || waiting_.front()->abandoned()) return;
        JobOutput* next = waiting_.front();
        // A job still at work is at the head from now on; one that is over
        // is written out here (see finish).
        std::uint8_t was = JobOutput::at_work;
        if (next->state_.compare_exchange_strong(was, JobOutput::head, std::memory_order_acq_rel,
                                                 std::memory_order_acquire)) {
            next->at_head_.store(true, std::memory_order_release);
            jobs_changed_.notify_all();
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

void InputOrder::wake_turn_waiters() {
    for (const auto& w : turn_waiters_) w.second->notify_one();
}

void InputOrder::abandon_after(std::size_t index) {
    std::size_t now = stop_after_.load(std::memory_order_relaxed);
    while (index < now && !stop_after_.compare_exchange_weak(now, index, std::memory_order_seq_cst)) {
    }
    jobs_changed_.notify_all();
    wake_turn_waiters();
    run_changed_.notify_all();
}

void InputOrder::end_after(std::size_t index) {
    const std::lock_guard<std::mutex> lock(mutex_);
    abandon_after(index);
}

void InputOrder::tell_run() {
    const Progress p = progress_now();
    if (p.written_out >= run_wants_ || p.out_to_stop() || p.all_out()) run_changed_.notify_all();
}

InputOrder::Progress InputOrder::progress_now() const {
    const std::size_t stop = stop_after_.load(std::memory_order_seq_cst);
    return {made_, finished_.load(std::memory_order_seq_cst), written_out_, stop != SIZE_MAX, stop};
}

InputOrder::Progress InputOrder::progress() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return progress_now();
}

InputOrder::Progress InputOrder::wait_until_written_out(std::size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    Progress now;
    run_wants_ = count;
    run_changed_.wait(lock, [&] {
        now = progress_now();
        return now.written_out >= count || now.out_to_stop();
    });
    run_wants_ = SIZE_MAX;
    return now;
}

InputOrder::Progress InputOrder::wait_until_all_out() {
    std::unique_lock<std::mutex> lock(mutex_);
    Progress now;
    run_changed_.wait(lock, [&] {
        now = progress_now();
        return now.all_out();
    });
    return now;
}

void InputOrder::settle(JobOutput& job) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (job.index_ < settled_ || !settled_ahead_.insert(job.index_).second) return;
    const std::size_t was = settled_;
    while (!settled_ahead_.empty() && *settled_ahead_.begin() == settled_) {
        settled_ahead_.erase(settled_ahead_.begin());
        ++settled_;
    }
    // Only a job whose turn came is woken, and so only when the settled
    // jobs from the first grew: a job that settles ahead of one before it
    // gives no one a turn.
    if (settled_ == was) return;
    for (auto w = turn_waiters_.begin(); w != turn_waiters_.end() && w->first <= settled_; ++w) {
        w->second->notify_one();
    }
}

bool InputOrder::wait_for_turn(JobOutput& job) {
    std::unique_lock<std::mutex> lock(mutex_);
    auto has_turn = [&] { return settled_ >= job.index_ && job.index_ < turns_end_; };
    std::condition_variable turn;
    const auto waiting = turn_waiters_.emplace(job.index_, &turn);
    turn.wait(lock, [&] { return has_turn() || job.abandoned() || breaking_; });
    turn_waiters_.erase(waiting);
    if (job.abandoned()) return false;
    if (has_turn()) return true;
    turns_end_ = std::min(turns_end_, job.index_);
    return false;
}

void InputOrder::break_now() {
    const std::lock_guard<std::mutex> lock(mutex_);
    breaking_ = true;
    wake_turn_waiters();
}

bool InputOrder::shown() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return shown_;
}

}  // namespace vx
