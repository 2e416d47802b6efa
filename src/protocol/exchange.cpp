#include "protocol/exchange.h"

#include "net/http_client.h"
#include "platform/memory.h"
#include "platform/strings.h"
#include "protocol/body_pipeline.h"
#include "protocol/protocol_errors.h"
#include "xml/xml_parse.h"
#include "xml/xml_render.h"

namespace {

// Copies pointers, not strings, so the request and the header block must outlive the fetch. A null
// method is sent as GET.
HttpRequestInfo http_info_for(const ServiceRequest& request, const char* extra_headers) {
    HttpRequestInfo http{};
    http.method = (request.method && plat_strcmp(request.method, kSvcMethodPost) == 0)
                      ? kHttpMethodPost
                      : kHttpMethodGet;
    http.body = request.body;
    http.body_length = request.body_length;
    http.proxy_host = request.proxy_host;
    http.proxy_port = request.proxy_port;
    http.proxy_user = request.proxy_user;
    http.proxy_password = request.proxy_password;
    http.user_agent = request.user_agent;
    http.content_type = request.content_type;
    http.extra_headers = extra_headers;
    return http;
}

// Hands a body to the caller's outs, or drops it when the caller asked for none.
void hand_out(uint8_t* body, uint32_t length, uint8_t** body_out, uint32_t* length_out) {
    // Both outs are needed to hand over ownership; with only one given, the body is freed and that
    // out stays as it was.
    if (body_out && length_out) {
        *body_out = body;
        *length_out = length;
    } else {
        plat_free(body);
    }
}

}  // namespace

uint32_t svc_fetch_service_key(uint32_t* response_length, ServiceRequest* request,
                               TransferInfo* info, uint8_t** response_body) {
    if (!request || !info) {
        return kSvcBadArgument;
    }
    // Only protocol, version and the bare suite: the service answers with its key.
    TransferInfo probe{};
    probe.protocol = info->protocol;
    probe.protocol_version = info->protocol_version;
    probe.encryption = info->encryption;
    char* headers = nullptr;
    uint32_t result = svc_encode_request(nullptr, &probe, &headers, nullptr, 0, nullptr);
    if (result != kSvcOk) {
        return result;
    }
    ServiceRequest bodiless = *request;
    bodiless.body = nullptr;
    bodiless.body_length = 0;
    HttpRequestInfo http = http_info_for(bodiless, headers);
    uint8_t* body = nullptr;
    uint32_t body_length = 0;
    char* header_text = nullptr;
    result = http_fetch(&http, request->url, &body, &body_length, nullptr, nullptr, &header_text);
    plat_free(headers);
    if (result != 0) {
        plat_free(body);
        plat_free(header_text);
        return result;
    }
    TransferInfo parsed{};
    result = svc_parse_headers(header_text, &parsed);
    if (result == kSvcOk) {
        result = svc_check_status(&parsed, body, body_length);
    }
    if (result != kSvcOk) {
        hand_out(body, body_length, response_body, response_length);
        plat_free(header_text);
        return result;
    }
    plat_free(body);
    if (!plat_has_text(parsed.accept_encryption) || !plat_has_text(parsed.own_public_key)) {
        plat_free(header_text);
        return kSvcNoServiceKey;
    }
    result = svc_adopt_service_key(info, parsed.accept_encryption, parsed.own_public_key);
    plat_free(header_text);
    return result;
}

uint32_t svc_exchange(ServiceRequest* request, TransferInfo* info, const char* request_text,
                      uint32_t request_length, uint8_t** response_body, uint32_t* response_length) {
    if (!request || !info) {
        return kSvcBadArgument;
    }
    uint32_t result = kSvcOk;
    if (plat_has_text(info->encryption) && !info->service_key) {
        result = svc_fetch_service_key(response_length, request, info, response_body);
        if (result != kSvcOk) {
            return result;
        }
    }
    if (!info->own_private_key) {
        result = svc_make_own_keys(info);
        if (result != kSvcOk) {
            return result;
        }
    }
    result = svc_encode_request_with(
        request->streams, &request->body, info, &request->extra_headers,
        reinterpret_cast<const uint8_t*>(request_text), request_length, &request->body_length);
    if (result != kSvcOk) {
        return result;
    }
    HttpRequestInfo http = http_info_for(*request, request->extra_headers);
    ServiceResponse response{};
    result = http_fetch(&http, request->url, &response.body, &response.body_length, nullptr,
                        nullptr, &response.header_text);
    plat_free(request->body);
    request->body = nullptr;
    request->body_length = 0;
    plat_free(request->extra_headers);
    request->extra_headers = nullptr;
    if (result != 0) {
        plat_free(response.body);
        plat_free(response.header_text);
        return result;
    }
    result = svc_decode_response_with(request->streams, info, &response);
    hand_out(response.body, response.body_length, response_body, response_length);
    plat_free(response.header_text);
    return result;
}

uint32_t svc_exchange_document(ServiceRequest* request, TransferInfo* info,
                               uXMLElement* request_root, uXMLElement** response_root) {
    char* text = uXMLRenderToStrEx(request_root, true, true, true);
    if (!text) {
        return kSvcNoMemory;
    }
    // The length leaves out the terminating zero, so that zero is not part of what is sent.
    uint32_t length = plat_strlen(text);
    uint8_t* body = nullptr;
    uint32_t body_length = 0;
    uint32_t result = svc_exchange(request, info, text, length, &body, &body_length);
    // The plain text is encoded afresh for the new key. This is an if, not a loop: a second
    // refusal is returned to the caller.
    if (result == kSvcKeyRefused) {
        // The answer that refused our key carried the service's current one, already adopted.
        plat_free(body);
        // Cleared because the second exchange can fail before it sets the outs; the final
        // plat_free would otherwise free the old block again.
        body = nullptr;
        body_length = 0;
        result = svc_exchange(request, info, text, length, &body, &body_length);
    }
    plat_free(text);
    // The parser gets no length and depends on the terminating zero that decoding puts after the
    // body.
    if (result == kSvcOk && body && body_length > 0 && response_root) {
        result = uXMLParseStr(reinterpret_cast<const char*>(body), response_root);
    }
    plat_free(body);
    return result;
}
