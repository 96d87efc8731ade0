#include "user/account_input_validator.h"

#include <QRegularExpression>

namespace {

// The characters a web page's "\s" stands for (QRegularExpression's own \s and
// QString::trimmed differ: they take U+0085 and miss U+FEFF).
#define ACCOUNT_WHITE_SPACE \
  "\\t\\n\\x{0B}\\f\\r \\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}"

bool accountWhiteSpace(QChar c) {
  const char16_t u = c.unicode();
  return u == 0x09 || u == 0x0A || u == 0x0B || u == 0x0C || u == 0x0D || u == 0x20 || u == 0xA0 || u == 0x1680 ||
         (u >= 0x2000 && u <= 0x200A) || u == 0x2028 || u == 0x2029 || u == 0x202F || u == 0x205F || u == 0x3000 ||
         u == 0xFEFF;
}

// Built once: immutable and safe to share between threads.
const QRegularExpression& accountPhonePattern() {
  static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("1[0-9]{10}")));
  return pattern;
}

const QRegularExpression& accountEmailPattern() {
  static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
      QStringLiteral("[^" ACCOUNT_WHITE_SPACE "@]+@[^" ACCOUNT_WHITE_SPACE "@]+\\.[^" ACCOUNT_WHITE_SPACE "@]+")));
  return pattern;
}

}  // namespace

QString AccountInputValidator::trimmed(const QString& text) {
  qsizetype begin = 0;
  qsizetype end = text.size();
  while (begin < end && accountWhiteSpace(text[begin])) ++begin;
  while (end > begin && accountWhiteSpace(text[end - 1])) --end;
  return text.mid(begin, end - begin);
}

bool AccountInputValidator::isValidPhone(const QString& text) {
  return accountPhonePattern().match(trimmed(text)).hasMatch();
}

bool AccountInputValidator::isValidEmail(const QString& text) {
  return accountEmailPattern().match(trimmed(text)).hasMatch();
}

std::optional<QString> AccountInputValidator::validatePhone(const QString& text, const QString& emptyMessage) {
  const QString value = trimmed(text);
  if (value.isEmpty()) return emptyMessage;
  if (isValidPhone(value)) return std::nullopt;
  return QStringLiteral("请输入正确的手机号");
}

std::optional<QString> AccountInputValidator::validateEmail(const QString& text, const QString& emptyMessage) {
  const QString value = trimmed(text);
  if (value.isEmpty()) return emptyMessage;
  if (isValidEmail(value)) return std::nullopt;
  return QStringLiteral("请输入正确的邮箱地址");
}
