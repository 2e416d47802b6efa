/*
 * Prepares two inputs of a submission: the protocol defaults of the transfer record and the SUBMIT
 * request added to the caller's tree. Both functions stop at the first checked failure and leave
 * what they have already attached in the caller's record or tree, so the cleanup is the caller's.
 */
#include "opaque/submit_request.h"

#include "platform/strings.h"
#include "protocol/envelope.h"
#include "protocol/protocol_errors.h"
#include "protocol/qvzip.h"

uint32_t qvosif_transfer_defaults(TransferInfo* info) {
    if (!info) {
        return kSvcBadArgument;
    }
    const struct {
        char* TransferInfo::*member;
        const char* value;
    } defaults[] = {
        {&TransferInfo::protocol, kProtocolName},
        {&TransferInfo::protocol_version, kProtocolVersion},
        {&TransferInfo::compression, kQvZipName},
        {&TransferInfo::encryption, kSuiteQvCrypt3},
        {&TransferInfo::accept_encryption, kSuiteQvCrypt3},
    };
    // The record must come in empty, since the pointers are overwritten without being freed.
    for (const auto& d : defaults) {
        info->*d.member = plat_strdup(d.value);
        if (!(info->*d.member)) {
            return kSvcNoMemory;
        }
    }
    return kSvcOk;
}

uint32_t qvosif_build_submit(uXMLElement* root, const char* ident, const char* data_type,
                             const char* subtype, const char* submit_ident, const char* encoding,
                             const char* payload, uint32_t payload_length) {
    uXMLElement* request = nullptr;
    uint32_t result = svc_new_request(&request, "SUBMIT", "OPAQUE", "DATA", nullptr, ident);
    if (result != kSvcOk) {
        return result;
    }
    // Attached before DATA is made, so a failure below leaves the request in the caller's tree and
    // not without an owner.
    uXMLAddChild(root, request);
    uXMLElement* data = uXMLCreateElement("DATA", nullptr);
    if (!data) {
        return kSvcNoMemory;
    }
    uXMLAddChild(request, data);
    // These three may be absent; one that cannot be copied goes missing, as it always has.
    (void)uXMLSetAttr(data, "TYPE", data_type);
    (void)uXMLSetAttr(data, "SUBTYPE", subtype);
    (void)uXMLSetAttr(data, "IDENT", submit_ident);
    // Checked, unlike the three above, because the receiver needs the encoding to read the
    // payload.
    result = uXMLSetAttr(data, "ENCODING", encoding);
    if (result != kSvcOk) {
        return result;
    }
    // Rendering writes the payload with the predefined entities: the "PREDEF-ENTITY" encoding.
    return uXMLSetTextN(data, payload, payload_length);
}
