// The ident a submission carries: "woid_<id>" (or "no_woid" without an id), ":" and the local
// time in the run-time's "%c" form.
#pragma once

#include "platform/com/bstr.h"

BSTR make_submit_ident(const char16_t* work_order_id);
/* A new BSTR; null when memory runs out. */
