/*
 * Writes each stored submission as a short block of text while the store walks through them, then
 * a closing count.
 */
#include "listing.h"

StoreStatus print_submissions(Store& store, std::FILE* out) {
    size_t count = 0;
    // The callback runs inside each_submission, so capturing count by reference is sound.
    StoreStatus status = store.each_submission([out, &count](const SubmissionRecord& s) {
        std::fprintf(out, "submission %lld received %s\n", static_cast<long long>(s.id),
                     s.received.c_str());
        std::fprintf(out, "  client %s user %s session %s request %s\n", s.client_ident.c_str(),
                     s.user_ident.c_str(), s.session_id.c_str(), s.request_ident.c_str());
        std::fprintf(out, "  type %s subtype %s ident %s encoding %s\n", s.data_type.c_str(),
                     s.subtype.c_str(), s.submit_ident.c_str(), s.encoding.c_str());
        std::fprintf(out, "  payload %zu bytes:\n", s.payload.size());
        // fwrite takes the length from the payload, so a zero byte in it does not cut it short.
        std::fwrite(s.payload.data(), 1, s.payload.size(), out);
        std::fputs("\n\n", out);
        ++count;
    });
    if (status.ok) {
        // Gives "0 submissions", "1 submission", "2 submissions".
        std::fprintf(out, "%zu submission%s\n", count, count == 1 ? "" : "s");
    }
    return status;
}
