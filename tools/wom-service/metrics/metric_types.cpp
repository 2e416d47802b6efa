/*
 * Collects durations into histogram buckets and writes metrics as exposition text. observe() adds
 * to one plain bucket and to a sum in nanoseconds; cumulative() turns the buckets into running
 * totals only when they are read. MetricsText appends to one string, so a caller writes family()
 * first and that family's samples right after it, with head() building the part of each line
 * before the value.
 */
#include "metric_types.h"

#include <charconv>
#include <cmath>

void DurationHistogram::observe(double seconds) {
    // Written as a negated test so that NaN, which compares false with everything, also becomes 0.
    if (!(seconds > 0)) {
        seconds = 0;
    }
    size_t bucket = 0;
    // Bounds are inclusive: 0.001 s passes 0.0005, stops at 0.001 and lands in bucket 1. 12 s
    // passes all 14 bounds and lands in bucket 14, the +Inf one.
    while (bucket < kDurationBounds.size() && seconds > kDurationBounds[bucket]) {
        ++bucket;
    }
    buckets_[bucket].fetch_add(1, std::memory_order_relaxed);
    // Whole nanoseconds let the sum be an integer atomic: 0.0015 s adds 1500000. The bucket and
    // the sum are two separate steps, so a reader may see one without the other for a moment.
    sum_ns_.fetch_add(static_cast<uint64_t>(std::llround(seconds * 1e9)),
                      std::memory_order_relaxed);
}

std::array<uint64_t, kDurationBounds.size() + 1> DurationHistogram::cumulative() const {
    std::array<uint64_t, kDurationBounds.size() + 1> counts{};
    uint64_t running = 0;
    for (size_t i = 0; i < counts.size(); ++i) {
        // Each bucket is loaded once and added on, so the result never falls from one bound to the
        // next: buckets 2, 0, 1 give 2, 2, 3.
        running += buckets_[i].load(std::memory_order_relaxed);
        counts[i] = running;
    }
    return counts;
}

double DurationHistogram::sum_seconds() const {
    return static_cast<double>(sum_ns_.load(std::memory_order_relaxed)) / 1e9;
}

std::string metric_number(double value) {
    if (std::isnan(value)) {
        return "NaN";
    }
    if (std::isinf(value)) {
        return value > 0 ? "+Inf" : "-Inf";
    }
    // Plain decimals where they stay short ("0.0005" rather than "5e-04"); the shortest form
    // that reads back the same either way.
    const double size = std::fabs(value);
    // 0.000001 and 250 are written plainly, 1e15 and above with an exponent. Zero is named apart
    // because it lies below the 1e-6 limit.
    const auto format = size == 0 || (size >= 1e-6 && size < 1e15) ? std::chars_format::fixed
                                                                   : std::chars_format::general;
    char text[64];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, value, format);
    return ec == std::errc() ? std::string(text, end) : "NaN";
}

namespace {

// A label value inside its quotes: backslash, double quote and line feed escaped.
void append_label_value(std::string* out, const std::string& value) {
    // Each character is looked at once, so a backslash added here is not escaped a second time.
    for (char c : value) {
        if (c == '\\') {
            *out += "\\\\";
        } else if (c == '"') {
            *out += "\\\"";
        } else if (c == '\n') {
            *out += "\\n";
        } else {
            out->push_back(c);
        }
    }
}

}  // namespace

// help is copied as it stands, so it must hold no line feed.
void MetricsText::family(const char* name, const char* type, const char* help) {
    text_ += "# HELP ";
    text_ += name;
    text_ += ' ';
    text_ += help;
    text_ += "\n# TYPE ";
    text_ += name;
    text_ += ' ';
    text_ += type;
    text_ += '\n';
}

void MetricsText::head(const char* name, const char* suffix, const MetricLabels& labels,
                       const char* le) {
    text_ += name;
    text_ += suffix;
    // Without labels and without le the braces are left out: "name 5", not "name{} 5".
    if (labels.empty() && !le) {
        text_ += ' ';
        return;
    }
    text_ += '{';
    bool first = true;
    for (const auto& [label, value] : labels) {
        if (!first) {
            text_ += ',';
        }
        first = false;
        text_ += label;
        text_ += "=\"";
        append_label_value(&text_, value);
        text_ += '"';
    }
    if (le) {
        // first is still true when there were no labels, and then no comma goes before le.
        text_ += first ? "le=\"" : ",le=\"";
        text_ += le;
        text_ += '"';
    }
    text_ += "} ";
}

void MetricsText::sample(const char* name, const MetricLabels& labels, uint64_t value) {
    head(name, "", labels);
    // Integers are not sent through double, which would lose exactness above 2^53.
    text_ += std::to_string(value);
    text_ += '\n';
}

void MetricsText::sample(const char* name, const MetricLabels& labels, double value) {
    head(name, "", labels);
    text_ += metric_number(value);
    text_ += '\n';
}

void MetricsText::histogram(const char* name, const MetricLabels& labels,
                            const DurationHistogram& histogram) {
    // Read once and used for every bucket line and for _count.
    const auto counts = histogram.cumulative();
    for (size_t i = 0; i < counts.size(); ++i) {
        const std::string le =
            i < kDurationBounds.size() ? metric_number(kDurationBounds[i]) : "+Inf";
        head(name, "_bucket", labels, le.c_str());
        text_ += std::to_string(counts[i]);
        text_ += '\n';
    }
    head(name, "_sum", labels);
    text_ += metric_number(histogram.sum_seconds());
    text_ += '\n';
    // The +Inf bucket's count, so the two always agree in one reading.
    head(name, "_count", labels);
    text_ += std::to_string(counts.back());
    text_ += '\n';
}
