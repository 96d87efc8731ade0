// Printing one reply, in text or as JSON, and the exit status it gives.

#include "cli/cli.h"

#include <algorithm>
#include <string>

namespace cli {

namespace {

const Json kEmpty = Json::object();

const Json& asObject(const Json& v) { return v.is_object() ? v : kEmpty; }

QString head(const QString& text, int bytes) {
  // ASCII (every date the app sends) is a byte per character: no round trip.
  const qsizetype n = std::min<qsizetype>(text.size(), bytes);
  bool ascii = true;
  for (qsizetype i = 0; i < n && ascii; ++i) ascii = text[i].unicode() < 0x80;
  if (ascii) return text.size() <= bytes ? text : text.left(bytes);
  const QByteArray utf8 = text.toUtf8();
  return utf8.size() <= bytes ? text : QString::fromUtf8(utf8.left(bytes));
}

// An identifier in its short form: its first 8 bytes ("?" when it has none);
// --json gives the whole one.
QString idText(const Json& item) { return strOr(head(strVal(member(item, "id")), 8), QStringLiteral("?")); }

QString eventLine(const Json& e) {
  // Appended piece by piece: a month's list prints thousands of these.
  QString line = QStringLiteral("  [") + idText(e) + QStringLiteral("] ") +
                 strOr(strVal(member(e, "title")), QStringLiteral("无标题"));
  const QString start = strVal(member(e, "start")), end = strVal(member(e, "end"));
  if (!start.isEmpty()) {
    line += QStringLiteral("  ") + head(start, 16);
    if (!end.isEmpty()) line += QStringLiteral(" → ") + head(end, 16);
  }
  if (boolVal(member(e, "allDay"))) line += QStringLiteral(" (全天)");
  if (QString v = strVal(member(e, "location")); !v.isEmpty()) line += QStringLiteral("  📍") + v;
  if (QString v = strVal(member(e, "recurrence_desc")); !v.isEmpty()) line += QStringLiteral("  🔄") + v;
  if (QString v = strVal(member(e, "special_type")); !v.isEmpty()) line += QStringLiteral("  ⭐") + v;
  return line + u'\n';
}

QString todoLine(const Json& t) {
  static const QStringList labels = {QStringLiteral("无"), QStringLiteral("低"), QStringLiteral("中"), QStringLiteral("高")};
  const qint64 priority = std::clamp<qint64>(intVal(member(t, "priority")), 0, 3);
  QString line = QStringLiteral("  %1 %2 [%3] %4%5")
                     .arg(boolVal(member(t, "isCompleted")) ? QStringLiteral("✅") : QStringLiteral("⬜"),
                          labels[priority], idText(t), strOr(strVal(member(t, "title")), QStringLiteral("无标题")),
                          boolVal(member(t, "star")) ? QStringLiteral(" ⭐") : QString());
  if (QString start = strVal(member(t, "start")); !start.isEmpty()) line += QStringLiteral("  ") + head(start, 16);
  if (const Json* checklist = member(t, "checklist"); checklist && checklist->is_array() && !checklist->empty()) {
    int done = 0;
    for (const Json& item : *checklist) done += boolVal(member(item, "isCompleted")) ? 1 : 0;
    line += QStringLiteral("  [%1/%2]").arg(done).arg(checklist->size());
  }
  return line + u'\n';
}

QString noteLine(const Json& n) {
  QString line = QStringLiteral("  [%1] %2%3")
                     .arg(idText(n), strOr(strVal(member(n, "title")), QStringLiteral("无标题")),
                          boolVal(member(n, "star")) ? QStringLiteral(" ⭐") : QString());
  if (QString tag = strVal(member(n, "tag")); !tag.isEmpty()) line += QStringLiteral("  #") + tag;
  if (QString date = strVal(member(n, "date")); !date.isEmpty()) line += QStringLiteral("  ") + date;
  return line + u'\n';
}

QString recordLine(const Json& r) {
  QString line = QStringLiteral("  %1: %2%3")
                     .arg(strOr(strVal(member(r, "name")), QStringLiteral("?")), plainForm(member(r, "latest_value")),
                          strVal(member(r, "unit")));
  if (QString date = strVal(member(r, "latest_date")); !date.isEmpty()) line += QStringLiteral("  (%1)").arg(date);
  if (const qint64 count = intVal(member(r, "history_count")); count > 0) line += QStringLiteral("  [%1条记录]").arg(count);
  return line + u'\n';
}

// One record of a tracker's history, with the id that "records delete" takes.
QString entryLine(const Json& e, const QString& unit) {
  QString line = QStringLiteral("  ") + strOr(strVal(member(e, "date")), QStringLiteral("?"));
  if (QString time = strVal(member(e, "time")); !time.isEmpty()) line += u' ' + time;
  line += QStringLiteral("  %1%2").arg(plainForm(member(e, "value")), unit);
  if (QString desc = strVal(member(e, "desc")); !desc.isEmpty()) line += QStringLiteral("  (%1)").arg(desc);
  if (member(e, "id")) line += QStringLiteral("  [%1]").arg(idText(e));
  return line + u'\n';
}

// head() of UTF-8 text, with no round trip for the ASCII dates the app sends.
void appendHead(QByteArray& out, const std::string& text, int bytes) {
  const size_t n = std::min(text.size(), size_t(bytes));
  bool ascii = true;
  for (size_t i = 0; i < n && ascii; ++i) ascii = static_cast<unsigned char>(text[i]) < 0x80;
  if (!ascii && text.size() > size_t(bytes)) {
    out += QString::fromUtf8(text.data(), bytes).toUtf8();
    return;
  }
  out.append(text.data(), qsizetype(n));
}

// Reads {"events": [...]} event by event (nlohmann's SAX interface) and
// prints each as eventLine() would. Any other shape stops it: `fits` false.
class EventListPrinter final {
 public:
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  QByteArray text;
  qsizetype count = 0;
  bool fits = true;
  bool done = false;

  bool null() {
    if (_depth != 3) return refuse();
    if (_text) _text->clear();  // a null text prints as none
    if (_field == Field::allDay) _allDay = false;
    return true;
  }
  bool boolean(bool value) {
    if (_depth != 3 || _text) return refuse();
    if (_field == Field::allDay) _allDay = value;
    return true;
  }
  bool number_integer(number_integer_t) { return scalar(); }
  bool number_unsigned(number_unsigned_t) { return scalar(); }
  bool number_float(number_float_t, const string_t&) { return scalar(); }
  bool binary(binary_t&) { return refuse(); }
  bool string(string_t& value) {
    if (_depth != 3 || _field == Field::allDay) return refuse();
    if (_text) *_text = std::move(value);
    return true;
  }
  bool start_object(std::size_t) {
    if (_depth == 0 && !done) {
      _depth = 1;
      return true;
    }
    if (_depth != 2) return refuse();
    _depth = 3;
    for (std::string* t : {&_id, &_title, &_start, &_end, &_location, &_recurrence, &_special}) t->clear();
    _allDay = false;
    return true;
  }
  bool end_object() {
    if (_depth == 3) {
      printEvent();
      _depth = 2;
      return true;
    }
    if (_depth != 1 || !_inList) return refuse();
    _depth = 0;
    done = true;
    return true;
  }
  bool start_array(std::size_t) {
    if (_depth != 1 || !_listNext) return refuse();
    _listNext = false;
    _inList = true;
    _depth = 2;
    return true;
  }
  bool end_array() {
    if (_depth != 2) return refuse();
    _depth = 1;
    return true;
  }
  bool key(string_t& name) {
    if (_depth == 1) {
      if (name != "events" || _inList) return refuse();
      _listNext = true;
      return true;
    }
    _text = nullptr;
    _field = Field::other;
    if (name == "id") _text = &_id;
    else if (name == "title") _text = &_title;
    else if (name == "start") _text = &_start;
    else if (name == "end") _text = &_end;
    else if (name == "location") _text = &_location;
    else if (name == "recurrence_desc") _text = &_recurrence;
    else if (name == "special_type") _text = &_special;
    else if (name == "allDay") _field = Field::allDay;
    if (_text) _field = Field::text;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return refuse(); }

 private:
  enum class Field { other, text, allDay };

  bool refuse() {
    fits = false;
    return false;
  }
  // Numbers only in members the line does not show.
  bool scalar() { return _depth == 3 && _field == Field::other ? true : refuse(); }

  void printEvent() {
    ++count;
    text += "  [";
    if (_id.empty()) text += '?';
    else appendHead(text, _id, 8);
    text += "] ";
    if (_title.empty()) text += "无标题";
    else text.append(_title.data(), qsizetype(_title.size()));
    if (!_start.empty()) {
      text += "  ";
      appendHead(text, _start, 16);
      if (!_end.empty()) {
        text += " → ";
        appendHead(text, _end, 16);
      }
    }
    if (_allDay) text += " (全天)";
    const auto tagged = [&](const char* tag, const std::string& value) {
      if (value.empty()) return;
      text += tag;
      text.append(value.data(), qsizetype(value.size()));
    };
    tagged("  📍", _location);
    tagged("  🔄", _recurrence);
    tagged("  ⭐", _special);
    text += '\n';
  }

  int _depth = 0;  // 1: the reply, 2: its list, 3: an event
  bool _listNext = false, _inList = false;
  Field _field = Field::other;
  std::string* _text = nullptr;  // the member being read, when the line shows it
  std::string _id, _title, _start, _end, _location, _recurrence, _special;
  bool _allDay = false;
};

}  // namespace

std::optional<QByteArray> eventListText(const QByteArray& reply) {
  if (reply.size() > (qsizetype(1) << 30)) return std::nullopt;
  EventListPrinter printer;
  const bool parsed = Json::sax_parse(reply.constData(), reply.constData() + reply.size(), &printer);
  if (!parsed || !printer.fits || !printer.done) return std::nullopt;
  if (printer.count == 0) return QStringLiteral("暂无日程。\n").toUtf8();
  printer.text += QStringLiteral("\n共 %1 个日程\n").arg(printer.count).toUtf8();
  return std::move(printer.text);
}

void Cli::output(const Json& reply) {
  if (jsonMode) {
    printJSON(reply);
    if (isFailure(reply)) throw Exit{1};
    return;
  }
  if (isFailure(reply)) {
    err += (QStringLiteral("错误: ") + errorMessage(reply) + u'\n').toUtf8();
    throw Exit{1};
  }
  auto list = [&](const char* key) -> const Json& {
    const Json* v = member(reply, key);
    static const Json none = Json::array();
    return v && v->is_array() ? *v : none;
  };
  if (member(reply, "events")) {
    const Json& events = list("events");
    if (events.empty()) return print(QStringLiteral("暂无日程。\n"));
    for (const Json& e : events) print(eventLine(asObject(e)));
    return print(QStringLiteral("\n共 %1 个日程\n").arg(events.size()));
  }
  if (const Json* event = member(reply, "event")) return printJSON(*event);
  if (member(reply, "todos")) {
    const Json& todos = list("todos");
    if (todos.empty()) return print(QStringLiteral("暂无待办。\n"));
    for (const Json& t : todos) print(todoLine(asObject(t)));
    return print(QStringLiteral("\n共 %1 个待办\n").arg(todos.size()));
  }
  if (const Json* todo = member(reply, "todo")) return printJSON(*todo);
  if (member(reply, "notes")) {
    const Json& notes = list("notes");
    if (notes.empty()) return print(QStringLiteral("暂无便签。\n"));
    for (const Json& n : notes) print(noteLine(asObject(n)));
    return print(QStringLiteral("\n共 %1 条便签\n").arg(notes.size()));
  }
  if (member(reply, "records")) {
    const Json& records = list("records");
    if (records.empty()) return print(QStringLiteral("暂无追踪记录。\n"));
    for (const Json& r : records) print(recordLine(asObject(r)));
    return print(QStringLiteral("\n共 %1 个追踪项\n").arg(records.size()));
  }
  if (member(reply, "entries")) {
    print(QStringLiteral("追踪项: %1\n").arg(strOr(strVal(member(reply, "name")), QStringLiteral("?"))));
    const Json& entries = list("entries");
    if (entries.empty()) return print(QStringLiteral("  暂无记录。\n"));
    const QString unit = strVal(member(reply, "unit"));
    for (const Json& e : entries) print(entryLine(asObject(e), unit));
    return print(QStringLiteral("\n共 %1 条记录\n").arg(entries.size()));
  }
  if (member(reply, "lists")) {
    // The title under "title"; the app's own lists name it "name".
    for (const Json& item : list("lists")) {
      const Json& l = asObject(item);
      const Json* title = member(l, "title") ? member(l, "title") : member(l, "name");
      const QString line = QStringLiteral("  [%1] %2  (%3 个待办)")
                               .arg(idText(l), strOr(strVal(title), QStringLiteral("?")))
                               .arg(intVal(member(l, "count")));
      print(line + u'\n');
    }
    return;
  }
  if (member(reply, "tags")) {
    for (const Json& item : list("tags")) {
      const Json& t = asObject(item);
      print(QStringLiteral("  [%1] %2  %3\n")
                .arg(idText(t), strOr(strVal(member(t, "name")), QStringLiteral("?")), strVal(member(t, "color"))));
    }
    return;
  }
  if (member(reply, "priorities")) {
    for (const Json& item : list("priorities")) {
      const Json& p = asObject(item);
      print(QStringLiteral("  [%1] %2\n").arg(plainForm(member(p, "id")), strOr(strVal(member(p, "name")), QStringLiteral("?"))));
    }
    return;
  }
  if (member(reply, "lunar") || member(reply, "lunar_date")) return printJSON(reply);
  if (const Json* success = member(reply, "success"); success && success->is_boolean() && success->get<bool>()) {
    bool any = false;
    for (auto it = reply.begin(); it != reply.end(); ++it) {
      if (it.key() == "success") continue;
      any = true;
      print(QStringLiteral("  %1: %2\n").arg(QString::fromStdString(it.key()), plainForm(&it.value())));
    }
    if (!any) print(QStringLiteral("操作成功。\n"));
    return;
  }
  printJSON(reply);
}

}  // namespace cli
