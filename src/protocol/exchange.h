// One exchange with the service: keys in place, body encoded, POST, status judged, answer
// decoded; and at the top a request document in, a response document out, with one retry
// when the service refuses our key.
#pragma once

#include <cstdint>

#include "platform/checked.h"
#include "protocol/qvzip.h"
#include "protocol/transfer.h"
#include "xml/xml_tree.h"

inline constexpr const char* kSvcMethodPost = "POST";
inline constexpr const char* kSvcMethodGet = "GET";

// The connection settings of one submission. The strings and the streams are borrowed from
// whoever filled the record; body and extra headers belong to the exchange in progress and are
// set and cleared by it.
struct ServiceRequest {
    const char* method;  // "POST" or "GET"; any other name is sent as GET
    uint8_t* body;
    uint32_t body_length;
    const char* proxy_host;  // empty or null: direct
    uint32_t proxy_port;
    const char* proxy_user;
    const char* proxy_password;
    const char* user_agent;
    const char* content_type;
    char* extra_headers;
    const char* url;
    QvZipStreams* streams;  // kept zlib state for the bodies; null: set up for each body
};

// One answer as the HTTP client handed it back; every block is owned by the record's holder.
struct ServiceResponse {
    char* header_text;
    uint8_t* body;
    uint32_t body_length;
};

WOM_WUR uint32_t svc_exchange_document(ServiceRequest* request, TransferInfo* info,
                                       uXMLElement* request_root, uXMLElement** response_root);
/* Renders request_root with declaration, exchanges it and parses the answer into the caller's
   *response_root (left untouched when the answer has no body). When the service refuses our key the
   exchange is made once more with the key it offered. kSvcNoMemory when rendering fails, the codes
   of svc_exchange and uXMLParseStr, else kSvcOk. */

WOM_WUR uint32_t svc_exchange(ServiceRequest* request, TransferInfo* info, const char* request_text,
                              uint32_t request_length, uint8_t** response_body,
                              uint32_t* response_length);
/* Sends request_text and hands back the decoded answer body (plat_free) with its length,
   terminating zero included; after a status failure the raw body instead. kSvcBadArgument for a
   null request or info, the codes of svc_fetch_service_key, svc_make_own_keys, svc_encode_request,
   http_fetch and svc_decode_response, else kSvcOk. */

WOM_WUR uint32_t svc_fetch_service_key(uint32_t* response_length, ServiceRequest* request,
                                       TransferInfo* info, uint8_t** response_body);
/* The key request: a body-less POST naming only our suite; the answer's accept header gives the
   service's suite and key. After a status failure the raw answer body is handed back.
   kSvcBadArgument for a null request or info, kSvcNoServiceKey when the answer offers none, the
   codes of svc_encode_request, http_fetch, svc_parse_headers, svc_check_status and
   svc_adopt_service_key, else kSvcOk. */

WOM_WUR uint32_t svc_decode_response(TransferInfo* info, ServiceResponse* response);
/* Applies the response side in place: adopts an offered service key, judges the status, deciphers,
   decompresses (each with its optional check) and terminates the body. On failure after the status
   check the response keeps the body it arrived with. kNetBadArgument for a null response,
   kSvcBadArgument for a null info, the codes of svc_parse_headers, svc_adopt_service_key and
   svc_check_status, kSvcKeyRefused when the body is enciphered for a key other than ours, the codes
   of crypt_decipher and qvzip_decompress, kSvcDecipheredCheckFailed, kSvcDecompressedCheckFailed,
   else kSvcOk. */

WOM_WUR uint32_t svc_decode_response_with(QvZipStreams* streams, TransferInfo* info,
                                          ServiceResponse* response);
/* The same, decompressing with the kept streams of a caller that decodes many bodies (null:
   fresh ones). The result is the same either way. */

WOM_WUR uint32_t svc_check_status(const TransferInfo* parsed, const uint8_t* body,
                                  uint32_t body_length);
/* Whether an answer with these parsed header values is usable. kNetBadArgument for a null parsed.
   With a protocol header: kSvcKeyRefused or kSvcErrorEnvelope for an error envelope, else kSvcOk.
   Without one: kNetHttpClientError for 4xx, kNetHttpServerError for 5xx, else
   kSvcNotProtocolAnswer. */

WOM_WUR uint32_t svc_read_error_envelope(const uint8_t* body, uint32_t body_length,
                                         uint32_t* verdict);
/* Reads a "vemp" error envelope. *verdict is set only for the headers it knows. kSvcBadArgument for
   a null body or verdict, uXMLParseBuf's code, kSvcMalformedResponse without the headers it needs,
   else 0. */
