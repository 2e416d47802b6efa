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

// Null for a null or over-long input or a failed conversion; an empty input gives "".
TempText<char16_t> text_ansi_to_wide(const char* text);
TempText<char> text_wide_to_ansi(const char16_t* text);

// New texts, null for a null or empty input or any failure.
char* text_wide_to_utf8(const char16_t* text);
char16_t* text_utf8_to_wide(const char* text);
char* text_ansi_to_utf8(const char* text);
void text_free(char** holder);
void text_free(char16_t** holder);

bool path_exists(const char16_t* path);
uint32_t path_file_size(const char16_t* path);
bool path_make_unique(char16_t* path, uint32_t capacity);
