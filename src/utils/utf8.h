#pragma once

#include <QtGlobal>

#include <string_view>

// UTF-8 as the Unicode standard defines it well formed: no overlong forms,
// surrogates or code points past U+10FFFF.
namespace utf8 {

// Whether every byte belongs to a well-formed sequence.
[[nodiscard]] bool isWellFormed(std::string_view s);

// Writes the UTF-16 of well-formed `s` to `out`, which has room for
// s.size() units (no text takes more), and returns the units written; -1
// where `s` is not well formed, with `out` written in part.
[[nodiscard]] qsizetype decodeWellFormed(std::string_view s, char16_t* out);

}  // namespace utf8
