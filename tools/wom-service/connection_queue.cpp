#include "connection_queue.h"

#include <algorithm>

ConnectionQueue::~ConnectionQueue() {
    shutdown();
}

void ConnectionQueue::add(std::function<void()> job) {
    jobs_.push_back(std::move(job));
    // A new thread only when every idle one already has a job waiting for it.
    if (!stopping_ && idle_ < jobs_.size() && threads_.size() < max_threads_) {
        threads_.emplace_back([this] { work(); });
    }
    publish();
}

void ConnectionQueue::enqueue(std::function<void()> job) {
    (void)reap();  // the count is for those who give memory back
    {
        std::lock_guard<std::mutex> lock(mutex_);
        add(std::move(job));
    }
    // Once the lock is let go, so the thread woken does not wait for it at once.
    ready_.notify_one();
}

bool ConnectionQueue::try_enqueue(std::function<void()> job) {
    (void)reap();  // the count is for those who give memory back
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_ || running_ + jobs_.size() >= max_threads_) {
            return false;
        }
        add(std::move(job));
    }
    ready_.notify_one();
    return true;
}

size_t ConnectionQueue::reap() {
    std::vector<std::thread> ended;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ended.swap(ended_);
    }
    for (std::thread& thread : ended) {
        thread.join();
    }
    return ended.size();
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
    (void)reap();  // every thread is gone now; nothing is given back at the end
}

size_t ConnectionQueue::threads() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return threads_.size();
}

void ConnectionQueue::work() {
    std::unique_lock<std::mutex> lock(mutex_);
    const auto has_work = [this] { return !jobs_.empty() || stopping_; };
    for (;;) {
        ++idle_;
        const bool woken = idle_limit_.count() == 0 ? (ready_.wait(lock, has_work), true)
                                                    : ready_.wait_for(lock, idle_limit_, has_work);
        --idle_;
        if (jobs_.empty()) {
            if (!woken && !stopping_) {
                // Idle too long: this thread ends, and the next one to enqueue joins it.
                const auto self = std::find_if(threads_.begin(), threads_.end(), [](auto& t) {
                    return t.get_id() == std::this_thread::get_id();
                });
                if (self != threads_.end()) {
                    ended_.push_back(std::move(*self));
                    threads_.erase(self);
                }
            }
            if (!woken || stopping_) {
                return;
            }
            continue;
        }
        std::function<void()> job = std::move(jobs_.front());
        jobs_.pop_front();
        ++running_;
        publish();
        lock.unlock();
        job();
        job = nullptr;  // what it captured goes on this thread, before it counts as free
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
