// The upload of one TrackSubmit: a whole opaque submit cycle, every step in the log.
#include <cstring>
#include <utility>

#include "net/net_errors.h"
#include "opaque/opaque.h"
#include "platform/os/sync.h"
#include "platform/plat_ptr.h"
#include "platform/strings.h"
#include "submit/service_answer.h"
#include "submit/submit_log.h"
#include "submit/track_submit.h"
#include "submit/upload_streams.h"
#include "xml/xml_render.h"

namespace {

// Submit tries again only on the low word of the socket layer's time-out, whatever the area
// that passed it on.
constexpr uint32_t kRetriedLowWord = kNetTimeout & 0xFFFF;

// The same word as the name Create gives the document's root element.
constexpr const char* kDataType = "TRACK_SUBMIT";
constexpr const char* kEncoding = "PREDEF-ENTITY";

// The getters give null for an unset field. Submit passes the ident and the override URL through
// here, so QVOSIFSubmit gets an empty text in place of null.
const char* or_empty(const char* text) {
    return text != nullptr ? text : "";
}

}  // namespace

// Runs initialize, streams, proxy, validation, submit and shutdown in that order. Once
// QVOSIFInitialize has succeeded, each way out goes through QVOSIFShutdown, and a new early return
// must keep to that.
int32_t TrackSubmit::Submit(uint32_t retry_budget, UploadStreams* streams) {
    // Cleared before the document check, so that even a call ending in kSubmitWrongState leaves
    // nothing of an earlier upload in the getters.
    upload_error_ = 0;
    service_code_ = 0;
    service_answer_.reset();
    if (document_ == nullptr) {
        return kSubmitWrongState;
    }
    // The log's wide texts are made only for a log that writes: with none, or one switched
    // off, every line below is dropped unformatted.
    const bool logging = log_ != nullptr && !log_->disabled();
    SubmitLogText ident(logging ? submit_ident() : nullptr);
    submit_log(log_, kLogInfo, u"******");
    submit_log(log_, kLogInfo, u"Submitting track submit %ws.", ident.get());

    submit_log(log_, kLogInfo, u"Initializing opaque submit.");
    uint32_t code = QVOSIFInitialize();
    if (code != 0) {
        submit_log(log_, kLogError, u"Error (0x%X) from QVOSIFInitialize.", code);
        upload_error_ = code;
        return kSubmitUploadFailed;
    }
    if (streams != nullptr) {
        // Lending cannot fail; only its result of 0 comes back.
        (void)QVOSIFSetStreams(streams->get());
    }

    // The host alone decides whether a proxy is used; without one, the stored port, user and
    // password are not read.
    if (plat_has_text(proxy_host())) {
        submit_log(log_, kLogInfo, u"Setting proxy info.");
        code = QVOSIFSetProxyInfo(proxy_host(), static_cast<uint16_t>(proxy_port_), proxy_user(),
                                  proxy_password());
        if (code != 0) {
            // Shutting down cannot fail; only its result of 0 comes back.
            (void)QVOSIFShutdown();
            SubmitLogText host(proxy_host());
            submit_log(log_, kLogError, u"Error (0x%X) from QVOSIFSetProxyInfo(%ws, %d).", code,
                       host.get(), proxy_port_);
            // This is still the proxy call's code, because the shutdown's result was not stored in
            // code.
            upload_error_ = code;
            return kSubmitUploadFailed;
        }
    }

    submit_log(log_, kLogInfo, u"Setting validation info.");
    // A missing text is only logged. The cycle goes on, and the result of QVOSIFSetValidationInfo
    // decides whether it ends here.
    if (!plat_has_text(user_ident()) || !plat_has_text(user_ident_tag())) {
        submit_log(log_, kLogError, u"Missing user validation info for opaque submit!");
    }
    if (!plat_has_text(client_ident()) || !plat_has_text(client_ident_tag())) {
        submit_log(log_, kLogError, u"Missing client validation info for opaque submit!");
    }
    code = QVOSIFSetValidationInfo(user_ident(), user_ident_tag(), client_ident(),
                                   client_ident_tag(), client_version());
    if (code != 0) {
        submit_log(log_, kLogError, u"Error (0x%X) from QVOSIFSetValidationInfo.", code);
        // As above: the shutdown's result is always 0.
        (void)QVOSIFShutdown();
        upload_error_ = code;
        return kSubmitUploadFailed;
    }

    // From here on a failure is noted in result instead of returned, so control reaches the
    // shutdown at the end.
    int32_t result = kSubmitOk;
    submit_log(log_, kLogInfo, u"Rendering the submit.");
    // Rendered once, before the loop, so that every attempt sends the same bytes.
    PlatPtr<char> text(uXMLRenderToStr(document_, false));
    if (!text) {
        submit_log(log_, kLogError, u"TrackSubmit's uXMLRenderToStr failed.");
        // No interface call failed here, so upload_error_ stays 0.
        result = kSubmitMissing;
    } else {
        const uint32_t length = static_cast<uint32_t>(std::strlen(text.get()));
        submit_log(log_, kLogInfo, u"Submitting %d bytes (%ws).", length, ident.get());
        // The check only saves converting the URL for a log that drops it; the submit below uses
        // the URL either way.
        if (logging && plat_has_text(override_url())) {
            SubmitLogText url(override_url());
            submit_log(log_, kLogInfo, u"Using override URL: %ws.", url.get());
        }

        uint32_t service_code = 0;
        PlatPtr<char> response;
        uint32_t started = 0;
        // The budget counts the repeats, not the first attempt: with 2, calls are made at retries
        // 0, 1 and 2, and the third ends the loop whatever its code. With 0 there is a single
        // call. There is no pause between attempts.
        for (uint32_t retries = 0;; ++retries) {
            // Taken anew for each attempt, so the times logged cover one attempt and not the whole
            // loop.
            started = os_tick_count_ms();
            code = QVOSIFSubmit(kDataType, "", or_empty(submit_ident()), kEncoding, text.get(),
                                length, or_empty(override_url()), &service_code, response.out());
            if ((code & 0xFFFF) != kRetriedLowWord || retries >= retry_budget) {
                break;
            }
            submit_log(log_, kLogWarning,
                       u"Retrying after failing (0x%08x) to upload the track submit in %d ms.",
                       code, os_tick_count_ms() - started);
            // Drops what the timed-out attempt may have left, so that the code and answer reported
            // later come from the last attempt.
            service_code = 0;
            response.reset();
        }

        // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
        // gives 0x20, or 32 ms.
        const uint32_t took = os_tick_count_ms() - started;
        if (code != 0) {
            SubmitLogText answer(response.get());
            submit_log(log_, kLogError, u"Error (0x%08x) from QVOSIFSubmit.", code);
            submit_log(log_, kLogWarning, u"Failed upload took %d ms.", took);
            submit_log(log_, kLogError, u"Opaque submit result code: 0x%08x. response XML:\n%ws",
                       service_code, answer.get());
            upload_error_ = code;
            // The code must be read from the response before the next line moves it away, after
            // which response holds nothing.
            service_code_ = submit_service_code(response.get());
            // The object now owns the text, so the pointer from service_answer() holds until the
            // next Submit or the object's end.
            service_answer_ = std::move(response);
            result = kSubmitUploadFailed;
        } else {
            submit_log(log_, kLogInfo, u"Successfully, opaquely submitted data in %d ms.", took);
        }
    }

    submit_log(log_, kLogInfo, u"Shutting down opaque submit.");
    // Reached after an upload, a failed upload and a failed rendering alike. Its code is only
    // logged: result and upload_error_ keep what the submit itself gave.
    code = QVOSIFShutdown();
    if (code != 0) {
        submit_log(log_, kLogError, u"Error (0x%X) from QVOSIFShutdown.", code);
    }
    return result;
}
