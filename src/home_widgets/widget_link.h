#pragma once

#include "utils/date_time.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <utility>

class TodoItem;
class TodoManager;

// The links a desktop widget opens on a tap: tavurion://message?type=…&id=…
// with form-encoded components (UTF-8; letters, digits and "-._~" kept, a
// space as "+", every other byte as %XX; an empty value as the bare name).
// Our own codec on both sides: QUrlQuery keeps a "+" as a plus, so a title or
// id with a space would not come back as written.
class WidgetLink final {
 public:
  // One form query component, encoded and decoded. Decoding takes "+" as a
  // space and a "%" without two hexadecimal digits as itself.
  [[nodiscard]] static QString encodeComponent(const QString& text);
  [[nodiscard]] static QString decodeComponent(QStringView text);

  // The link of one widget item: "type", "id", "year", "month", "day" and a
  // bare "homeWidget", in that order.
  [[nodiscard]] static QString _url(const QString& type, const QString& id, const DateTime& date);
  // A link of the app's scheme with its query parameters as given.
  [[nodiscard]] static QString build(const QList<std::pair<QString, QString>>& parameters);

  // Reads any link text; a link without a query has no parameters.
  [[nodiscard]] static WidgetLink parse(const QString& uri);

  [[nodiscard]] const QString& scheme() const { return _scheme; }
  [[nodiscard]] const QString& host() const { return _host; }
  [[nodiscard]] const QList<std::pair<QString, QString>>& parameters() const { return _parameters; }
  // The first value of a parameter; the empty text when it is missing.
  [[nodiscard]] QString value(const QString& name) const;
  [[nodiscard]] bool has(const QString& name) const;

 private:
  QString _scheme;
  QString _host;
  QList<std::pair<QString, QString>> _parameters;
};

// The real date that a link's "year", "month" and "day" name (local midnight),
// or none: a missing or non-numeric part, or a date that does not exist
// (29 February of a common year, month 13, day 0).
[[nodiscard]] std::optional<DateTime> widgetDateFromUri(const QString& uri);

// The to-do a widget link names: by its id, the same number, the widget hash
// of the id, or the occurrence of the link's day; a repeating to-do found as
// its series gives the tapped day's occurrence when there is one. None when
// nothing matches.
[[nodiscard]] std::shared_ptr<TodoItem> resolveTodoFromWidgetUri(const TodoManager& todos, const QString& uri);
