// The host state as a small XML document, read and written through the project's XML library:
//
//   <HOST_STATE>
//     <CLIENT NAME="Player 11.0" IDENT="c-1" TAG="c-tag" EXTRA="x"/>
//     <USER IDENT="u-1" TAG="u-tag"/>
//     <OPTIONS PROXY_HOST="127.0.0.1" PROXY_PORT="8080" PROXY_USER="me" PROXY_PASSWORD="pw"
//              LOCAL_CACHE_FLAGS="0"/>
//     <COUNTER VALUE="0"/>
//     <DISC KEY="disc-1" MEDIA_ID="m-1" MUI="mui-1" SKIP="0">
//       <CACHE DATE="12/01/2026">
//         <ENTRY WOID="wo-1" TRACK="1" PRIORITY="5" LIFETIME="2" UNIT="WEEKS"
//                GENERATOR="TestGen" VERSION="1.0" PARAMETERS="complete_after=3"/>
//       </CACHE>
//     </DISC>
//   </HOST_STATE>
//
// Every element and attribute is optional; an absent attribute is an empty text or 0 (the XML
// library keeps no empty attribute, so an empty text is written by leaving it out). CLIENT,
// USER, OPTIONS and COUNTER appear at most once, DISC any number of times with distinct keys,
// CACHE at most once per DISC (a DISC without CACHE has no list; an empty CACHE an empty one),
// ENTRY any number of times in list order. Numbers are decimal 32-bit values; flags may also be
// written 0x... in hexadecimal. Texts are UTF-8 in the file and UTF-16 in the state. Any other
// element or attribute is refused, so a misspelt fixture never passes unnoticed.
#pragma once

#include <cstdint>
#include <string>

#include "hostkit/host_state.h"
#include "platform/checked.h"

namespace hostkit {

WOM_WUR uint32_t host_state_parse(const char* text, HostState* state);
/* The state of the document text (zero-terminated UTF-8) into *state, which is replaced whole
   on success and untouched on failure. 0; kHostKitBadArgument for a null argument;
   kHostStateMalformed, kHostStateBadNumber, kHostStateDuplicateDisc; kHostKitNoMemory; the XML
   library's parse codes (kXmlBadArgument for an empty text). The platform's memory layer need
   not be started: when it is not, it is started for the call and stopped after it, and the
   same holds for the file layer in the calls below that use files. */
WOM_WUR uint32_t host_state_render(const HostState& state, std::string* text);
/* The document of the state, with declaration, indented: 0 with the text in *text, which is
   untouched on failure; kHostKitBadArgument for a null text; kHostKitNoMemory; the XML
   library's codes. */
WOM_WUR uint32_t host_state_load(const char* path, HostState* state);
/* host_state_parse of the UTF-8 document in the file at path: its codes, and the XML
   library's file codes and the file layer's. */
WOM_WUR uint32_t host_state_save(const HostState& state, const char* path);
/* Writes host_state_render's document to the file at path, replacing it: 0; kHostKitBadArgument
   for a null path; kHostKitNoMemory and the XML library's codes, the XML library's file codes
   and the file layer's. */

}  // namespace hostkit
