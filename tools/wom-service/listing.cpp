/*
 * Prints each record as a few labelled lines followed by its payload, then a closing count, all in
 * the order of the vector.
 */
#include "listing.h"

void print_submissions(const std::vector<SubmissionRecord>& submissions, std::FILE* out) {
    for (const SubmissionRecord& s : submissions) {
        std::fprintf(out, "submission %lld received %s\n", static_cast<long long>(s.id),
                     s.received.c_str());
        std::fprintf(out, "  client %s user %s session %s request %s\n", s.client_ident.c_str(),
                     s.user_ident.c_str(), s.session_id.c_str(), s.request_ident.c_str());
        std::fprintf(out, "  type %s subtype %s ident %s encoding %s\n", s.data_type.c_str(),
                     s.subtype.c_str(), s.submit_ident.c_str(), s.encoding.c_str());
        std::fprintf(out, "  payload %zu bytes:\n", s.payload.size());
        // Written by length rather than as a format or C string, so zero bytes and percent signs
        // in the payload come out unchanged.
        std::fwrite(s.payload.data(), 1, s.payload.size(), out);
        std::fputs("\n\n", out);
    }
    std::fprintf(out, "%zu submission%s\n", submissions.size(), submissions.size() == 1 ? "" : "s");
}
