#include "log/log_settings.h"

#include "log/diagnostics_log.h"
#include "platform/os/registry.h"
#include "platform/wformat.h"

bool log_switch_on() {
    OsRegKey key = nullptr;
    if (os_reg_open_key(os_reg_current_user(), kLogRegistryKey, 0, kRegKeyRead, &key) != kRegOk) {
        return false;
    }
    uint32_t type = kRegTypeNone;
    uint32_t value = 0;
    uint32_t size = sizeof(value);
    int32_t result =
        os_reg_query_value(key, kLogSwitchValue, &type, reinterpret_cast<uint8_t*>(&value), &size);
    // The key was only read: closing it cannot lose a value.
    (void)os_reg_close_key(key);
    // A text "1" is not a switch: only a real number turns the log on.
    return result == kRegOk && type == kRegTypeDword && size == sizeof(value) && value != 0;
}

std::u16string log_monthly_name(const OsSystemTime& time) {
    return plat_wformat(kLogPathChars, u"wom_log_%4u%02u.txt", static_cast<uint32_t>(time.year),
                        static_cast<uint32_t>(time.month));
}
