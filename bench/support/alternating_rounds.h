// Two sides measured in one process, round by round: each round times a batch of calls of one
// side, then of the other (the order swapped every round, so drift in clock speed or cache
// state falls on both), and the figure is the median of the rounds' time ratios. A ratio read
// this way holds on a shared or throttling machine where two separate runs would not.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

struct AlternatingResult {
    double ratio;    // median over rounds of ours / anchor, by time
    double ours_us;  // median time of one call
    double anchor_us;
};

// rounds (at least 1) rounds of calls_per_round (at least 1) calls of each side, called with no
// arguments, after one untimed batch of each: the medians over the rounds.
template <typename Ours, typename Anchor>
AlternatingResult run_alternating(int rounds, int calls_per_round, Ours&& ours, Anchor&& anchor) {
    auto time_batch = [calls_per_round](auto& side) {
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < calls_per_round; ++i) {
            side();
        }
        auto end = std::chrono::steady_clock::now();
        return std::chrono::duration<double, std::micro>(end - start).count() / calls_per_round;
    };
    // One untimed batch each, so first-use work (tables, caches, page faults) is not counted.
    time_batch(ours);
    time_batch(anchor);
    std::vector<double> ratios, ours_us, anchor_us;
    for (int round = 0; round < rounds; ++round) {
        double a, b;
        if (round % 2 == 0) {
            a = time_batch(ours);
            b = time_batch(anchor);
        } else {
            b = time_batch(anchor);
            a = time_batch(ours);
        }
        ratios.push_back(a / b);
        ours_us.push_back(a);
        anchor_us.push_back(b);
    }
    auto median = [](std::vector<double>& v) {
        std::sort(v.begin(), v.end());
        size_t n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    };
    return {median(ratios), median(ours_us), median(anchor_us)};
}

// One line per comparison: what, both medians per call, and the ratio of times.
inline void print_alternating(const char* what, const char* anchor_name,
                              const AlternatingResult& r) {
    std::printf("%-52s ours %9.2f us  %-21s %9.2f us  time ratio %.3f\n", what, r.ours_us,
                anchor_name, r.anchor_us, r.ratio);
}
