// The service address a user may set in the registry in place of the built-in one.
#include "log/log_settings.h"
#include "manager/manager_constants.h"
#include "manager/work_order_manager.h"
#include "platform/os/registry.h"
#include "platform/text.h"

void CWorkOrderManager::ReadOverrideUrl() {
    OsRegKey key = nullptr;
    if (os_reg_open_key(os_reg_current_user(), kLogRegistryKey, 0, kRegKeyRead, &key) != kRegOk) {
        return;
    }
    // One byte beyond the value's room, so a value stored without its terminator still ends.
    uint8_t value[kOverrideUrlBytes + 1] = {};
    uint32_t size = kOverrideUrlBytes;
    uint32_t type = kRegTypeNone;
    int32_t result = os_reg_query_value(key, kOverrideUrlValue, &type, value, &size);
    // Closing a key that was opened for reading cannot lose anything.
    (void)os_reg_close_key(key);
    if (result != kRegOk || type != kRegTypeString || value[0] == 0) {
        return;
    }
    text_free(&override_url_);
    override_url_ = text_ansi_to_utf8(reinterpret_cast<const char*>(value));
}
