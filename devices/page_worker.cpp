#include "devices/page_worker.h"

#include <QThread>

page_worker_c::page_worker_c(QObject* parent) : QObject(parent) {}

page_worker_c::~page_worker_c() {
    if (thread_) {
        thread_->wait();
        delete thread_;
    }
}

bool page_worker_c::start(std::function<void()> job, std::function<void()> done) {
    if (thread_) return false;
    done_ = std::move(done);
    thread_ = QThread::create(std::move(job));
    // finished() comes from the worker's thread; the connection queues finish() onto ours.
    connect(thread_, &QThread::finished, this, &page_worker_c::finish, Qt::QueuedConnection);
    thread_->start();
    return true;
}

void page_worker_c::finish() {
    thread_->wait();  // finished() is sent just before the thread ends: at most a moment
    delete thread_;
    thread_ = nullptr;
    auto done = std::move(done_);
    done_ = nullptr;
    if (done) done();
    emit ended();
}
