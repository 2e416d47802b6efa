// Marks a result that reports an error, so dropping it is a compile-time warning. A deliberate
// discard is written as (void) with the reason beside it.
#pragma once

#define WOM_WUR [[nodiscard]]
