// Request and response documents: the REQUESTS root with its REQUEST commands, and the search
// of a RESPONSES document for the answer to one command.
#pragma once

#include <cstdint>

#include "platform/checked.h"
#include "xml/xml_tree.h"

inline constexpr uint32_t kSvcIdentRoom = 64;

WOM_WUR uint32_t svc_new_requests(uXMLElement** holder, const char* language);
/* Creates the REQUESTS root into *holder; with a non-empty language also FORMAT/LANG. */

WOM_WUR uint32_t svc_new_request(uXMLElement** holder, const char* command, const char* type,
                                 const char* input, const char* output, const char* ident);
/* Creates a detached REQUEST into *holder with the attributes CMD, IDENT, TYPE, INPUT, OUTPUT
   (each only when given). The caller adds its children and appends it to the root. */

WOM_WUR uint32_t svc_check_response(uXMLElement* response_root, uXMLElement** match,
                                    const char* ident, uint32_t* result_kind);
/* Finds the RESPONSE answering ident and turns its CODE and SCOPE into a module code and,
   where the code tables give one, a result kind. *match refers into the tree (it owns
   nothing); after a failed search it refers to the last RESPONSE examined. */

void svc_make_ident(char* ident, const char* prefix);
/* Writes prefix followed by a random number from plat_rand into ident (kSvcIdentRoom bytes). */
