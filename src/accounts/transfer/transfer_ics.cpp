#include "accounts/transfer/transfer_ics.h"

#include <QRegularExpression>

// Removes every line break that a blank or a tab continues.
QString transferUnfold(const QString& text) {
  static const QRegularExpression fold(QStringLiteral("\\r?\\n[ \\t]"));
  return QString(text).remove(fold);
}

// The blocks from "BEGIN:<name>" to the matching "END:<name>" of unfolded text.
QStringList transferComponents(const QString& unfolded, const QString& name) {
  QStringList out;
  const QStringList lines = unfolded.split(QRegularExpression(QStringLiteral("\\r?\\n")));
  const QString begin = QStringLiteral("BEGIN:") + name, end = QStringLiteral("END:") + name;
  QStringList current;
  int depth = 0;
  for (const QString& raw : lines) {
    const QString line = raw.endsWith(u'\r') ? raw.chopped(1) : raw;
    if (line.compare(begin, Qt::CaseInsensitive) == 0) ++depth;
    if (depth > 0) current << line;
    if (depth > 0 && line.compare(end, Qt::CaseInsensitive) == 0 && --depth == 0) {
      out << current.join(QStringLiteral("\r\n"));
      current.clear();
    }
  }
  return out;
}

bool transferLineStarts(const QString& line, const QString& name) {
  if (!line.startsWith(name, Qt::CaseInsensitive)) return false;
  const QChar next = line.size() > name.size() ? line.at(name.size()) : QChar();
  return next == u';' || next == u':';
}

// The value after the first ":" outside quotes of the line.
std::optional<QString> transferLineValue(const QString& line) {
  bool quoted = false;
  for (int i = 0; i < line.size(); ++i) {
    if (line.at(i) == u'"') quoted = !quoted;
    if (!quoted && line.at(i) == u':') return line.mid(i + 1);
  }
  return std::nullopt;
}

// The TZID parameter of a property line, or empty.
QString transferTzidParameter(const QString& line) {
  static const QRegularExpression tzid(QStringLiteral(";TZID=(\"[^\"]*\"|[^;:]*)"), QRegularExpression::CaseInsensitiveOption);
  const auto m = tzid.match(line);
  if (!m.hasMatch()) return {};
  QString v = m.captured(1);
  if (v.startsWith(u'"')) v = v.mid(1).chopped(1);
  return v;
}

std::optional<QString> transferBlockProperty(const QString& block, const QString& name) {
  for (const QString& line : block.split(QStringLiteral("\r\n")))
    if (transferLineStarts(line, name)) return transferLineValue(line);
  return std::nullopt;
}

QString transferDefinitionOf(const QList<std::pair<QString, QString>>& definitions, const QString& zone) {
  for (const auto& [id, text] : definitions)
    if (id == zone) return text;
  return {};
}
