// Marks a result that reports an error, so dropping it is a compile-time warning. A deliberate
// discard is written as (void) with the reason beside it.
//
// Left unmarked: the release calls (plat_free, uXMLFreeElement, uXMLReleaseElement,
// svc_transfer_clear, svc_identity_clear), which fail only for a stopped layer or a null handle
// where the caller has nothing left to mend and which sit on every cleanup path; the tree's
// uXMLAddChild and uXMLRemoveChild, which cannot fail; and file_store_error, which hands back
// the code it was given.
#pragma once

#define WOM_WUR [[nodiscard]]
