// Where the diagnostics log's switch lives and what its monthly file is called.
#pragma once

#include <cstdint>
#include <string>

#include "platform/os/time.h"

inline constexpr char kLogRegistryKey[] = "Software\\Murlowick";
inline constexpr char kLogSwitchValue[] = "sonotype_sdk_logging";

bool log_switch_on();
/* True only when the current user's switch value exists, is a 32-bit number and is not 0. */

std::u16string log_monthly_name(const OsSystemTime& time);
/* "wom_log_YYYYMM.txt" for the month of the given local time; no directory. */
