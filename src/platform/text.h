// Conversions between wide (UTF-16), UTF-8 and ANSI code-page texts, and small operations on
// wide paths. The new texts come from the general heap and are released with text_free.
#pragma once

#include <cstdint>
#include <memory>

// A converted text that lives as long as the holder: the temporary conversions hand one out
// by value, so the text cannot outlive the expression or scope that asked for it.
template <typename Char>
class TempText {
  public:
    TempText() = default;
    explicit TempText(std::unique_ptr<Char[]> text) : text_(std::move(text)) {}
    TempText(TempText&&) noexcept = default;
    TempText& operator=(TempText&&) noexcept = default;
    TempText(const TempText&) = delete;
    TempText& operator=(const TempText&) = delete;

    // Null when the conversion gave no text.
    const Char* get() const& { return text_.get(); }
    const Char* get() const&& = delete;
    explicit operator bool() const { return text_ != nullptr; }

  private:
    std::unique_ptr<Char[]> text_;
};

// The temporary conversions, in the calling thread's ANSI code page. The holder owns the text.
TempText<char16_t> text_ansi_to_wide(const char* text);
/* text as UTF-16; "" for an empty text; bytes the code page does not decode become U+FFFD.
   No text for a null text, one longer than 0x3FFFFFFF units with its terminator, or no
   memory. */
TempText<char> text_wide_to_ansi(const char16_t* text);
/* As text_ansi_to_wide the other way; a unit without a form in the code page (an unpaired
   surrogate) becomes '?'. */

// The new texts: each the caller's, released with text_free (never plat_free).
char* text_wide_to_utf8(const char16_t* text);
/* text as UTF-8, an unpaired surrogate becoming '?'. Null for a null or empty text, or no
   memory. */
char16_t* text_utf8_to_wide(const char* text);
/* text as UTF-16, malformed bytes becoming U+FFFD. Null for a null or empty text, or no
   memory. */
char* text_ansi_to_utf8(const char* text);
/* text from the process's ANSI code page to UTF-8. Null for a null or empty text, a text
   that converts to nothing, or no memory. */
void text_free(char** holder);
/* Releases *holder and sets it to null; a null holder or text is ignored. */
void text_free(char16_t** holder);
/* As above for a wide text. */

bool path_exists(const char16_t* path);
/* True when path names an existing file or directory; false for a null or empty path. */
uint32_t path_file_size(const char16_t* path);
/* The size of the file at path, cut to 32 bits; 0 for a missing file or a null or empty path. */
bool path_make_unique(char16_t* path, uint32_t capacity);
/* Leaves path as it is when nothing exists there, else rewrites it in place as "base (n).ext"
   with the lowest n from 1 that names nothing yet, cut to capacity units with its terminator.
   False for a null path, a zero capacity, a path not terminated within capacity, no memory,
   or when every n up to 65535 is taken (path then holds the last candidate). */
