#include "connection_queue.h"

ConnectionQueue::~ConnectionQueue() {
    shutdown();
}

void ConnectionQueue::enqueue(std::function<void()> job) {
    std::lock_guard<std::mutex> lock(mutex_);
    jobs_.push_back(std::move(job));
    // A new thread only when every idle one already has a job waiting for it.
    if (!stopping_ && idle_ < jobs_.size() && threads_.size() < max_threads_) {
        threads_.emplace_back([this] { work(); });
    }
    publish();
    ready_.notify_one();
}

void ConnectionQueue::shutdown() {
    std::vector<std::thread> joining;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        joining.swap(threads_);
    }
    ready_.notify_all();
    for (std::thread& thread : joining) {
        thread.join();
    }
}

size_t ConnectionQueue::threads() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return threads_.size();
}

void ConnectionQueue::work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        ++idle_;
        ready_.wait(lock, [this] { return !jobs_.empty() || stopping_; });
        --idle_;
        if (jobs_.empty()) {
            return;  // stopping, with nothing left to run
        }
        std::function<void()> job = std::move(jobs_.front());
        jobs_.pop_front();
        ++running_;
        publish();
        lock.unlock();
        job();
        lock.lock();
        --running_;
        publish();
    }
}

void ConnectionQueue::publish() {
    if (gauges_) {
        gauges_->running.store(running_, std::memory_order_relaxed);
        gauges_->queued.store(jobs_.size(), std::memory_order_relaxed);
    }
}
