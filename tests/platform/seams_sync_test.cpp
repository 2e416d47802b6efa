/*
 * Runs the event, lock, counter, thread and sleep primitives against real threads and real clocks.
 * A test that starts a thread keeps the shared state on its own stack, passes its address, and
 * then blocks on an event inside that state. The thread stores its results first and sets the
 * event last, so the test may read the plain fields and destroy the handles once its wait returns.
 * Waits on another thread carry a limit of seconds, so a lost wake-up shows as a failed
 * expectation instead of a hang.
 */
#include <chrono>
#include <climits>
#include <cstdint>

#include <gtest/gtest.h>

#include "platform/os/sync.h"
#include "platform/os/thread.h"

namespace {

TEST(Event, ResetsItselfAfterOneWait) {
    OsEvent event = os_event_create();
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(os_event_wait(event, 0), OsWaitResult::kTimeout);  // created not signalled
    ASSERT_TRUE(os_event_set(event));
    ASSERT_TRUE(os_event_set(event));  // sets do not add up
    EXPECT_EQ(os_event_wait(event, 0), OsWaitResult::kSignaled);
    // The first wait used up the signal, and the second set left no extra one behind. A timeout of
    // 0 polls without blocking.
    EXPECT_EQ(os_event_wait(event, 0), OsWaitResult::kTimeout);
    os_event_destroy(event);

    // Null handles are reported, not followed: a wait on one gives kFailed, which callers can tell
    // apart from kTimeout.
    EXPECT_FALSE(os_event_set(nullptr));
    EXPECT_EQ(os_event_wait(nullptr, 0), OsWaitResult::kFailed);
    os_event_destroy(nullptr);
}

TEST(Event, TimedWaitWaitsItsTime) {
    OsEvent event = os_event_create();
    ASSERT_NE(event, nullptr);
    uint32_t start = os_tick_count_ms();
    EXPECT_EQ(os_event_wait(event, 60), OsWaitResult::kTimeout);
    // Tick counts are whole milliseconds, so allow one for the truncation at each end.
    EXPECT_GE(os_tick_count_ms() - start, 59u);
    os_event_destroy(event);
}

struct PingPong {
    OsEvent ping;
    OsEvent pong;
    OsWaitResult seen;
};

// Stores the wait result before setting pong. The test reads seen after its own wait on pong, so
// the reverse order would let it read a stale value.
void answer(void* raw) {
    auto* state = static_cast<PingPong*>(raw);
    state->seen = os_event_wait(state->ping, kOsWaitInfinite);
    os_event_set(state->pong);
}

TEST(Event, WakesAThreadWaitingWithoutLimit) {
    // seen starts as kFailed, so a thread that never stored its result cannot pass the check
    // below.
    PingPong state{os_event_create(), os_event_create(), OsWaitResult::kFailed};
    ASSERT_NE(state.ping, nullptr);
    ASSERT_NE(state.pong, nullptr);
    ASSERT_TRUE(os_thread_start(answer, &state));
    os_sleep_ms(20);  // let it reach its wait; a set before the wait must work as well
    os_event_set(state.ping);
    ASSERT_EQ(os_event_wait(state.pong, 10000), OsWaitResult::kSignaled);
    EXPECT_EQ(state.seen, OsWaitResult::kSignaled);
    os_event_destroy(state.ping);
    os_event_destroy(state.pong);
}

struct Shared {
    OsLock lock;
    int64_t plain;  // changed only under the lock
    OsAtomicCounter atomic;
    OsAtomicCounter finished;
    OsEvent done;
};

constexpr int kRounds = 20000;
constexpr int kThreads = 4;

// The guard's scope closes before the atomic increment, so that counter gets no help from the lock
// and has to hold up by itself.
void hammer(void* raw) {
    auto* shared = static_cast<Shared*>(raw);
    for (int i = 0; i < kRounds; ++i) {
        {
            OsLockGuard guard(shared->lock);
            // Read and write are separate steps: two threads that both read 7 would both write 8
            // and lose an update if the lock did not keep them apart.
            shared->plain = shared->plain + 1;
        }
        shared->atomic.increment();
    }
    // increment returns the new value, so just one thread sees 4 and signals, after all four have
    // finished their rounds.
    if (shared->finished.increment() == kThreads) {
        os_event_set(shared->done);
    }
}

TEST(Lock, KeepsThreadsFromLosingUpdates) {
    Shared shared{os_lock_create(), 0, {}, {}, os_event_create()};
    ASSERT_NE(shared.lock, nullptr);
    ASSERT_NE(shared.done, nullptr);
    for (int i = 0; i < kThreads; ++i) {
        ASSERT_TRUE(os_thread_start(hammer, &shared));
    }
    ASSERT_EQ(os_event_wait(shared.done, 30000), OsWaitResult::kSignaled);
    {
        OsLockGuard guard(shared.lock);
        // 4 threads of 20000 rounds make 80000; a lost update would leave less.
        EXPECT_EQ(shared.plain, int64_t{kThreads} * kRounds);
    }
    EXPECT_EQ(shared.atomic.load(), kThreads * kRounds);
    os_lock_destroy(shared.lock);
    os_event_destroy(shared.done);
}

TEST(AtomicCounter, ReturnsTheNewValueAndWraps) {
    OsAtomicCounter counter;
    EXPECT_EQ(counter.increment(), 1);
    EXPECT_EQ(counter.increment(), 2);
    EXPECT_EQ(counter.decrement(), 1);
    EXPECT_EQ(counter.decrement(), 0);
    EXPECT_EQ(counter.decrement(), -1);
    // Both ends wrap: one past INT32_MAX is INT32_MIN, and stepping back returns to INT32_MAX.
    counter.store(INT32_MAX);
    EXPECT_EQ(counter.increment(), INT32_MIN);
    EXPECT_EQ(counter.decrement(), INT32_MAX);
}

TEST(Sleep, SleepsAtLeastItsTime) {
    uint32_t start = os_tick_count_ms();
#ifdef _WIN32
    // GetTickCount moves in steps of 10 to 16 ms, so the sleep itself is timed with the finer
    // clock; the ticks must still have moved on by all but one step.
    const auto begin = std::chrono::steady_clock::now();
    os_sleep_ms(30);
    EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(29));
    // A sleep of at least 29 ms less one step of 16 ms leaves 13.
    EXPECT_GE(os_tick_count_ms() - start, 13u);
#else
    os_sleep_ms(30);
    EXPECT_GE(os_tick_count_ms() - start, 29u);
#endif
    os_sleep_ms(0);
}

struct StartProbe {
    int value;
    OsEvent ran;
};

// Doubling shows both that the argument arrived and how often the function ran: 21 becomes 42
// after one run and would be 84 after two.
void record(void* raw) {
    auto* probe = static_cast<StartProbe*>(raw);
    probe->value *= 2;
    os_event_set(probe->ran);
}

TEST(Thread, RunsTheFunctionWithItsArgument) {
    StartProbe probe{21, os_event_create()};
    ASSERT_NE(probe.ran, nullptr);
    ASSERT_TRUE(os_thread_start(record, &probe));
    ASSERT_EQ(os_event_wait(probe.ran, 10000), OsWaitResult::kSignaled);
    EXPECT_EQ(probe.value, 42);
    EXPECT_FALSE(os_thread_start(nullptr, &probe));
    os_event_destroy(probe.ran);
}

#ifdef WOM_TEST_HOOKS
TEST(Thread, InjectedFailuresAreReported) {
    StartProbe probe{1, os_event_create()};
    ASSERT_NE(probe.ran, nullptr);
    os_test_fail_next(OsTestFault::kThreadStart, 1);
    EXPECT_FALSE(os_thread_start(record, &probe));
    ASSERT_TRUE(os_thread_start(record, &probe));  // only the one
    ASSERT_EQ(os_event_wait(probe.ran, 10000), OsWaitResult::kSignaled);
    // 1 doubled once is 2, so the start that reported failure did not run the function as well.
    EXPECT_EQ(probe.value, 2);
    os_event_destroy(probe.ran);

    os_test_fail_next(OsTestFault::kEventCreate, 1);
    EXPECT_EQ(os_event_create(), nullptr);
    // The count says how many of the next calls fail: two creations give null and the third works
    // again.
    os_test_fail_next(OsTestFault::kLockCreate, 2);
    EXPECT_EQ(os_lock_create(), nullptr);
    EXPECT_EQ(os_lock_create(), nullptr);
    OsLock lock = os_lock_create();
    EXPECT_NE(lock, nullptr);
    os_lock_destroy(lock);
}
#endif

}  // namespace
