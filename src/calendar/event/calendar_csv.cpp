#include "calendar/event/calendar_csv.h"
#include "utils/digits.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>

namespace {

const QStringList kHeader = {QStringLiteral("标题"), QStringLiteral("开始时间"), QStringLiteral("结束时间"),
                             QStringLiteral("全天"), QStringLiteral("地点"), QStringLiteral("描述"),
                             QStringLiteral("循环")};
const QStringList kEnglish = {QStringLiteral("title"), QStringLiteral("start"), QStringLiteral("end"),
                              QStringLiteral("allDay"), QStringLiteral("location"), QStringLiteral("description"),
                              QStringLiteral("recurrence")};

const QString kWeekdayChars = QStringLiteral("一二三四五六日");

// Spreadsheets run a cell that starts with one of these as a formula; a
// leading apostrophe makes it plain text (and is taken off again on import).
bool looksLikeFormula(const QString& s) {
  if (s.isEmpty()) return false;
  const QChar c = s[0];
  return c == u'=' || c == u'+' || c == u'-' || c == u'@' || c == u'\t' || c == u'\r';
}

QString cell(const QString& text) {
  const QString s = looksLikeFormula(text) ? u'\'' + text : text;
  if (s.contains(u',') || s.contains(u'"') || s.contains(u'\n') || s.contains(u'\r')) {
    QString quoted = s;
    quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
  }
  return s;
}

QString uncell(const QString& s) {
  if (s.size() >= 2 && s[0] == u'\'' && looksLikeFormula(s.mid(1))) return s.mid(1);
  return s;
}

using CsvRecord = CalendarCsv::Record;

}  // namespace

// Reads records the way RFC 4180 writes them: a cell is quoted only when it
// starts with a quote (after blanks), a quoted cell may hold commas, line
// breaks and doubled quotes. A quote anywhere else, text after a closing
// quote or a quote never closed makes that record malformed: it is reported
// and reading goes on at the next line, so one stray quote cannot swallow
// every row after it. Every text, an empty one too, holds a first record.
std::optional<CalendarCsv::Record> CalendarCsv::RecordReader::next() {
  const QString& text = _text;
  qsizetype& i = _at;
  int& line = _line;
  const qsizetype n = text.size();
  if (_ended) return std::nullopt;
  CsvRecord record;
  record.line = line;
  const qsizetype recordStart = i;
  const int recordLine = line;
  QString current;
  bool done = false;
  // Skips to the end of the physical line the problem is on.
  const auto malformed = [&](const QString& why) {
    record.problem = why;
    while (i < n && text[i] != u'\n') ++i;
    if (i < n) {
      ++i;
      ++line;
    }
    done = true;
  };
  while (!done) {
    // The start of a cell.
    qsizetype blank = i;
    while (blank < n && (text[blank] == u' ' || text[blank] == u'\t')) ++blank;
    if (blank < n && text[blank] == u'"') {
      i = blank + 1;
      bool closed = false;
      while (i < n) {
        const QChar c = text[i];
        if (c == u'"') {
          if (i + 1 < n && text[i + 1] == u'"') {
            current += u'"';
            i += 2;
            continue;
          }
          ++i;
          closed = true;
          break;
        }
        if (c == u'\n') ++line;
        current += c;
        ++i;
      }
      if (!closed) {
        // Never closed: read again from the record's first line as plain text.
        i = recordStart;
        line = recordLine;
        malformed(QStringLiteral("引号未闭合"));
        break;
      }
      while (i < n && (text[i] == u' ' || text[i] == u'\t')) ++i;
      if (i < n && text[i] != u',' && text[i] != u'\n' && !(text[i] == u'\r' && (i + 1 == n || text[i + 1] == u'\n'))) {
        malformed(QStringLiteral("引号后有多余的内容"));
        break;
      }
    } else {
      while (i < n && text[i] != u',' && text[i] != u'\n') {
        if (text[i] == u'"') break;
        current += text[i];
        ++i;
      }
      if (i < n && text[i] == u'"') {
        malformed(QStringLiteral("未加引号的单元格中有引号"));
        break;
      }
      if (current.endsWith(u'\r') && (i == n || text[i] == u'\n')) current.chop(1);
    }
    record.cells << current;
    current.clear();
    if (i < n && text[i] == u'\r') ++i;
    if (i >= n) {
      done = true;
    } else if (text[i] == u',') {
      ++i;
    } else {  // a line break ends the record
      ++i;
      ++line;
      done = true;
    }
  }
  if (i >= n) _ended = true;
  return record;
}

namespace {

QList<CsvRecord> readRecords(const QString& text) {
  QList<CsvRecord> records;
  CalendarCsv::RecordReader reader(text);
  while (std::optional<CsvRecord> record = reader.next()) records << std::move(*record);
  return records;
}

QString dateText(const DateTime& v) { return QString::number(v.year()).rightJustified(4, u'0') + u'-' + Utils::twoDigits(v.month()) + u'-' + Utils::twoDigits(v.day()); }
QString dateTimeText(const DateTime& v) { return dateText(v) + u' ' + Utils::twoDigits(v.hour()) + u':' + Utils::twoDigits(v.minute()); }

std::optional<DateTime> parseDt(const QString& cellText) {
  static const QRegularExpression re(
      QStringLiteral("^\\s*(\\d{4})-(\\d{1,2})-(\\d{1,2})(?:[ T](\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?)?"));
  if (cellText.isEmpty()) return std::nullopt;
  const auto m = re.match(cellText);
  if (!m.hasMatch()) return std::nullopt;
  const int y = m.captured(1).toInt(), mo = m.captured(2).toInt(), d = m.captured(3).toInt();
  if (mo < 1 || mo > 12 || d < 1 || d > DateTime::daysInMonth(y, mo)) return std::nullopt;
  const int h = m.captured(4).toInt(), mi = m.captured(5).toInt(), s = m.captured(6).toInt();
  if (h > 23 || mi > 59 || s > 59) return std::nullopt;
  return DateTime::local(y, mo, d, h, mi, s);
}

QString refinementPhrase(const std::optional<MonthlyType>& type) {
  if (!type) return {};
  if (const auto* day = std::get_if<MonthlyDay>(&*type)) {
    QStringList parts;
    for (int d : day->days)
      parts << (d > 0 ? QString(QString::number(d) + QStringLiteral("号"))
                      : QString(QStringLiteral("倒数第") + QString::number(-d) + QStringLiteral("天")));
    return parts.join(QStringLiteral("、"));
  }
  const auto& wd = std::get<MonthlyWeekday>(*type);
  return QStringLiteral("第") + QString::number(wd.weekNumber) + QStringLiteral("个周") + kWeekdayChars[int(wd.weekday)];
}

std::optional<MonthlyType> readRefinement(const QString& text) {
  static const QRegularExpression weekdayRe(QStringLiteral("^第(-?\\d+)个周([一二三四五六日])$"));
  static const QRegularExpression lastRe(QStringLiteral("^倒数第(\\d+)天$"));
  if (auto m = weekdayRe.match(text); m.hasMatch()) {
    bool ok = false;
    const int n = m.captured(1).toInt(&ok);
    if (!ok) throw std::runtime_error("number");
    return MonthlyType(MonthlyWeekday{n, Weekday(kWeekdayChars.indexOf(m.captured(2)))});
  }
  if (auto m = lastRe.match(text); m.hasMatch()) {
    bool ok = false;
    const int n = m.captured(1).toInt(&ok);
    if (!ok) throw std::runtime_error("number");
    return MonthlyType(MonthlyDay(-n));
  }
  QList<int> days;
  for (QString piece : text.split(QStringLiteral("、"))) {
    piece.remove(QStringLiteral("号"));
    bool ok = false;
    const int d = piece.trimmed().toInt(&ok);
    if (ok) days << d;
  }
  if (days.isEmpty()) return std::nullopt;
  if (days.size() == 1) return MonthlyType(MonthlyDay(days.first()));
  return MonthlyType(MonthlyDay::multiple(days));
}

}  // namespace

QString CalendarCsv::_cell(const QString& text) { return cell(text); }
QString CalendarCsv::_uncell(const QString& c) { return uncell(c); }
QList<CalendarCsv::Record> CalendarCsv::_readRecords(const QString& text) { return readRecords(text); }
std::optional<DateTime> CalendarCsv::_parseDt(const QString& c) { return parseDt(c); }

QString EventRecurrence::toCsvString() const {
  // Listed dates have no phrase: the first occurrence is what the file can
  // say without inventing a repeat.
  if (isDateList()) return QStringLiteral("单次");
  if (_o.count == 1 && !_o.until && _o.interval == 1 && _frequency == FrequencyType::daily &&
      (!_o.byWeekdays || _o.byWeekdays->isEmpty()) && !_o.monthlyType)
    return QStringLiteral("单次");
  const QString n = QString::number(std::max(1, _o.interval));
  QString out;
  switch (_frequency) {
    case FrequencyType::daily: out = QStringLiteral("每") + n + QStringLiteral("天"); break;
    case FrequencyType::weekly: {
      out = QStringLiteral("每") + n + QStringLiteral("周");
      if (_o.byWeekdays && !_o.byWeekdays->isEmpty()) {
        QStringList days;
        for (Weekday w : *_o.byWeekdays) days << kWeekdayChars[int(w)];
        out += days.join(QStringLiteral("、"));
      }
      break;
    }
    case FrequencyType::monthly: out = QStringLiteral("每") + n + QStringLiteral("月") + refinementPhrase(_o.monthlyType); break;
    case FrequencyType::yearly:
      out = QStringLiteral("每") + n + QStringLiteral("年");
      if (_o.byMonths && !_o.byMonths->isEmpty()) out += QString::number(int(_o.byMonths->first()) + 1) + QStringLiteral("月");
      out += refinementPhrase(_o.monthlyType);
      break;
  }
  if (_o.count) out += QStringLiteral(",共") + QString::number(*_o.count) + QStringLiteral("次");
  else if (_o.until) out += QStringLiteral(",直到") + dateText(*_o.until);
  return out;
}

std::optional<EventRecurrence> EventRecurrence::fromCsvString(const QString& textIn) {
  try {
    const QString text = textIn.trimmed();
    if (text.isEmpty()) return std::nullopt;
    if (text == QStringLiteral("单次")) return EventRecurrence(FrequencyType::daily, {.count = 1});
    Options o;
    QString rule = text;
    if (const qsizetype comma = text.indexOf(u','); comma >= 0) {
      rule = text.left(comma).trimmed();
      const QString end = text.mid(comma + 1).trimmed();
      if (end.startsWith(QStringLiteral("共")) && end.endsWith(QStringLiteral("次"))) {
        bool ok = false;
        const int c = end.mid(1, end.size() - 2).trimmed().toInt(&ok);
        if (ok) o.count = c;
      } else if (end.startsWith(QStringLiteral("直到"))) {
        // A date alone is local midnight (the whole day); a date-time keeps its time.
        const QString value = end.mid(2).trimmed();
        if (auto u = DateTime::parseIso8601(value))
          o.until = value.contains(u'T', Qt::CaseInsensitive) || value.contains(u' ') ? EventRecurrence::untilWithTime(*u) : *u;
      }
    }
    static const QRegularExpression dailyRe(QStringLiteral("^每(\\d+)天$"));
    static const QRegularExpression weeklyRe(QStringLiteral("^每(\\d+)周([一二三四五六日、]+)?$"));
    static const QRegularExpression monthlyRe(QStringLiteral("^每(\\d+)月(.*)$"));
    static const QRegularExpression yearlyRe(QStringLiteral("^每(\\d+)年(.*)$"));
    static const QRegularExpression monthRe(QStringLiteral("^(\\d+)月(.*)$"));
    const auto number = [](const QString& digits) {
      bool ok = false;
      const int v = digits.toInt(&ok);
      if (!ok) throw std::runtime_error("number");
      return v;
    };
    if (auto m = dailyRe.match(rule); m.hasMatch()) {
      o.interval = number(m.captured(1));
      return EventRecurrence(FrequencyType::daily, o);
    }
    if (auto m = weeklyRe.match(rule); m.hasMatch()) {
      o.interval = number(m.captured(1));
      if (m.capturedLength(2)) {
        QList<Weekday> days;
        for (const QString& piece : m.captured(2).split(QStringLiteral("、")))
          if (piece.size() == 1 && kWeekdayChars.contains(piece)) days << Weekday(kWeekdayChars.indexOf(piece));
        o.byWeekdays = days;
      }
      return EventRecurrence(FrequencyType::weekly, o);
    }
    if (auto m = monthlyRe.match(rule); m.hasMatch()) {
      o.interval = number(m.captured(1));
      const QString rest = m.captured(2).trimmed();
      if (!rest.isEmpty()) o.monthlyType = readRefinement(rest);
      return EventRecurrence(FrequencyType::monthly, o);
    }
    if (auto m = yearlyRe.match(rule); m.hasMatch()) {
      o.interval = number(m.captured(1));
      const QString rest = m.captured(2).trimmed();
      if (!rest.isEmpty()) {
        if (auto mm = monthRe.match(rest); mm.hasMatch()) {
          const int month = number(mm.captured(1));
          if (month >= 1 && month <= 12) o.byMonths = QList<Month>{Month(month - 1)};
          const QString r = mm.captured(2).trimmed();
          if (!r.isEmpty()) o.monthlyType = readRefinement(r);
        }
      }
      return EventRecurrence(FrequencyType::yearly, o);
    }
    return std::nullopt;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

QString CalendarCsv::exportEvents(const QList<CalendarEvent>& events) {
  QStringList rows{kHeader.join(u',')};
  for (const CalendarEvent& e : events) {
    const auto when = [&](const std::optional<DateTime>& v) {
      if (!v) return QString();
      return e.allDay ? dateText(*v) : dateTimeText(*v);
    };
    rows << QStringList{cell(e.title),
                        when(e.start),
                        when(e.end),
                        e.allDay ? QStringLiteral("是") : QStringLiteral("否"),
                        cell(e.location.value_or(QString())),
                        cell(e.description.value_or(QString())),
                        cell(e.recurrence ? e.recurrence->toCsvString() : QString())}
                .join(u',');
  }
  return rows.join(QStringLiteral("\r\n"));
}

QList<CalendarEvent> CalendarCsv::parse(const QString& input, const QString& categoryId, QStringList* problems) {
  qsizetype lead = 0;
  int skippedLines = 0;
  while (lead < input.size() && (input[lead].isSpace() || input[lead] == QChar(0xFEFF))) {
    if (input[lead] == u'\n') ++skippedLines;
    ++lead;
  }
  QString text = input.mid(lead);
  if (const qsizetype bom = text.indexOf(QChar(0xFEFF)); bom >= 0) text.remove(bom, 1);
  const QList<CsvRecord> records = readRecords(text);
  QStringList header = records.first().cells;
  for (QString& name : header) name = name.trimmed();
  const auto idx = [&](int column) -> std::optional<qsizetype> {
    qsizetype i = header.indexOf(kHeader[column]);
    if (i < 0) i = header.indexOf(kEnglish[column]);
    if (i < 0) return std::nullopt;
    return i;
  };
  const auto titleCol = idx(0), startCol = idx(1);
  if (!titleCol || !startCol)
    throw CalendarCsvParseException(QStringLiteral("缺少必要的列：标题/title 或 开始时间/start，无法导入。"));
  const auto endCol = idx(2), allDayCol = idx(3), locationCol = idx(4), descriptionCol = idx(5), recurrenceCol = idx(6);

  QList<CalendarEvent> events;
  for (qsizetype r = 1; r < records.size(); ++r) {
    const CsvRecord& record = records[r];
    if (!record.problem.isEmpty()) {
      if (problems)
        *problems << QStringLiteral("第 %1 行：%2，已跳过").arg(record.line + skippedLines).arg(record.problem);
      continue;
    }
    const QStringList& cells = record.cells;
    if (cells.size() == 1 && cells.first().trimmed().isEmpty()) continue;
    const auto at = [&](const std::optional<qsizetype>& col) {
      return col && *col < cells.size() ? cells[*col] : QString();
    };
    const QString title = uncell(at(titleCol).trimmed());
    // A time that is there but does not read refuses the file, naming it:
    // nothing is imported without the time its row gives.
    const auto timeOf = [&](const std::optional<qsizetype>& col, const QString& name) {
      const QString text = at(col);
      const std::optional<DateTime> time = parseDt(text);
      if (!time && !title.isEmpty() && !text.trimmed().isEmpty())
        throw CalendarCsvParseException(
            QStringLiteral("第 %1 行的%2无法识别：%3").arg(record.line + skippedLines).arg(name, text.trimmed()));
      return time;
    };
    const auto start = timeOf(startCol, QStringLiteral("开始时间"));
    const auto end = timeOf(endCol, QStringLiteral("结束时间"));
    if (title.isEmpty() || !start) continue;
    const QString allDayCell = at(allDayCol).trimmed();
    CalendarEventFields f;
    f.categoryId = categoryId;
    f.title = title;
    f.start = start;
    f.end = end.value_or(*start);
    f.allDay = allDayCell == QStringLiteral("是") || allDayCell == QLatin1String("1") ||
               allDayCell.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    const QString location = uncell(at(locationCol)), description = uncell(at(descriptionCol));
    if (!location.isEmpty()) f.location = location;
    if (!description.isEmpty()) f.description = description;
    const QString rule = uncell(at(recurrenceCol).trimmed());
    if (!rule.isEmpty()) {
      f.recurrence = EventRecurrence::fromCsvString(rule);
      if (!f.recurrence) f.recurrence = EventRecurrence::fromIcsString(rule);
    }
    events << CalendarEvent(std::move(f));
  }
  return events;
}

CalendarCsv::FileRead CalendarCsv::readFile(const QString& path, const QString& categoryId) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {{}, QStringLiteral("文件读取失败：") + file.errorString()};
  QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
  QString text = utf8.decode(file.readAll());
  if (utf8.hasError()) return {{}, QStringLiteral("文件读取失败：") + QStringLiteral("文件不是 UTF-8 编码")};
  if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
  try {
    return {parse(text, categoryId), {}};
  } catch (const CalendarCsvParseException& error) {
    return {{}, QStringLiteral("CSV解析失败：") + error.message};
  } catch (const std::exception&) {
    return {{}, QStringLiteral("导入失败，发生未知错误。")};
  }
}
