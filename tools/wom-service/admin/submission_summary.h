// What the admin pages show of a stored submission's payload: its fingerprints, the generators
// that made them, and the document itself indented one element per line. Read with the tree's
// own XML parser; a payload that is not XML is described as such, never guessed at.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

struct FingerprintSummary {
    std::string generator;  // its GENERATOR, else "algorithm N" from ALGORITHM, else "unnamed"
    std::string track;      // its TRACK_ORDINAL, or empty
    std::vector<std::pair<std::string, std::string>> attributes;  // all of them, in order
    size_t text_bytes = 0;  // the length of its own text (the fingerprint data)
};

struct SubmissionSummary {
    bool parsed = false;                           // whether the payload is an XML document
    std::string root;                              // its root element's name
    std::vector<FingerprintSummary> fingerprints;  // every FINGERPRINT, in document order
    std::vector<std::string> generators;           // distinct, in order of first appearance
    std::string document;  // the document indented, when parsed and asked for
};

SubmissionSummary summarize_submission(const std::string& payload, bool with_document);
/* The summary of payload; with_document renders the indented document too (for one
   submission's page, not for every row of a list). Needs the memory layer started. */
