// Where the HTTP server runs its connections: each on a thread of its own, so that a few
// hundred idle or slow connections cannot hold up a good client the way a small fixed pool
// would. Threads are made as connections need them, up to a bound, and kept until shut-down;
// connections past the bound wait in arrival order for the first thread to come free.
#pragma once

#include <httplib.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class ConnectionQueue : public httplib::TaskQueue {
  public:
    // max_threads of at least 1.
    explicit ConnectionQueue(size_t max_threads) : max_threads_(max_threads ? max_threads : 1) {}
    ~ConnectionQueue() override;
    ConnectionQueue(const ConnectionQueue&) = delete;
    ConnectionQueue& operator=(const ConnectionQueue&) = delete;

    void enqueue(std::function<void()> job) override;
    // Runs what is still queued, then joins every thread.
    void shutdown() override;

    // For tests: threads made so far.
    size_t threads() const;

  private:
    void work();

    const size_t max_threads_;
    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> jobs_;
    std::vector<std::thread> threads_;
    size_t idle_ = 0;
    bool stopping_ = false;
};
