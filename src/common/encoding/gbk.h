#pragma once

#include "common/format_error.h"

#include <QByteArray>
#include <QString>

#include <optional>

// Strict GBK (the two-byte part of GB18030-2005, with its user-defined areas):
// the first malformed or unmapped sequence ends the decoding with an error, so
// importers can tell "not GBK" from garbled text. Four-byte sequences are not GBK.
struct GbkDecodeResult {
  QString text;
  std::optional<FormatError> error;
  [[nodiscard]] bool ok() const { return !error.has_value(); }
};

[[nodiscard]] GbkDecodeResult decodeGbkStrict(const QByteArray& bytes);

// The character of a two-byte code (lead * 256 + trail), or 0 when the code is not in the table.
[[nodiscard]] char16_t gbkTableLookup(int code);
