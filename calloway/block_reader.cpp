/*
 * Keeps one block read ahead of the scan, using a thread that fills buffers from a pool. take()
 * posts the offset it needs in wanted_offset_, waits until run() has put a block at that offset in
 * ready_, and then posts the following offset so the next read overlaps the scan's work.
 * give_back() returns buffers to free_ for reuse. free_, ready_, wanted_, wanted_offset_ and quit_
 * are shared under lock_, and changed_ wakes both sides. The external stop flag is only polled.
 */
#include "calloway/block_reader.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace calloway {

// A zero or negative result, whether an error or the end of the device, ends the loop with false,
// and part of destination may already hold data.
bool read_exact(const platform::device_handle& device, uint64_t offset, size_t count, uint8_t* destination) {
    while (count > 0) {
        int64_t n = platform::device_read(device, destination, count, offset);
        if (n <= 0) return false;
        offset += static_cast<uint64_t>(n);
        destination += n;
        count -= static_cast<size_t>(n);
    }
    return true;
}

block_reader_c::block_reader_c(platform::device_handle device, uint64_t volume_size, const std::atomic<int32_t>& stop,
                               size_t block_size, size_t room_in_front, int blocks)
    : device_(std::move(device)), volume_size_(volume_size), stop_(stop), block_size_(block_size),
      room_in_front_(room_in_front) {
    // If any buffer could not be allocated, ok_ turns false.
    for (int i = 0; i < std::max(blocks, 2); ++i) {
        auto block = std::make_unique<block_s>();
        block->storage = make_big_buffer(room_in_front + block_size);
        ok_ = ok_ && block->storage;
        free_.push_back(std::move(block));
    }
    if (!ok_) free_.clear();  // nothing to read into: the reader waits for a quit
    // The thread starts only after every member is set, because run() reads them at once.
    thread_ = std::thread([this] { run(); });
}

block_reader_c::~block_reader_c() {
    {
        // quit_ is set under the lock so the wait predicate in run() cannot miss it.
        std::lock_guard guard(lock_);
        quit_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

std::unique_ptr<block_reader_c::block_s> block_reader_c::take(uint64_t offset) {
    if (!ok_) return nullptr;
    std::unique_lock guard(lock_);
    if (ready_ && ready_->offset != offset) {  // read ahead for a scan that went elsewhere
        free_.push_back(std::move(ready_));
        wanted_ = false;
    }
    // No request is posted when the same offset is already pending, which avoids restarting a read
    // in progress.
    if (!ready_ && !(wanted_ && wanted_offset_ == offset)) {
        wanted_ = true;
        wanted_offset_ = offset;
        changed_.notify_all();
    }
    // The wait watches stop: the reader may be busy with a block nobody wants any more, and a
    // block read while stopping is incomplete.
    for (;;) {
        if (stop_.load(std::memory_order_relaxed)) return nullptr;
        if (ready_ && ready_->offset == offset) break;
        // The timed wait lets stop be seen even when no notification comes, since stop is changed
        // outside lock_.
        changed_.wait_for(guard, std::chrono::milliseconds(10));
    }
    std::unique_ptr<block_s> block = std::move(ready_);
    // For example, a 4 MiB block taken at offset 0 posts 4 MiB as the next read. A block that ends
    // at the volume's end posts nothing.
    if (offset + block->length < volume_size_) {
        wanted_ = true;
        wanted_offset_ = offset + block->length;
        changed_.notify_all();
    }
    return block;
}

void block_reader_c::give_back(std::unique_ptr<block_s> block) {
    if (!block) return;
    {
        std::lock_guard guard(lock_);
        free_.push_back(std::move(block));
    }
    changed_.notify_all();
}

void block_reader_c::run() {
    std::unique_lock guard(lock_);
    for (;;) {
        // A read starts only when there is a request, no unclaimed ready block and a free buffer,
        // so at most one block waits in ready_.
        changed_.wait(guard, [&] { return quit_ || (wanted_ && !ready_ && !free_.empty()); });
        if (quit_) return;
        std::unique_ptr<block_s> block = std::move(free_.back());
        free_.pop_back();
        uint64_t offset = wanted_offset_;
        // The request is cleared before unlocking, so a take() made during the read can post a new
        // one that is checked afterwards.
        wanted_ = false;
        guard.unlock();
        read_block(*block, offset);
        guard.lock();
        if (wanted_ && wanted_offset_ == offset) wanted_ = false;  // asked for while being read
        if (wanted_ || ready_) {  // the scan asked for another place meanwhile
            free_.push_back(std::move(block));
            continue;
        }
        ready_ = std::move(block);
        changed_.notify_all();
    }
}

void block_reader_c::read_block(block_s& block, uint64_t offset) {
    block.offset = offset;
    // offset is expected below volume_size_. For a 10 MiB volume with 4 MiB blocks, the block at 8
    // MiB gets 2 MiB.
    block.length = static_cast<size_t>(std::min<uint64_t>(block_size_, volume_size_ - offset));
    block.unreadable.clear();
    for (size_t at = 0; at < block.length; at += piece_size) {
        // Stopping leaves the block partly filled, and take() then returns null rather than this
        // block.
        if (stop_.load(std::memory_order_relaxed)) return;
        read_piece(block, at, std::min(piece_size, block.length - at));
    }
}

void block_reader_c::read_piece(block_s& block, size_t at, size_t count) {
    // The data goes after room_in_front_ bytes, which are left free for the caller.
    uint8_t* data = block.storage.get() + room_in_front_ + at;
    if (read_exact(device_, block.offset + at, count, data)) return;
    // Find what can still be read, one unit at a time.
    for (size_t done = 0; done < count; done += unit_size) {
        size_t unit = std::min(unit_size, count - done);
        if (read_exact(device_, block.offset + at + done, unit, data + done)) continue;
        std::memset(data + done, 0, unit);
        block.unreadable.push_back({block.offset + at + done, unit});
    }
}

}  // namespace calloway
