// Who is talking to the service: the client, its registered user and the current session,
// kept for the life of one opaque submit cycle and written as blocks under a REQUEST.
#pragma once

#include <cstdint>

#include "platform/checked.h"
#include "xml/xml_tree.h"

// Every string is owned by the record and null when absent.
struct ClientIdentity {
    char* client_ident;
    char* client_ident_tag;
    char* user_ident;
    char* user_ident_tag;
    char* app_version;
    char* session_id;
    int32_t extra_count;
    uXMLElement** extra_elements;  // each tree owned by the record
};

bool svc_identity_has_user(const ClientIdentity* identity);
/* A user is known when both its ident and its tag are present. */

WOM_WUR uint32_t svc_add_identity(uXMLElement* parent, const char* client_ident,
                                  const char* client_ident_tag, const char* user_ident,
                                  const char* user_ident_tag, const char* user_type,
                                  const char* app_version, const char* session_id);
/* Appends CLIENT, USER and SESSION_ID under parent, each only when its ident is non-empty.
   kXmlBadArgument for a null parent, kSvcNoMemory for a block that cannot be made, the XML code of
   a child that could not be added, else kSvcOk. */

uint32_t svc_identity_clear(ClientIdentity* identity);
/* Frees every string and extra element and leaves the record empty. Always 0. */

WOM_WUR uint32_t svc_add_extra_elements(uXMLElement* request, const ClientIdentity* identity);
/* Appends deep copies of the identity's extra elements to request. kSvcNoMemory (the copies made so
   far stay appended), else kSvcOk. */
