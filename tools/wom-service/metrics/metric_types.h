// The kinds of metric the service keeps, each counted from any thread without a lock (relaxed
// atomics: a reading may lag a moment behind the requests, never lose one), and the text
// exposition format they are read out in.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// A count that only grows.
class Counter {
  public:
    void add(uint64_t n = 1) { value_.fetch_add(n, std::memory_order_relaxed); }
    uint64_t value() const { return value_.load(std::memory_order_relaxed); }

  private:
    std::atomic<uint64_t> value_{0};
};

// The upper bounds, in seconds, of the buckets every duration falls in; the last bucket,
// +Inf, is implied.
inline constexpr std::array<double, 14> kDurationBounds = {
    0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5, 5, 10};

// Durations in the buckets of kDurationBounds, with their sum.
class DurationHistogram {
  public:
    void observe(double seconds);
    /* Counts one duration (a negative one as 0). */

    // The cumulative counts, one per bound and the last for +Inf, and the sum in seconds.
    std::array<uint64_t, kDurationBounds.size() + 1> cumulative() const;
    double sum_seconds() const;

  private:
    std::array<std::atomic<uint64_t>, kDurationBounds.size() + 1> buckets_{};
    std::atomic<uint64_t> sum_ns_{0};
};

using MetricLabels = std::vector<std::pair<const char*, std::string>>;

// Builds the text exposition format: each family's HELP and TYPE once, then its samples.
class MetricsText {
  public:
    void family(const char* name, const char* type, const char* help);
    /* Starts a family; its samples follow. */
    void sample(const char* name, const MetricLabels& labels, uint64_t value);
    void sample(const char* name, const MetricLabels& labels, double value);
    /* One sample line; label values are escaped as the format wants. */
    void histogram(const char* name, const MetricLabels& labels,
                   const DurationHistogram& histogram);
    /* The _bucket lines (with "le" after labels), _sum and _count of one histogram. */
    const std::string& text() const { return text_; }

  private:
    void head(const char* name, const char* suffix, const MetricLabels& labels,
              const char* le = nullptr);

    std::string text_;
};

std::string metric_number(double value);
/* value as the format writes it: the shortest text that reads back as the same double,
   "+Inf", "-Inf" or "NaN". */
