// Request and response documents: the REQUESTS root with its REQUEST commands, and the search
// of a RESPONSES document for the answer to one command.
#pragma once

#include <cstdint>

#include "platform/checked.h"
#include "xml/xml_tree.h"

inline constexpr uint32_t kSvcIdentRoom = 64;

WOM_WUR uint32_t svc_new_requests(uXMLElement** holder, const char* language);
/* Creates the REQUESTS root into *holder; with a non-empty language also FORMAT/LANG. The caller
   owns *holder. kSvcBadArgument for a null holder, kSvcNoMemory (nothing kept), else kSvcOk. */

WOM_WUR uint32_t svc_new_request(uXMLElement** holder, const char* command, const char* type,
                                 const char* input, const char* output, const char* ident);
/* Creates a detached REQUEST into *holder with the attributes CMD, IDENT, TYPE, INPUT, OUTPUT (each
   only when given). The caller adds its children and appends it to the root. kXmlBadArgument for a
   null holder, kSvcNoMemory, the code of a failed attribute (nothing kept), else kSvcOk. */

WOM_WUR uint32_t svc_check_response(uXMLElement* response_root, uXMLElement** match,
                                    const char* ident, uint32_t* result_kind);
/* Finds the RESPONSE answering ident and turns its CODE and SCOPE into a module code and, where the
   code tables give one, a result kind. *match refers into the tree (it owns nothing); after a
   failed search it refers to the last RESPONSE examined. kSvcBadArgument for a null root or match;
   kSvcMalformedResponse for a root that is neither ERROR nor a non-empty RESPONSES, or a RESPONSE
   without a readable CODE; an ERROR document's code (kSvcErrorDocument*); kSvcNoMatchingResponse;
   kSvcRequestRefused, kSvcCommandRefused or a command's code from the tables; else kSvcOk. */

void svc_make_ident(char* ident, const char* prefix);
/* Writes prefix followed by a random number from plat_rand into ident (kSvcIdentRoom bytes). */
