// One code point to UTF-8 (the six-byte form, no surrogate check) and hexadecimal texts.
#pragma once

#include <cstdint>

uint32_t plat_utf8_encode(uint32_t code_point, char* out);
/* Bytes written (or needed, with a null out); 0 for code points of 0x80000000 and above. */
uint32_t plat_hex_encode(const uint8_t* data, uint32_t data_length, char* text,
                         uint32_t text_capacity);
/* Upper-case digits; writes nothing unless text_capacity >= 2 * data_length, and the
   terminator only when text_capacity is larger. Always 0. */
uint32_t plat_hex_decode(const char* text, uint32_t text_length, uint8_t* data,
                         uint32_t data_length);
/* Writes nothing unless text_length >= 2 * data_length. Always 0. */
