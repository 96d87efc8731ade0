#include "note/utils/emoji_shortcodes.h"

#include <QRegularExpression>

#include <algorithm>
#include <cstring>

namespace {

const char* emojiFor(const QByteArray& name) {
  const std::span<const EmojiShortcode> table = emojiShortcodeTable();
  const auto it = std::lower_bound(table.begin(), table.end(), name, [](const EmojiShortcode& e, const QByteArray& n) {
    return std::strcmp(e.name, n.constData()) < 0;
  });
  return it != table.end() && name == it->name ? it->emoji : nullptr;
}

}  // namespace

QString replaceEmojiShortcodes(const QString& text) {
  if (!text.contains(u':')) return text;
  static const QRegularExpression shortcode(QStringLiteral(":([a-z0-9_+\\-]+):"));  // immutable pattern
  QString out;
  qsizetype from = 0;
  qsizetype at = 0;
  while (true) {
    const QRegularExpressionMatch m = shortcode.match(text, at);
    if (!m.hasMatch()) break;
    if (const char* emoji = emojiFor(m.captured(1).toLatin1())) {
      out += QStringView(text).mid(from, m.capturedStart() - from);
      out += QString::fromUtf8(emoji);
      from = at = m.capturedEnd();
    } else {
      // The closing colon may open the next name (":x:tada:").
      at = m.capturedEnd() - 1;
    }
  }
  if (from == 0) return text;
  out += QStringView(text).mid(from);
  return out;
}
