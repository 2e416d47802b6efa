// Where the HTTP server runs its connections: each on a thread of its own, so that a few
// hundred idle or slow connections cannot hold up a good client the way a small fixed pool
// would. Threads are made as connections need them, up to a bound, and kept until shut-down;
// connections past the bound wait in arrival order for the first thread to come free.
#pragma once

#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// How many connections a queue serves and holds, kept up to date for readers on other threads
// (the metrics), who read them without the queue's lock.
struct ConnectionGauges {
    std::atomic<uint64_t> running{0};
    std::atomic<uint64_t> queued{0};
};

class ConnectionQueue : public httplib::TaskQueue {
  public:
    // max_threads of at least 1; gauges, when not null, must outlive the queue.
    explicit ConnectionQueue(size_t max_threads, ConnectionGauges* gauges = nullptr)
        : max_threads_(max_threads ? max_threads : 1), gauges_(gauges) {}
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
    // Publishes the counts; called under the lock.
    void publish();

    const size_t max_threads_;
    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> jobs_;
    std::vector<std::thread> threads_;
    ConnectionGauges* gauges_;
    size_t idle_ = 0;
    size_t running_ = 0;
    bool stopping_ = false;
};
