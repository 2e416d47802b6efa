#include "admin/hour_chart.h"

#include <algorithm>
#include <map>

#include "admin/html.h"

namespace {

constexpr int64_t kHour = 3600;
constexpr int kWidth = 960;
constexpr int kHeight = 240;
constexpr int kLeft = 56;
constexpr int kRight = 8;
constexpr int kTop = 12;
constexpr int kBottom = 30;
constexpr int kLabelEvery = 6;

// The smallest of 1, 2, 5 times a power of ten at or above value, so the scale reads easily.
uint64_t round_scale(uint64_t value) {
    uint64_t step = 1;
    for (;;) {
        for (uint64_t factor : {1u, 2u, 5u}) {
            if (step * factor >= value) {
                return step * factor;
            }
        }
        step *= 10;
    }
}

}  // namespace

std::string chart_since(int64_t now) {
    const int64_t hour_start = now - now % kHour;
    return store_timestamp_at(hour_start - (kChartHours - 1) * kHour);
}

std::string hour_chart_svg(const std::vector<HourCount>& hours, int64_t now, uint64_t* total) {
    const int64_t first = now - now % kHour - (kChartHours - 1) * kHour;
    std::map<std::string, uint64_t> by_hour;
    for (const HourCount& hour : hours) {
        by_hour[hour.hour] += hour.submissions;
    }
    std::vector<std::string> labels;
    std::vector<uint64_t> counts;
    *total = 0;
    for (int i = 0; i < kChartHours; ++i) {
        const std::string hour = store_timestamp_at(first + i * kHour).substr(0, 13);
        const auto found = by_hour.find(hour);
        labels.push_back(hour);
        counts.push_back(found == by_hour.end() ? 0 : found->second);
        *total += counts.back();
    }
    const uint64_t scale =
        round_scale(std::max<uint64_t>(1, *std::max_element(counts.begin(), counts.end())));
    const double plot_width = kWidth - kLeft - kRight;
    const double plot_height = kHeight - kTop - kBottom;
    const double slot = plot_width / kChartHours;

    std::string svg = "<svg class=\"chart\" viewBox=\"0 0 " + std::to_string(kWidth) + " " +
                      std::to_string(kHeight) +
                      "\" role=\"img\" aria-labelledby=\"chart-title\">"
                      "<title id=\"chart-title\">Submissions per hour, last 48 hours: " +
                      grouped_number(*total) + " in all</title>";
    // The scale: 0, half and the top, each a line across with its number to the left.
    for (const uint64_t mark : {uint64_t{0}, scale / 2, scale}) {
        if (mark == scale / 2 && (scale < 2 || scale % 2 != 0)) {
            continue;
        }
        const double y = kTop + plot_height * (1.0 - static_cast<double>(mark) / scale);
        const std::string at = std::to_string(static_cast<int>(y + 0.5));
        svg += "<line class=\"grid\" x1=\"" + std::to_string(kLeft) + "\" x2=\"" +
               std::to_string(kWidth - kRight) + "\" y1=\"" + at + "\" y2=\"" + at + "\"/>";
        svg += "<text class=\"scale\" x=\"" + std::to_string(kLeft - 6) + "\" y=\"" +
               std::to_string(static_cast<int>(y + 4.5)) + "\">" + grouped_number(mark) + "</text>";
    }
    for (int i = 0; i < kChartHours; ++i) {
        const double height = plot_height * static_cast<double>(counts[i]) / scale;
        const double x = kLeft + slot * i + 1;
        const std::string when = labels[i].substr(0, 10) + " " + labels[i].substr(11, 2) + ":00";
        svg += "<rect class=\"bar\" x=\"" + std::to_string(static_cast<int>(x)) + "\" y=\"" +
               std::to_string(static_cast<int>(kTop + plot_height - height)) + "\" width=\"" +
               std::to_string(static_cast<int>(slot - 2)) + "\" height=\"" +
               std::to_string(static_cast<int>(height + 0.5)) + "\"><title>" + when +
               " UTC: " + grouped_number(counts[i]) +
               (counts[i] == 1 ? " submission" : " submissions") + "</title></rect>";
        if (i % kLabelEvery == 0) {
            svg += "<text class=\"hour\" x=\"" + std::to_string(static_cast<int>(x)) + "\" y=\"" +
                   std::to_string(kHeight - 10) + "\">" + labels[i].substr(11, 2) + ":00</text>";
        }
    }
    svg += "</svg>";
    return svg;
}
