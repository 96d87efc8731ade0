#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>
#include <vector>

// A WebDAV answer read into a small tree: elements by their local name in any
// namespace (servers write "d:", "D:", "ns0:" or no prefix at all), each with
// its direct text; text of an element means all text and CDATA below it.
struct DavNode {
  QString name;
  QHash<QString, QString> attributes;  // by local name
  QString ownText;
  std::vector<DavNode> children;

  // All text and CDATA below this element.
  [[nodiscard]] QString text() const;
  [[nodiscard]] QString trimmedText() const { return text().trimmed(); }
  [[nodiscard]] const DavNode* child(QStringView local) const;
  [[nodiscard]] std::vector<const DavNode*> childrenNamed(QStringView local) const;
  // At any depth below this element, in document order.
  [[nodiscard]] const DavNode* find(QStringView local) const;
  [[nodiscard]] std::vector<const DavNode*> findAll(QStringView local) const;

  // The document element; none for text that is no well-formed XML.
  [[nodiscard]] static std::optional<DavNode> parse(const QByteArray& xml, QString* error = nullptr);
};
