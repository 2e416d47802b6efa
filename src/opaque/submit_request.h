// The pieces of one opaque submission that do not depend on the process-wide state: the
// protocol defaults of its transfer record and the SUBMIT command with its DATA.
#pragma once

#include <cstdint>

#include "platform/checked.h"
#include "protocol/transfer.h"
#include "xml/xml_tree.h"

inline constexpr const char* kQvosifIdentPrefix = "opaquesubmit";

WOM_WUR uint32_t qvosif_transfer_defaults(TransferInfo* info);
/* Fills a fresh record with protocol vrsp version 2, qv-zip, and qv-crypt-3 both ways. */

WOM_WUR uint32_t qvosif_build_submit(uXMLElement* root, const char* ident, const char* data_type,
                                     const char* subtype, const char* submit_ident,
                                     const char* encoding, const char* payload,
                                     uint32_t payload_length);
/* Appends the SUBMIT REQUEST (TYPE OPAQUE, INPUT DATA) with its DATA element to root. The
   payload becomes DATA's text; empty attribute values are left out. */
