#include "manager/submit_ident.h"

#include "manager/manager_text.h"
#include "platform/os/time.h"
#include "platform/strings.h"

namespace {

// The "%c" stamp is read into this much room.
constexpr uint32_t kStampRoom = 128;

}  // namespace

BSTR make_submit_ident(const char16_t* work_order_id) {
    char16_t stamp[kStampRoom] = {};
    // A stamp that does not fit leaves the buffer empty; the ident then ends at ":".
    (void)os_time_stamp(os_local_time(), stamp, kStampRoom);
    if (!plat_has_text(work_order_id)) {
        return bstr_concat(u"no_woid", u":", stamp);
    }
    BSTR head = bstr_concat(u"woid_", work_order_id, u":");
    BSTR ident = head == nullptr ? nullptr : bstr_concat(bstr_chars(head), stamp);
    SysFreeString(head);
    return ident;
}
