#pragma once

#include "time/date_time.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <utility>

class TodoItem;
class TodoManager;

// A desktop widget's tap link as the app reads it: scheme, host and the query
// parameters, form-decoded ("+" is a space, %XX a byte of UTF-8). The links are
// written by `widgetItemLink`; QUrlQuery would keep a "+" of an encoded space
// as a plus, so the app reads them with this instead.
class WidgetLink final {
 public:
  // One form query component; a "%" without two hexadecimal digits stays itself.
  [[nodiscard]] static QString decodeComponent(QStringView text);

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
