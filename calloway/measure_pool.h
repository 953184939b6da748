#pragma once
// Threads that measure the files whose header the scan found, each reading the volume through
// a reader of its own. Jobs are started in the order they were given; their results are taken
// by the one thread that gave them.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "calloway/block_window.h"
#include "calloway/calloway.h"
#include "calloway/carver_set.h"

namespace calloway {

struct measure_job_s {
    uint64_t position = 0;
    uint64_t window_end = 0;                   // the end of the window of the header test
    std::shared_ptr<const window_span_c> span;  // the window where the header was tested
    bool clean = false;                         // no unreadable unit in it
    std::vector<const carver_s*> candidates;    // the signatures whose header matched there
    // Set under the pool's lock.
    enum class state_e { queued, running, done, cancelled } state = state_e::queued;
    std::optional<found_file_s> file;
    std::exception_ptr failure;  // what the measure threw (no memory): thrown where the result is taken
};

class measure_pool_c {
public:
    measure_pool_c(const platform::device_handle& device, uint64_t volume_size, const cluster_grid_s& grid,
                   const carver_set_c& carvers, const carve_params& params);
    // Waits for every thread (a measure under way ends soon once the scan is stopping).
    ~measure_pool_c();
    measure_pool_c(const measure_pool_c&) = delete;
    measure_pool_c& operator=(const measure_pool_c&) = delete;

    // False when not every thread could be started; none runs then.
    bool start(unsigned threads);

    void submit(std::shared_ptr<measure_job_s> job);
    // Nobody wants the job's result: a queued job is never measured, a running one is dropped
    // when done.
    void cancel(measure_job_s& job);
    bool done(const measure_job_s& job);
    // Waits until the job is done, at most for the timeout.
    void wait(const measure_job_s& job, std::chrono::milliseconds timeout);

private:
    void run();
    void stop_threads();

    platform::device_handle device_;
    uint64_t volume_size_;
    cluster_grid_s grid_;
    const carver_set_c& carvers_;
    const carve_params& params_;

    std::mutex lock_;
    std::condition_variable work_;
    std::condition_variable finished_;
    std::deque<std::shared_ptr<measure_job_s>> queue_;
    bool quit_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace calloway
