// Text made safe for the admin pages: every value that comes from a stored document, a
// request or the store passes through html_text before it reaches a page, and through
// url_component before it reaches a link.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

std::string html_text(std::string_view text);
/* text for an element's content or a quoted attribute value: & < > " ' as character
   references, bytes that are not UTF-8 and control characters other than tab and line ends as
   U+FFFD, so nothing in it can end an element, an attribute or the page's encoding. */
std::string url_component(std::string_view text);
/* text for a query parameter's value: everything but letters, digits and "-._~" percent-
   encoded. A link is then passed through html_text as a whole. */
std::string grouped_number(uint64_t value);
/* value with a comma every three digits ("12,345"), as people read counts. */
