#include "calloway/scan_parallel.h"

#include <deque>
#include <exception>
#include <memory>

#include "calloway/measure_pool.h"
#include "calloway/scan_steps.h"

namespace calloway {

namespace {

using namespace scan_steps;

// How far the header tests may run ahead of the results: far enough that the files after a
// large one (a photo of several MiB) are measured while it is, near enough that the blocks the
// jobs hold stay few. Within it, the count of jobs is the bound that usually holds.
constexpr uint64_t most_ahead = 32u << 20;
// Enough that one worker goes on through the small files behind a large photo another measures.
constexpr size_t jobs_per_thread = 32;
constexpr uint64_t sectors_per_step = 128;  // headers tested between looks at the results
constexpr auto result_poll = std::chrono::milliseconds(10);  // stop and pause come without a signal

class parallel_scan_c {
public:
    parallel_scan_c(block_window_c& window, measure_pool_c& pool, const carver_set_c& carvers, carve_params& params,
                    carve_report_s& report, uint64_t volume_size, size_t most_jobs)
        : window_(window), pool_(pool), carvers_(carvers), params_(params), report_(report),
          volume_size_(volume_size), most_jobs_(most_jobs) {}
    ~parallel_scan_c() {
        for (auto& job : ahead_) pool_.cancel(*job);
        for (auto& job : reusable_) pool_.cancel(*job);
    }

    // Searches to the end or until stopped; how far it got.
    uint64_t run(bool& finished);

private:
    bool take_results();
    void go_on_after(const measure_job_s& job);
    bool may_test_more() const;
    bool test_headers();
    std::shared_ptr<measure_job_s> job_for(uint64_t position);
    std::shared_ptr<measure_job_s> reusable_job(uint64_t position);

    block_window_c& window_;
    measure_pool_c& pool_;
    const carver_set_c& carvers_;
    carve_params& params_;
    carve_report_s& report_;
    uint64_t volume_size_;
    size_t most_jobs_;

    uint64_t decided_ = 0;  // where the sequential search would be: everything before is done with
    uint64_t tested_ = 0;   // the next position whose headers are to be tested
    bool jump_ = false;     // the window is to be read afresh at tested_
    std::deque<std::shared_ptr<measure_job_s>> ahead_;  // jobs in position order, from decided_ on
    // Jobs from before a jump, past tested_, whose window held no unreadable unit: where the
    // tests done again match the same signatures in a window that holds none either, the
    // measure is the same and is not done twice.
    std::deque<std::shared_ptr<measure_job_s>> reusable_;
    std::vector<const carver_s*> candidates_;
};

uint64_t parallel_scan_c::run(bool& finished) {
    finished = false;
    for (;;) {
        if (!wait_while_paused(params_) || !take_results()) return decided_;
        if (decided_ >= volume_size_ || (tested_ >= volume_size_ && ahead_.empty())) {
            window_.count_taken_up_to(~0ull);
            finished = true;
            return volume_size_;
        }
        set_progress(params_, decided_, volume_size_);
        if (may_test_more()) {
            if (!test_headers()) return decided_;
        } else if (!ahead_.empty()) {
            pool_.wait(*ahead_.front(), result_poll);
        }
    }
}

// Does with the results at the front what the sequential search does. False when stopping.
bool parallel_scan_c::take_results() {
    while (!ahead_.empty()) {
        std::shared_ptr<measure_job_s> job = ahead_.front();
        if (job->position < decided_) {  // inside a file found: the sequential search never measured it
            pool_.cancel(*job);
            ahead_.pop_front();
            continue;
        }
        if (!pool_.done(*job)) break;
        if (stopping(params_)) return false;  // its measure may have been cut short
        ahead_.pop_front();
        if (job->failure) std::rethrow_exception(job->failure);
        if (job->file) {
            report_file(params_, *job->file, job->position, report_);
            go_on_after(*job);
        } else {
            decided_ = job->position + sector_size;
        }
    }
    decided_ = std::max(decided_, ahead_.empty() ? tested_ : ahead_.front()->position);
    window_.count_taken_up_to(decided_);
    return true;
}

// The search goes on behind the file. The header tests went on in the window block after block;
// so does the sequential search unless the file ends more than a block past the window its
// header was tested in: then it reads a block where the file ends, and the tests from there on
// are done again in that block (unreadable units lie where its reads found them).
void parallel_scan_c::go_on_after(const measure_job_s& job) {
    uint64_t next = position_after(*job.file, job.position);
    decided_ = next;
    bool jump = next >= job.window_end + block_window_c::block_size;
    if (next >= volume_size_ || jump) {
        window_.forget_taken_from(job.window_end);
        std::deque<std::shared_ptr<measure_job_s>> reusable;
        for (auto* jobs : {&ahead_, &reusable_})
            for (auto& later : *jobs) {
                if (jump && later->position >= next && later->clean)
                    reusable.push_back(std::move(later));
                else
                    pool_.cancel(*later);
            }
        ahead_.clear();
        reusable_ = std::move(reusable);
        tested_ = std::min(next, volume_size_);
        jump_ = jump;
    } else {
        tested_ = std::max(tested_, next);
    }
}

bool parallel_scan_c::may_test_more() const {
    return tested_ < volume_size_ && ahead_.size() < most_jobs_ && tested_ < decided_ + most_ahead;
}

// Tests the headers of a step of positions and hands those that match to the pool. False when
// stopping.
bool parallel_scan_c::test_headers() {
    if (!window_.reach(tested_, jump_)) return false;
    jump_ = false;
    uint64_t end = std::min({test_end(window_, volume_size_), tested_ + sectors_per_step * sector_size,
                             decided_ + most_ahead});
    for (; tested_ < end; tested_ += sector_size) {
        if (!window_.readable(tested_, 1)) continue;
        carvers_.headers_matching(head_at(window_, tested_), tested_, volume_size_, candidates_);
        if (candidates_.empty()) continue;
        ahead_.push_back(job_for(tested_));
        if (ahead_.size() >= most_jobs_) {
            tested_ += sector_size;
            break;
        }
    }
    while (!reusable_.empty() && reusable_.front()->position < tested_) {  // no header matches there now
        pool_.cancel(*reusable_.front());
        reusable_.pop_front();
    }
    return true;
}

// The job for the signatures matched at position: one from before a jump, or a new one.
std::shared_ptr<measure_job_s> parallel_scan_c::job_for(uint64_t position) {
    std::shared_ptr<measure_job_s> job = reusable_job(position);
    if (!job) {
        job = std::make_shared<measure_job_s>();
        job->position = position;
        job->span = window_.span();
        job->clean = window_.span()->unreadable().empty();
        job->candidates = candidates_;
        pool_.submit(job);
    }
    job->window_end = window_.end();
    return job;
}

std::shared_ptr<measure_job_s> parallel_scan_c::reusable_job(uint64_t position) {
    while (!reusable_.empty() && reusable_.front()->position < position) {
        pool_.cancel(*reusable_.front());
        reusable_.pop_front();
    }
    if (reusable_.empty() || reusable_.front()->position != position) return nullptr;
    std::shared_ptr<measure_job_s> job = std::move(reusable_.front());
    reusable_.pop_front();
    if (window_.span()->unreadable().empty() && job->candidates == candidates_) return job;
    pool_.cancel(*job);
    return nullptr;
}

}  // namespace

std::optional<uint64_t> scan_in_parallel(block_window_c& window, const platform::device_handle& device,
                                         const cluster_grid_s& grid, const carver_set_c& carvers,
                                         carve_params& params, carve_report_s& report, unsigned threads,
                                         bool& finished) {
    uint64_t volume_size = platform::device_size(device);
    measure_pool_c pool(device, volume_size, grid, carvers, params);
    if (!pool.start(threads)) return std::nullopt;
    parallel_scan_c scan(window, pool, carvers, params, report, volume_size, threads * jobs_per_thread);
    return scan.run(finished);
}

}  // namespace calloway
