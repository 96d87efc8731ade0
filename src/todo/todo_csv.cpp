#include "todo/todo_csv.h"

#include "calendar/event/calendar_csv.h"
#include "todo/account/todo_account_manager.h"
#include "todo/tag/todo_tag_manager.h"

#include <QHash>

#include <stdexcept>

namespace {

const QStringList kTodoCsvHeader = {"待办", "优先级", "截止日期", "全天", "清单", "标签", "星标", "已完成", "备注"};
const QStringList kTodoCsvEnglish = {"title", "priority", "dueDate", "allDay", "list", "tags", "star", "completed", "description"};

QString todoCsvTwo(int v) { return QString::number(v).rightJustified(2, u'0'); }

QString todoPriorityWord(TodoPriority p) {
  switch (p) {
    case TodoPriority::high: return QStringLiteral("高");
    case TodoPriority::medium: return QStringLiteral("中");
    case TodoPriority::low: return QStringLiteral("低");
    case TodoPriority::none: break;
  }
  return QStringLiteral("无");
}

TodoPriority todoPriorityOf(const QString& word) {
  if (word == QStringLiteral("高")) return TodoPriority::high;
  if (word == QStringLiteral("中")) return TodoPriority::medium;
  if (word == QStringLiteral("低")) return TodoPriority::low;
  return TodoPriority::none;
}

QString todoYesNo(bool v) { return v ? QStringLiteral("是") : QStringLiteral("否"); }

}  // namespace

std::optional<DateTime> TodoCsv::_parseDt(const QString& text) {
  if (text.isEmpty()) return std::nullopt;
  return CalendarCsv::_parseDt(text);
}

QString TodoCsv::exportTodos(const QList<TodoItem>& todos, const TodoTagManager& tags, const TodoAccountManager& accounts) {
  QHash<QString, QString> listNames;
  for (const TodoListItem& l : accounts.getAllLists()) listNames.insert(l.id, l.name);
  QStringList records{kTodoCsvHeader.join(u',')};
  for (const TodoItem& t : todos) {
    QString date;
    if (const auto start = t.startWallClock()) {
      date = QString::number(start->year()).rightJustified(4, u'0') + u'-' + todoCsvTwo(start->month()) + u'-' + todoCsvTwo(start->day());
      if (!t.allDay) date += u' ' + todoCsvTwo(start->hour()) + u':' + todoCsvTwo(start->minute());
    }
    QStringList tagNames;
    for (const QString& id : t.tagIds) {
      const auto tag = tags.getTagById(id);
      if (tag && !tag->name.isEmpty()) tagNames << tag->name;
    }
    records << QStringList{CalendarCsv::_cell(t.title),
                           todoPriorityWord(t.priority),
                           date,
                           todoYesNo(t.allDay),
                           CalendarCsv::_cell(listNames.value(t.listId)),
                           CalendarCsv::_cell(tagNames.join(u';')),
                           todoYesNo(t.star),
                           todoYesNo(t.isCompleted),
                           CalendarCsv::_cell(t.description.value_or(QString()))}
                   .join(u',');
  }
  return records.join(QStringLiteral("\r\n"));
}

QList<TodoItem> TodoCsv::parse(const QString& text, const TodoTagManager& tags, const TodoAccountManager& accounts,
                               QStringList* problems) {
  return parse(text, tags.getAllTags(), accounts.getAllLists(), problems);
}

QList<TodoItem> TodoCsv::parse(const QString& textIn, const QList<TodoTag>& tags, const QList<TodoListItem>& lists,
                               QStringList* problems, qsizetype maxTodos) {
  QString text = textIn;
  qsizetype lead = 0;
  while (lead < text.size() && text[lead].isSpace()) ++lead;
  text = text.mid(lead);
  if (text.startsWith(QChar(0xFEFF))) text = text.mid(1);
  // A text without a line break holds no to-dos; a header with one is checked.
  if (!text.contains(u'\n')) return {};
  // Records, not lines: a quoted cell may hold line breaks. Read one at a time:
  // a file of more to-dos than are taken is refused before the rest is read.
  CalendarCsv::RecordReader records(text);
  const QStringList header = records.next()->cells;
  QList<int> column;
  for (int i = 0; i < kTodoCsvHeader.size(); ++i) {
    int at = int(header.indexOf(kTodoCsvHeader[i]));
    if (at < 0) at = int(header.indexOf(kTodoCsvEnglish[i]));
    column << at;
  }
  if (column[0] < 0) throw TodoCsvParseException(QStringLiteral("缺少必要的列：待办/title，无法导入。"));

  QHash<QString, QString> listByName, tagByName;
  for (const TodoListItem& l : lists) listByName.insert(l.name, l.id);
  for (const TodoTag& t : tags) tagByName.insert(t.name, t.id);
  const QString firstList = lists.isEmpty() ? QString() : lists.first().id;

  // The titled records first, then their to-dos: a file of more to-dos than
  // are taken is refused, the rest unread, before any to-do is made.
  const auto cellOf = [&column](const QStringList& cells, int index) {
    const int c = column[index];
    return c >= 0 && c < cells.size() ? cells[c] : QString();
  };
  QList<std::pair<QString, QStringList>> titled;  // title, cells
  while (std::optional<CalendarCsv::Record> record = records.next()) {
    // A malformed record (a stray or unclosed quote) is left out; the rest still import.
    if (!record->problem.isEmpty()) {
      if (problems) *problems << QStringLiteral("第 %1 行：").arg(record->line) + record->problem + QStringLiteral("，已跳过");
      continue;
    }
    QString title = CalendarCsv::_uncell(cellOf(record->cells, 0).trimmed());
    if (title.trimmed().isEmpty()) continue;
    if (maxTodos >= 0 && titled.size() >= maxTodos) throw TodoCsvTooManyRows(maxTodos);
    titled.append({std::move(title), std::move(record->cells)});
  }

  QList<TodoItem> out;
  out.reserve(titled.size());
  for (const auto& [title, cells] : std::as_const(titled)) {
    const auto cell = [&cellOf, &cells](int index) { return cellOf(cells, index); };
    TodoItemFields f;
    f.title = title;
    f.priority = todoPriorityOf(cell(1).trimmed());
    const QString due = cell(2).trimmed();
    f.start = _parseDt(due);
    // A due date that is there but does not read refuses the file, naming it.
    if (!f.start && !due.isEmpty())
      throw std::runtime_error(QStringLiteral("「%1」的截止日期无法识别：%2").arg(title, due).toStdString());
    const QString allDay = cell(3);
    f.allDay = allDay == QStringLiteral("是") || allDay == QLatin1String("1") || allDay.toLower() == QLatin1String("true");
    const QString listName = CalendarCsv::_uncell(cell(4).trimmed());
    f.listId = listByName.value(listName, firstList);
    for (const QString& part : CalendarCsv::_uncell(cell(5).trimmed()).split(u';')) {
      const auto it = tagByName.constFind(part.trimmed());
      if (it != tagByName.constEnd()) f.tagIds << *it;
    }
    f.star = cell(6) == QStringLiteral("是") || cell(6) == QLatin1String("1");
    f.isCompleted = cell(7) == QStringLiteral("是") || cell(7) == QLatin1String("1");
    const QString description = CalendarCsv::_uncell(cell(8).trimmed());
    if (!description.isEmpty()) f.description = description;
    out << TodoItem(std::move(f));
  }
  return out;
}
