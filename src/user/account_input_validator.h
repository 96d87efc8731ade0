#pragma once

#include <QString>

#include <optional>

// The one phone-number rule and the one e-mail rule of every account form. White
// space means what it means in the web's regular expressions: the Unicode space
// separators, tab and line breaks, the no-break space and the byte-order mark.
class AccountInputValidator final {
 public:
  AccountInputValidator() = delete;

  // Eleven ASCII digits, the first a 1, once white space is trimmed off both ends.
  [[nodiscard]] static bool isValidPhone(const QString& text);
  // Something without white space or "@", one "@", then a domain with a dot inside.
  [[nodiscard]] static bool isValidEmail(const QString& text);
  // None when valid; `emptyMessage` for an empty (or blank) text; else the format message.
  [[nodiscard]] static std::optional<QString> validatePhone(const QString& text,
                                                            const QString& emptyMessage = QStringLiteral("请输入手机号"));
  [[nodiscard]] static std::optional<QString> validateEmail(const QString& text,
                                                            const QString& emptyMessage = QStringLiteral("请输入邮箱"));
  // The text without the white space at both ends.
  [[nodiscard]] static QString trimmed(const QString& text);
};
