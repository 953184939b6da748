#include "calloway/measure_pool.h"

#include <system_error>

#include "calloway/volume_reader.h"

namespace calloway {

namespace {
// Pause is set without a signal: waiting threads look at it this often.
constexpr auto pause_poll = std::chrono::milliseconds(10);
}  // namespace

measure_pool_c::measure_pool_c(const platform::device_handle& device, uint64_t volume_size,
                               const cluster_grid_s& grid, const carver_set_c& carvers, const carve_params& params)
    : device_(device), volume_size_(volume_size), grid_(grid), carvers_(carvers), params_(params) {}

measure_pool_c::~measure_pool_c() {
    stop_threads();
}

bool measure_pool_c::start(unsigned threads) {
    try {
        for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { run(); });
    } catch (const std::system_error&) {
        stop_threads();
        return false;
    }
    return true;
}

void measure_pool_c::stop_threads() {
    {
        std::lock_guard guard(lock_);
        quit_ = true;
    }
    work_.notify_all();
    for (std::thread& thread : threads_) thread.join();
    threads_.clear();
    queue_.clear();
}

void measure_pool_c::submit(std::shared_ptr<measure_job_s> job) {
    {
        std::lock_guard guard(lock_);
        queue_.push_back(std::move(job));
    }
    work_.notify_one();
}

void measure_pool_c::cancel(measure_job_s& job) {
    std::shared_ptr<const window_span_c> span;  // let go outside the lock: it may give a block back
    std::lock_guard guard(lock_);
    if (job.state == measure_job_s::state_e::queued) span = std::move(job.span);
    if (job.state != measure_job_s::state_e::done) job.state = measure_job_s::state_e::cancelled;
}

bool measure_pool_c::done(const measure_job_s& job) {
    std::lock_guard guard(lock_);
    return job.state == measure_job_s::state_e::done;
}

void measure_pool_c::wait(const measure_job_s& job, std::chrono::milliseconds timeout) {
    std::unique_lock guard(lock_);
    finished_.wait_for(guard, timeout, [&] { return job.state == measure_job_s::state_e::done; });
}

void measure_pool_c::run() {
    volume_reader_c volume(device_, volume_size_, params_.stop);
    volume.set_grid(grid_);
    std::unique_lock guard(lock_);
    for (;;) {
        // A paused scan measures nothing new; a measure under way goes on to its end.
        bool paused = params_.pause.load(std::memory_order_relaxed) && !params_.stop.load(std::memory_order_relaxed);
        if (quit_) return;
        if (queue_.empty() || paused) {
            work_.wait_for(guard, pause_poll);
            continue;
        }
        std::shared_ptr<measure_job_s> job = std::move(queue_.front());
        queue_.pop_front();
        if (job->state == measure_job_s::state_e::cancelled) continue;
        job->state = measure_job_s::state_e::running;
        guard.unlock();
        std::shared_ptr<const window_span_c> span = std::move(job->span);
        volume.set_block(span.get());
        // An exception must not leave the thread (that ends the process): the scan throws it
        // when it takes this result, as it would have measuring there itself.
        std::optional<found_file_s> file;
        std::exception_ptr failure;
        try {
            file = carvers_.measure(job->candidates, volume, job->position);
        } catch (...) {
            failure = std::current_exception();
        }
        volume.set_block(nullptr);
        span.reset();
        guard.lock();
        job->file = file;
        job->failure = failure;
        if (job->state == measure_job_s::state_e::running) job->state = measure_job_s::state_e::done;
        finished_.notify_all();
    }
}

}  // namespace calloway
