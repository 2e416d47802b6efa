// HELLO, which rides after the caller's command and keeps the session id, and REGISTER, which
// has the service create a user for this client when none is known.
#pragma once

#include <cstdint>

#include "platform/checked.h"
#include "protocol/exchange.h"
#include "protocol/identity.h"
#include "protocol/transfer.h"
#include "xml/xml_tree.h"

WOM_WUR uint32_t svc_hello(ServiceRequest* request, TransferInfo* info, ClientIdentity* identity,
                           uXMLElement* request_document, uXMLElement** response_holder);
/* Registers first when the identity has no user, appends HELLO to request_document (or to a
   document of its own when null), exchanges it and keeps the session id. On success
   *response_holder owns the response document without the HELLO RESPONSE; on failure it holds what
   there is of the answer. kSvcBadArgument, the codes of svc_register, svc_exchange_document and
   svc_read_hello_response, else kSvcOk. */

WOM_WUR uint32_t svc_register(ServiceRequest* request, TransferInfo* info,
                              uXMLElement** response_holder, ClientIdentity* identity);
/* Runs REGISTER in a document of its own and stores the new user ident and tag. The caller's
   *response_holder owns the REGISTER RESPONSE afterwards (or the whole answer when it had none).
   kSvcBadArgument, the codes of svc_exchange_document and svc_read_register_response, else
   kSvcOk. */

WOM_WUR uint32_t svc_hello_request(uXMLElement** request_out, uXMLElement* request_document,
                                   const char* hello_ident, const char* client_ident,
                                   const char* client_ident_tag, const char* user_ident,
                                   const char* user_ident_tag, const char* user_type,
                                   const char* app_version, const char* session_id);
/* Builds a HELLO REQUEST with the identity blocks; appends it to request_document when given and
   hands it out through request_out when given. kXmlBadArgument when neither request_out nor
   request_document is given, the codes of svc_new_request and svc_add_identity, else kSvcOk. */

WOM_WUR uint32_t svc_register_request(uXMLElement** request_out, uXMLElement* request_document,
                                      const char* register_ident, const char* client_ident,
                                      const char* client_ident_tag, const char* user_ident,
                                      const char* user_ident_tag, const char* user_type,
                                      const char* app_version);
/* The same for REGISTER; the module gives no user, so only CLIENT is written. The codes of
   svc_hello_request. */

WOM_WUR uint32_t svc_read_hello_response(uXMLElement* response_document, const char* hello_ident,
                                         uXMLElement** match, ClientIdentity* identity);
/* Checks the HELLO RESPONSE, detaches it into *match and keeps its session id. kXmlBadArgument for
   a null match, the codes of svc_check_response, kSvcNoMemory, else kSvcOk. */

WOM_WUR uint32_t svc_read_register_response(uXMLElement* response_document,
                                            const char* register_ident, uXMLElement** match,
                                            ClientIdentity* identity);
/* Checks the REGISTER RESPONSE (left in the tree, *match refers to it) and stores the user.
   kXmlBadArgument for a null match, the codes of svc_check_response, kSvcMalformedResponse when it
   holds no USER, kSvcNoMemory, else kSvcOk. */
