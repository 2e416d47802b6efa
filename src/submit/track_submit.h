// One track's submission: the TRACK_SUBMIT document and everything its upload needs. Built on
// the manager's thread, then handed to the submission queue and used by the worker only.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/checked.h"
#include "platform/plat_ptr.h"
#include "platform/plat_secret.h"
#include "platform/text.h"
#include "submit/submit_results.h"
#include "xml/xml_tree.h"

class DiagnosticsLog;
class UploadStreams;

inline constexpr uint32_t kSubmitOverrideUrlChars = 259;

class TrackSubmit {
  public:
    explicit TrackSubmit(DiagnosticsLog* log);
    /* The log is not owned and may be null (nothing is then logged). */
    ~TrackSubmit();
    TrackSubmit(const TrackSubmit&) = delete;
    TrackSubmit& operator=(const TrackSubmit&) = delete;

    WOM_WUR int32_t Create(const char* version);
    /* Starts the TRACK_SUBMIT document, with VERSION when version is given; the object owns it.
       kSubmitWrongState when there is one already, kSubmitNoMemory, kSubmitDocumentFailed
       (no document kept), else kSubmitOk. */
    void ReleaseDocument();
    /* Frees the document, if any; Create may start a new one. */

    WOM_WUR int32_t SetUserValidation(const char16_t* user_ident, const char16_t* user_ident_tag);
    /* Keeps UTF-8 copies of the two (a null or unconvertible text keeps none). Always
       kSubmitOk. */
    WOM_WUR int32_t SetOverrideUrl(const char* url);
    /* Keeps a copy of url cut to kSubmitOverrideUrlChars; null or empty clears it.
       kSubmitNoMemory (none kept), else kSubmitOk. */
    WOM_WUR int32_t SetClientInfo(const char16_t* client_ident, const char16_t* client_ident_tag,
                                  const char16_t* client_name, const char16_t* client_version);
    /* Keeps UTF-8 copies of ident and tag and writes CLIENT_ID, CLIENT_VERSION and CLIENT_NAME
       on the document, in that order, stopping at the first failure. kSubmitWrongState without a
       document, kSubmitMissing for a null or unconvertible ident, version or name,
       kSubmitDocumentFailed when an attribute cannot be set, else kSubmitOk. */
    WOM_WUR int32_t SetProxyInfo(const char16_t* host, int32_t port, const char16_t* user,
                                 const char16_t* password);
    /* Keeps UTF-8 copies of the four (a null or empty host keeps none, meaning no proxy) and
       the port; the password's copy is wiped when it goes. Always kSubmitOk. */
    WOM_WUR int32_t SetSubmitIdent(const char16_t* ident);
    /* Keeps a UTF-8 copy of ident; null or empty clears it. Always kSubmitOk. */

    WOM_WUR int32_t AddMediaIdentifiers(const char16_t* toc, const char16_t* mui,
                                        const char16_t* media_id);
    /* Adds the given ones under MEDIA_IDENTIFIERS (made when missing), in the ANSI code page.
       kSubmitMissing when all three are null or none of them could be added,
       kSubmitWrongState without a document, else kSubmitOk. */
    WOM_WUR int32_t AddFingerprintData(int32_t track_number, const char* data_kind,
                                       const void* data, uint32_t length);
    /* Parses length bytes of data, the generator's fingerprint text (one FINGERPRINT or a
       FINGERPRINTS list; any bytes give a result, never harm), and appends copies of its
       FINGERPRINT elements under FINGERPRINTS with TRACK_ORDINAL track_number and their source
       description. kSubmitWrongState without a document, kSubmitMissing for a data_kind other
       than "CDDA" or a list without a FINGERPRINT, kSubmitDocumentFailed for data that does not
       parse or a step that fails (the fingerprints added before it stay), else kSubmitOk. */
    WOM_WUR int32_t AddSourceInfo(uXMLElement* element, const char16_t* file_name,
                                  const char16_t* encoding_type, const char16_t* encoding_detail,
                                  int32_t bit_rate, const char16_t* bit_rate_type);
    /* Appends SOURCE_FILE to element; a partly built one is taken out again. kSubmitMissing for
       a null element or a part that could not be added, kSubmitNoMemory when SOURCE_FILE itself
       cannot be made, else kSubmitOk. */

    WOM_WUR int32_t Submit(uint32_t retry_budget, UploadStreams* streams = nullptr);
    /* Renders the document and uploads it in one cycle of the opaque submit interface, trying
       the submit again at once, up to retry_budget more times, while it times out; streams (may
       be null, else the caller's for the call) are lent to the cycle. Returns kSubmitOk
       (uploaded), kSubmitUploadFailed (an interface call failed; upload_error() has its code),
       kSubmitMissing (rendering failed) or kSubmitWrongState (no document). */
    // The code of the interface call that made the last Submit fail with kSubmitUploadFailed;
    // 0 before any Submit and after one that ended otherwise.
    uint32_t upload_error() const { return upload_error_; }
    // What the service answered when the last Submit failed with an answer from it: the CODE it
    // said no with (submit_service_code) and its response document as text (UTF-8). 0 and null
    // before any Submit, after a success and when no document came back.
    int32_t service_code() const { return service_code_; }
    const char* service_answer() const { return service_answer_.get(); }

    // What the upload reads; null stands for an empty field.
    const uXMLElement* document() const { return document_; }
    const char* override_url() const { return override_url_.get(); }
    const char* proxy_host() const { return proxy_host_.get(); }
    int32_t proxy_port() const { return proxy_port_; }
    const char* proxy_user() const { return proxy_user_.get(); }
    const char* proxy_password() const { return proxy_password_.get(); }
    const char* user_ident() const { return user_ident_.get(); }
    const char* user_ident_tag() const { return user_ident_tag_.get(); }
    const char* client_ident() const { return client_ident_.get(); }
    const char* client_ident_tag() const { return client_ident_tag_.get(); }
    const char* client_version() const { return client_version_.get(); }
    const char* submit_ident() const { return submit_ident_.get(); }
    DiagnosticsLog* log() const { return log_; }

  private:
    struct Utf8Free {
        void operator()(char* text) const { text_free(&text); }
    };
    // A UTF-8 text converted from the host's wide form, released with text_free.
    using Utf8Text = std::unique_ptr<char, Utf8Free>;

    static Utf8Text ToUtf8(const char16_t* text) { return Utf8Text(text_wide_to_utf8(text)); }

    uXMLElement* document_ = nullptr;
    std::unique_ptr<char[]> override_url_;
    Utf8Text proxy_host_;
    int32_t proxy_port_ = 0;
    Utf8Text proxy_user_;
    PlatSecret proxy_password_;  // a plat_alloc copy, wiped when it goes
    Utf8Text user_ident_;
    Utf8Text user_ident_tag_;
    Utf8Text client_ident_;
    Utf8Text client_ident_tag_;
    Utf8Text client_version_;
    Utf8Text submit_ident_;
    DiagnosticsLog* log_;
    uint32_t upload_error_ = 0;
    int32_t service_code_ = 0;
    PlatPtr<char> service_answer_;
};
