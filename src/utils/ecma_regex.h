#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringView>

// Regular expressions written with ECMAScript's meaning (a RegExp without
// flags over UTF-16 text), run by QRegularExpression. Where PCRE differs, the
// pattern is rewritten before compiling:
//   \s  ECMAScript's white space and line terminators (PCRE's is ASCII only)
//   \S  outside a class, its complement
//   $   the very end of the text only (PCRE's also matches before a final "\n")
//   .   any unit but a line terminator (PCRE's stops only at "\n")
//   \uXXXX  the code unit
// \d and \w stay ASCII (no Unicode-properties option), as in ECMAScript, and
// look-ahead and look-behind are the same in both.
namespace EcmaRegex {

// ECMAScript's \s as a bracketed character class.
[[nodiscard]] QString whiteSpaceClass();
[[nodiscard]] bool isWhiteSpace(QChar c);
// The pattern in PCRE's syntax.
[[nodiscard]] QString translate(QStringView pattern);
// Compiles a pattern (compile tables once: a compiled expression is immutable
// and may be shared between threads).
[[nodiscard]] QRegularExpression compile(QStringView pattern);
// ECMAScript's String.prototype.trim: white space and line terminators at
// both ends (the ideographic space U+3000 and U+FEFF included).
[[nodiscard]] QString trimmed(QStringView text);

}  // namespace EcmaRegex
