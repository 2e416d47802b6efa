/*
 * Splits the text at each ';' and every item at its first '=', accepting a single length within
 * range. The result gathers in a local that starts at the defaults and is copied out only on
 * success.
 */
#include "parameters.h"

#include <string_view>

namespace {

constexpr std::string_view kLengthKey = "length";

// Decimal digits only: a sign, a space or a fraction is a mistake in the request, not a value.
bool parse_seconds(std::string_view digits, int32_t* seconds) {
    if (digits.empty()) {
        return false;
    }
    int64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + (c - '0');
        // Checked per digit, so value is at most 4800 before the next step and cannot overflow on
        // long input. Leading zeros pass: "0120" gives 120.
        if (value > kMaxLengthSeconds) {
            return false;
        }
    }
    if (value < kMinLengthSeconds) {
        return false;
    }
    *seconds = static_cast<int32_t>(value);
    return true;
}

}  // namespace

int32_t parse_generator_parameters(const char* text, GeneratorParameters* out) {
    if (out == nullptr) {
        return kParametersBad;
    }
    GeneratorParameters parsed;
    if (text == nullptr || *text == '\0') {
        *out = parsed;
        return kParametersOk;
    }
    bool have_length = false;
    std::string_view rest(text);
    while (true) {
        size_t end = rest.find(';');
        std::string_view item = rest.substr(0, end);
        size_t equals = item.find('=');
        if (equals == std::string_view::npos) {
            return kParametersBad;
        }
        std::string_view key = item.substr(0, equals);
        if (key != kLengthKey || have_length ||
            !parse_seconds(item.substr(equals + 1), &parsed.length_seconds)) {
            return kParametersBad;
        }
        have_length = true;
        if (end == std::string_view::npos) {
            break;
        }
        // A trailing ';' leaves an empty item, which has no '=' and is refused, so "length=60;" is
        // bad.
        rest.remove_prefix(end + 1);
    }
    *out = parsed;
    return kParametersOk;
}
