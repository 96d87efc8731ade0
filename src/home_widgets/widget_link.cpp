#include "home_widgets/widget_link.h"

#include "home_widgets/widget_hash.h"
#include "todo/todo_manager.h"

#include <QByteArray>

namespace {

int hexDigit(QChar c) {
  const char16_t u = c.unicode();
  if (u >= u'0' && u <= u'9') return u - u'0';
  if (u >= u'a' && u <= u'f') return u - u'a' + 10;
  if (u >= u'A' && u <= u'F') return u - u'A' + 10;
  return -1;
}

// An integer as a link part: optional sign and decimal digits, nothing else.
std::optional<qint64> linkInteger(const QString& text) {
  bool ok = false;
  const qint64 n = text.toLongLong(&ok, 10);
  if (!ok || text.trimmed() != text) return std::nullopt;
  return n;
}

bool numberMatches(const QString& linkId, const QString& itemId) {
  const auto n = linkInteger(linkId);
  if (!n) return false;
  if (const auto m = linkInteger(itemId); m && *m == *n) return true;
  return widgetHash(itemId) == *n;
}

}  // namespace

QString WidgetLink::decodeComponent(QStringView text) {
  QByteArray bytes;
  bytes.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c == u'+') {
      bytes += ' ';
    } else if (c == u'%' && i + 2 < text.size() && hexDigit(text[i + 1]) >= 0 && hexDigit(text[i + 2]) >= 0) {
      bytes += static_cast<char>(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2]));
      i += 2;
    } else {
      bytes += QString(c).toUtf8();
    }
  }
  return QString::fromUtf8(bytes);
}

WidgetLink WidgetLink::parse(const QString& uri) {
  WidgetLink link;
  QStringView rest(uri);
  if (const qsizetype hash = rest.indexOf(u'#'); hash >= 0) rest = rest.left(hash);
  const qsizetype question = rest.indexOf(u'?');
  const qsizetype colon = rest.indexOf(QStringLiteral("://"));
  if (colon > 0 && (question < 0 || colon < question)) {
    link._scheme = rest.left(colon).toString().toLower();
    QStringView authority = rest.mid(colon + 3);
    const qsizetype end = [&] {
      for (qsizetype i = 0; i < authority.size(); ++i)
        if (authority[i] == u'/' || authority[i] == u'?') return i;
      return authority.size();
    }();
    link._host = authority.left(end).toString();
  }
  if (question < 0) return link;
  for (const QStringView part : rest.mid(question + 1).split(u'&')) {
    if (part.isEmpty()) continue;
    const qsizetype eq = part.indexOf(u'=');
    if (eq < 0)
      link._parameters.append({decodeComponent(part), QString()});
    else
      link._parameters.append({decodeComponent(part.left(eq)), decodeComponent(part.mid(eq + 1))});
  }
  return link;
}

QString WidgetLink::value(const QString& name) const {
  for (const auto& [n, v] : _parameters)
    if (n == name) return v;
  return {};
}

bool WidgetLink::has(const QString& name) const {
  for (const auto& parameter : _parameters)
    if (parameter.first == name) return true;
  return false;
}

std::optional<DateTime> widgetDateFromUri(const QString& uri) {
  const WidgetLink link = WidgetLink::parse(uri);
  const auto year = linkInteger(link.value(QStringLiteral("year")));
  const auto month = linkInteger(link.value(QStringLiteral("month")));
  const auto day = linkInteger(link.value(QStringLiteral("day")));
  if (!year || !month || !day) return std::nullopt;
  // Far outside any calendar the app shows; also keeps the fields within int.
  if (*year < 1 || *year > 9999 || *month < -1000 || *month > 1000 || *day < -100000 || *day > 100000) return std::nullopt;
  const DateTime date = DateTime::local(int(*year), int(*month), int(*day));
  if (date.year() != *year || date.month() != *month || date.day() != *day) return std::nullopt;
  return date;
}

std::shared_ptr<TodoItem> resolveTodoFromWidgetUri(const TodoManager& todos, const QString& uri) {
  const WidgetLink link = WidgetLink::parse(uri);
  const QString id = link.value(QStringLiteral("id"));
  if (id.isEmpty()) return nullptr;
  const auto date = widgetDateFromUri(uri);

  TodoPtr found = todos.getTodoById(id);
  if (!found) {
    const QList<TodoPtr> all = todos.getAllTodos();
    auto matches = [&](const TodoPtr& todo) {
      if (todo->id == id) return true;
      if (numberMatches(id, todo->id)) return true;
      if (!date) return false;
      const QString occurrence = todo->getEventInstanceId(*date);
      return occurrence == id || numberMatches(id, occurrence);
    };
    for (const TodoPtr& todo : all)
      if (todo && matches(todo)) {
        found = todo;
        break;
      }
  }
  if (!found) return nullptr;
  if (!found->isSeriesInstance() && found->recurrence && date) {
    if (TodoPtr occurrence = todos.getTodoById(found->getEventInstanceId(*date))) return occurrence;
  }
  return found;
}
