/*
 * Assembles the element by appending to one string; integer division drops a started second, so
 * 1334024 samples at 11025 give DURATION 120.
 */
#include "fingerprint_xml.h"

std::string fingerprint_xml(int32_t algorithm, int64_t samples, int32_t rate,
                            const std::string& fingerprint) {
    std::string xml = "<FINGERPRINT ALGORITHM=\"";
    xml += std::to_string(algorithm);
    xml += "\" DURATION=\"";
    xml += std::to_string(samples / rate);
    xml += "\" SAMPLES=\"";
    xml += std::to_string(samples);
    xml += "\">";
    xml += fingerprint;
    xml += "</FINGERPRINT>";
    return xml;
}
