// The service's connection threads: a thread per connection up to the bound, the rest waiting
// or (try_enqueue) refused at once, idle threads reused and ended after their idle limit, and
// everything queued still run at shut-down.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "connection_queue.h"

namespace {

using namespace std::chrono_literals;

// Jobs that hold their thread until opened.
class Gate {
  public:
    void wait() {
        std::unique_lock<std::mutex> lock(mutex_);
        ++waiting_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return open_; });
        --waiting_;
    }
    void open() {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    // Waits up to a second for n jobs to be held at once; the number held then.
    int held(int n) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait_for(lock, 1s, [&] { return waiting_ >= n; });
        return waiting_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int waiting_ = 0;
    bool open_ = false;
};

TEST(ConnectionQueue, RunsAsManyAtOnceAsItsBoundAndTheRestInOrder) {
    Gate gate;
    std::mutex order_mutex;
    std::vector<int> order;
    std::atomic<int> done{0};
    {
        ConnectionQueue queue(4);
        for (int i = 0; i < 10; ++i) {
            queue.enqueue([&, i] {
                {
                    std::lock_guard<std::mutex> lock(order_mutex);
                    order.push_back(i);
                }
                gate.wait();
                ++done;
            });
        }
        EXPECT_EQ(gate.held(4), 4);
        std::this_thread::sleep_for(50ms);
        EXPECT_EQ(gate.held(5), 4);  // the fifth waits for a free thread
        EXPECT_EQ(queue.threads(), 4u);
        gate.open();
        queue.shutdown();
    }
    EXPECT_EQ(done.load(), 10);
    ASSERT_EQ(order.size(), 10u);
    // The first four came first; the others waited for them.
    std::vector<int> first(order.begin(), order.begin() + 4);
    std::sort(first.begin(), first.end());
    EXPECT_EQ(first, (std::vector<int>{0, 1, 2, 3}));
}

TEST(ConnectionQueue, IdleThreadsAreReused) {
    ConnectionQueue queue(64);
    for (int i = 0; i < 20; ++i) {
        std::atomic<bool> ran{false};
        queue.enqueue([&] { ran = true; });
        while (!ran) std::this_thread::sleep_for(1ms);
        // Give the thread time to come back to the queue before the next job arrives.
        std::this_thread::sleep_for(2ms);
    }
    EXPECT_LE(queue.threads(), 2u);
}

TEST(ConnectionQueue, ShutDownRunsWhatIsStillQueued) {
    std::atomic<int> done{0};
    ConnectionQueue queue(1);
    for (int i = 0; i < 5; ++i) {
        queue.enqueue([&] {
            std::this_thread::sleep_for(5ms);
            ++done;
        });
    }
    queue.shutdown();
    EXPECT_EQ(done.load(), 5);
    queue.shutdown();  // a second one finds nothing to do
}

TEST(ConnectionQueue, TryEnqueueRefusesPastTheBoundAtOnce) {
    Gate gate;
    std::atomic<int> done{0};
    ConnectionQueue queue(2);
    const auto job = [&] {
        gate.wait();
        ++done;
    };
    EXPECT_TRUE(queue.try_enqueue(job));
    EXPECT_TRUE(queue.try_enqueue(job));
    EXPECT_EQ(gate.held(2), 2);
    EXPECT_FALSE(queue.try_enqueue(job)) << "two running: a third is refused, not queued";
    gate.open();
    while (done < 2) std::this_thread::sleep_for(1ms);
    bool taken = false;
    for (int i = 0; i < 100 && !taken; ++i) {
        taken = queue.try_enqueue([&] { ++done; });
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_TRUE(taken);
    queue.shutdown();
    EXPECT_EQ(done.load(), 3);
}

TEST(ConnectionQueue, IdleThreadsEndAfterTheirLimit) {
    Gate gate;
    ConnectionQueue queue(8, 100ms);
    for (int i = 0; i < 4; ++i) {
        queue.enqueue([&] { gate.wait(); });
    }
    EXPECT_EQ(gate.held(4), 4);
    EXPECT_EQ(queue.threads(), 4u);
    gate.open();
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(queue.threads(), 0u);
    EXPECT_EQ(queue.reap(), 4u);
    // A new job after that gets a fresh thread.
    std::atomic<bool> ran{false};
    queue.enqueue([&] { ran = true; });
    while (!ran) std::this_thread::sleep_for(1ms);
    queue.shutdown();
}

}  // namespace
