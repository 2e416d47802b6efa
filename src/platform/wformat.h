// The log's wide printf: %ws (wide text), %s (narrow UTF-8 text), %d %i %u %x %X %o with the
// flags - + space # 0, a width, a precision and the length prefixes h l ll I64 w, and %%.
// Arguments carry their kind, so nothing is read that was not passed: a conversion without an
// argument, or with one of the wrong kind, writes kWFormatMarker; surplus arguments are ignored;
// an unknown conversion is copied as it stands. Arguments are never read as a format.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

inline constexpr char16_t kWFormatMarker[] = u"<?>";

// One argument with its kind; made implicitly from texts and integers only.
class WFormatArg {
  public:
    enum class Kind { kWide, kNarrow, kNullText, kSigned, kUnsigned };

    WFormatArg(const char16_t* text) : kind_(text ? Kind::kWide : Kind::kNullText), wide_(text) {}
    WFormatArg(const char* text) : kind_(text ? Kind::kNarrow : Kind::kNullText), narrow_(text) {}
    WFormatArg(const std::u16string& text) : kind_(Kind::kWide), wide_(text.c_str()) {}
    WFormatArg(const std::string& text) : kind_(Kind::kNarrow), narrow_(text.c_str()) {}
    WFormatArg(std::nullptr_t) : kind_(Kind::kNullText), wide_(nullptr) {}
    // Every integer type except bool and the character types (a char counts as a number).
    template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char16_t> && !std::same_as<T, char32_t> &&
             !std::same_as<T, wchar_t> && !std::same_as<T, char8_t>) WFormatArg(T value)
        : kind_(std::is_signed_v<T> ? Kind::kSigned : Kind::kUnsigned),
          bits_(static_cast<uint64_t>(value)) {}

    Kind kind() const { return kind_; }
    const char16_t* wide() const { return wide_; }
    const char* narrow() const { return narrow_; }
    // The integer's two's-complement bits, sign-extended from its own width.
    uint64_t bits() const { return bits_; }

  private:
    Kind kind_;
    union {
        const char16_t* wide_;
        const char* narrow_;
        uint64_t bits_;
    };
};

// Formats into at most max_chars units (longer output is cut there); "" for a null format.
std::u16string plat_wformat_list(size_t max_chars, const char16_t* format, const WFormatArg* args,
                                 size_t count) noexcept;

template <typename... Args>
std::u16string plat_wformat(size_t max_chars, const char16_t* format,
                            const Args&... args) noexcept {
    if constexpr (sizeof...(Args) == 0) {
        return plat_wformat_list(max_chars, format, nullptr, 0);
    } else {
        const WFormatArg list[] = {WFormatArg(args)...};
        return plat_wformat_list(max_chars, format, list, sizeof...(Args));
    }
}
