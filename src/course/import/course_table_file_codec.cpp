#include "course/import/course_table_file_codec.h"

#include "utils/ecma_regex.h"
#include "utils/picked_file.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>
#include <cmath>

namespace {

const QString courseFileTermTitle = QStringLiteral("学期信息");
const QString courseFilePeriodTitle = QStringLiteral("节次时间");
const QString courseFileScheduleTitle = QStringLiteral("课程安排");
const QString courseFileExceptionTitle = QStringLiteral("调课停课");
const QString courseFileWorkbookTitle = QStringLiteral("# Oruvelia课程表导入数据");
const QString courseFileCsvTitle = QStringLiteral("# Oruvelia课程表 CSV");
const QString courseFileMarker = QStringLiteral("__TAVURI_COURSE_TABLE_IMPORT_DATA__");
constexpr int courseFileChunkLength = 24000;
constexpr int courseFileVersion = 1;

const QStringList& courseScheduleHeader() {
  static const QStringList header = {
      QStringLiteral("课程编号"), QStringLiteral("课程标识（勿修改）"), QStringLiteral("课程名称"),
      QStringLiteral("任课教师"), QStringLiteral("默认地点"),           QStringLiteral("颜色"),
      QStringLiteral("提醒分钟"), QStringLiteral("课程备注"),           QStringLiteral("启用"),
      QStringLiteral("跳过节假日"), QStringLiteral("规则编号"),         QStringLiteral("规则标识（勿修改）"),
      QStringLiteral("上课星期"), QStringLiteral("开始节次"),           QStringLiteral("结束节次"),
      QStringLiteral("上课周次"), QStringLiteral("本时段地点")};
  return header;
}

const QStringList& courseExceptionHeader() {
  static const QStringList header = {
      QStringLiteral("课程编号"),     QStringLiteral("规则编号"),     QStringLiteral("原上课日期"),
      QStringLiteral("处理方式"),     QStringLiteral("目标日期"),     QStringLiteral("目标开始节次"),
      QStringLiteral("目标结束节次"), QStringLiteral("目标地点"),     QStringLiteral("原因"),
      QStringLiteral("保留提醒")};
  return header;
}

bool courseFileIsSpace(QChar c) { return c.isSpace() || c.unicode() == 0xFEFF; }

QString courseFileYesNo(bool value) { return value ? QStringLiteral("是") : QStringLiteral("否"); }

QString courseFileCode(QChar prefix, int number) {
  return prefix + QString::number(number).rightJustified(3, u'0');
}

QString courseFileActionLabel(CourseExceptionAction action) {
  switch (action) {
    case CourseExceptionAction::cancel: return QStringLiteral("停课");
    case CourseExceptionAction::reschedule: return QStringLiteral("调课");
    case CourseExceptionAction::override: return QStringLiteral("覆盖");
  }
  return {};
}

// Splits at every run of the list separators and white space; empty pieces are dropped.
QStringList courseFileSplitList(const QString& text) {
  QStringList out;
  QString current;
  for (QChar c : text) {
    const bool separator = c == u',' || c == u'，' || c == u';' || c == u'；' || courseFileIsSpace(c);
    if (separator) {
      if (!current.isEmpty()) out << current;
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.isEmpty()) out << current;
  return out;
}

[[noreturn]] void courseFileFail(const QString& message) { throw CourseTableFileException{message}; }

const CourseRowTable* courseFileTable(const CourseTableSet& tables, const QString& title) {
  for (const auto& [name, rows] : tables)
    if (name == title) return &rows;
  return nullptr;
}

bool courseFileAllBlank(const QHash<QString, QString>& row) {
  return std::all_of(row.begin(), row.end(), [](const QString& v) { return CourseTableFileCodec::_trim(v).isEmpty(); });
}

QString courseFileProtectIf(bool protect, const QString& text) {
  return protect ? CourseTableFileCodec::_safeSpreadsheetText(text) : text;
}

}  // namespace

int CourseTableFileData::meetingCount() const {
  int n = 0;
  for (const auto& c : courses) n += int(c.meetings.size());
  return n;
}

// ---------------------------------------------------------------------------
// Texts and cells

QString CourseTableFileCodec::_trim(const QString& text) {
  qsizetype begin = 0;
  qsizetype end = text.size();
  while (begin < end && courseFileIsSpace(text[begin])) ++begin;
  while (end > begin && courseFileIsSpace(text[end - 1])) --end;
  return text.mid(begin, end - begin);
}

QString CourseTableFileCodec::_weekdayLabel(int weekday) { return courseWeekdayLabel(std::clamp(weekday, 1, 7)); }

// Text that a spreadsheet would take for a formula gets a leading apostrophe.
// Text that already looks protected ("'=x") gets one more, so that removing
// exactly one gives back what was written.
QString CourseTableFileCodec::_safeSpreadsheetText(const QString& text) {
  qsizetype i = 0;
  while (i < text.size() && text[i] == u'\'') ++i;
  if (i < text.size()) {
    const QChar c = text[i];
    if (c == u'=' || c == u'+' || c == u'-' || c == u'@') return u'\'' + text;
  }
  return text;
}

QString CourseTableFileCodec::_restoreSpreadsheetText(const QString& text) {
  if (text.size() < 2 || text[0] != u'\'') return text;
  qsizetype i = 0;
  while (i < text.size() && text[i] == u'\'') ++i;
  if (i < text.size()) {
    const QChar c = text[i];
    if (c == u'=' || c == u'+' || c == u'-' || c == u'@') return text.mid(1);
  }
  return text;
}

std::optional<qint64> CourseTableFileCodec::_parseInt(const QString& text) {
  const QString t = _trim(text);
  if (t.isEmpty()) return std::nullopt;
  qsizetype i = 0;
  bool negative = false;
  if (t[0] == u'+' || t[0] == u'-') {
    negative = t[0] == u'-';
    i = 1;
  }
  if (i >= t.size() || t.size() - i > 15) return std::nullopt;
  qint64 value = 0;
  for (; i < t.size(); ++i) {
    if (t[i] < u'0' || t[i] > u'9') return std::nullopt;
    value = value * 10 + (t[i].unicode() - u'0');
  }
  return negative ? -value : value;
}

QString CourseTableFileCodec::_describeWeekMask(const QString& weekMask) {
  QList<int> weeks;
  for (int i = 0; i < weekMask.size(); ++i)
    if (weekMask[i] == u'1') weeks << i + 1;
  QStringList items;
  for (int i = 0; i < weeks.size();) {
    int j = i;
    while (j + 1 < weeks.size() && weeks[j + 1] == weeks[j] + 1) ++j;
    items << (i == j ? QString::number(weeks[i]) : QStringLiteral("%1-%2").arg(weeks[i]).arg(weeks[j]));
    i = j + 1;
  }
  return items.join(u',');
}

std::optional<QDate> CourseTableFileCodec::_parseSpreadsheetDate(const QString& text) {
  const QString t = _trim(text);
  if (t.isEmpty()) return std::nullopt;
  static const QRegularExpression iso(QStringLiteral(
      "^([+-]?\\d{4,6})-?(\\d\\d)-?(\\d\\d)(?:[T ](\\d\\d)(?::?(\\d\\d)(?::?(\\d\\d)(?:[.,](\\d+))?)?)?)?"
      "(?: ?(z|Z|[+-]\\d\\d(?::?\\d\\d)?))?$"));
  const auto m = iso.match(t);
  if (m.hasMatch()) {
    const qint64 year = m.captured(1).toLongLong();
    const int month = m.captured(2).toInt();
    const int day = m.captured(3).toInt();
    const qint64 hour = m.captured(4).toLongLong();
    const qint64 minute = m.captured(5).toLongLong();
    const qint64 second = m.captured(6).toLongLong();
    // Fields beyond their range roll over into the next larger unit.
    const qint64 months = year * 12 + (month - 1);
    const qint64 y = months >= 0 ? months / 12 : -((-months + 11) / 12);
    const int mo = int(months - y * 12) + 1;
    const QDate base(int(y), mo, 1);
    if (!base.isValid()) return std::nullopt;
    qint64 seconds = (qint64(day) - 1) * 86400 + hour * 3600 + minute * 60 + second;
    if (m.capturedLength(8) > 0) {
      const QString zone = m.captured(8);
      if (zone != u'z' && zone != u'Z') {
        QString digits = zone.mid(1);
        digits.remove(u':');
        const int offset = digits.left(2).toInt() * 3600 + (digits.size() > 2 ? digits.mid(2, 2).toInt() * 60 : 0);
        seconds -= zone[0] == u'-' ? -offset : offset;
      }
    }
    const qint64 days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
    const QDate date = base.addDays(days);
    return date.isValid() ? std::optional<QDate>(date) : std::nullopt;
  }
  // A spreadsheet serial day number.
  static const QRegularExpression number(QStringLiteral("^[+-]?(?:\\d+(?:\\.\\d*)?|\\.\\d+)(?:[eE][+-]?\\d+)?$"));
  if (!number.match(t).hasMatch()) return std::nullopt;
  const double value = t.toDouble();
  // Serials past the year 9999 are no dates a timetable uses.
  if (!std::isfinite(value) || value < 1 || value > 2958465) return std::nullopt;
  return QDate(1899, 12, 30).addDays(qint64(std::floor(value)));
}

QString CourseTableFileCodec::_parseSpreadsheetClock(const QString& text) {
  const QString t = _trim(text);
  static const QRegularExpression clock(QStringLiteral("^(\\d{1,2}):(\\d{2})(?::\\d{2})?$"));
  if (const auto m = clock.match(t); m.hasMatch()) {
    const int h = m.captured(1).toInt();
    const int min = m.captured(2).toInt();
    if (h <= 23 && min <= 59)
      return QStringLiteral("%1:%2").arg(h, 2, 10, QLatin1Char('0')).arg(min, 2, 10, QLatin1Char('0'));
    return t;
  }
  static const QRegularExpression number(QStringLiteral("^[+-]?(?:\\d+(?:\\.\\d*)?|\\.\\d+)(?:[eE][+-]?\\d+)?$"));
  if (number.match(t).hasMatch()) {
    const double x = t.toDouble();
    if (std::isfinite(x) && x >= 0 && x < 1) {
      const int m = int(std::llround(x * 1440)) % 1440;  // llround: halves away from zero
      return QStringLiteral("%1:%2").arg(m / 60, 2, 10, QLatin1Char('0')).arg(m % 60, 2, 10, QLatin1Char('0'));
    }
  }
  return t;
}

std::optional<int> CourseTableFileCodec::_parseWeekday(const QString& text) {
  QString t = _trim(text);
  if (const auto i = t.indexOf(QStringLiteral("星期")); i >= 0) t.replace(i, 2, QStringLiteral("周"));
  for (int d = 1; d <= 7; ++d)
    if (t == courseWeekdayLabel(d)) return d;
  const auto n = _parseInt(t);
  if (n && *n >= 1 && *n <= 7) return int(*n);
  return std::nullopt;
}

bool CourseTableFileCodec::_parseBool(const QString& text, bool fallback) {
  const QString t = _trim(text).toLower();
  if (t == QStringLiteral("是") || t == u"1" || t == u"true" || t == u"yes" || t == QStringLiteral("启用")) return true;
  if (t == QStringLiteral("否") || t == u"0" || t == u"false" || t == u"no" || t == QStringLiteral("停用")) return false;
  return fallback;
}

std::optional<CourseExceptionAction> CourseTableFileCodec::_parseAction(const QString& text) {
  const QString t = _trim(text).toLower();
  if (t == QStringLiteral("停课") || t == u"cancel") return CourseExceptionAction::cancel;
  if (t == QStringLiteral("调课") || t == u"reschedule") return CourseExceptionAction::reschedule;
  if (t == QStringLiteral("覆盖") || t == u"override") return CourseExceptionAction::override;
  return std::nullopt;
}

QList<int> CourseTableFileCodec::_parseReminders(const QString& text) {
  QList<int> out;
  for (const QString& piece : courseFileSplitList(_trim(text))) {
    const auto n = _parseInt(piece);
    if (n && *n >= 0 && *n <= 10080 && !out.contains(int(*n))) out << int(*n);
  }
  std::sort(out.begin(), out.end());
  return out;
}

QString CourseTableFileCodec::_parseColor(const QString& text) {
  QString t = _trim(text);
  if (const auto i = t.indexOf(u'#'); i >= 0) t.remove(i, 1);
  QString hex;
  for (QChar c : t)
    if ((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')) hex += c.toUpper();
  if (hex.size() == 6) return QStringLiteral("FF") + hex;
  if (hex.size() == 8) return hex;
  return QString::fromLatin1(CourseEntity::defaultColor);
}

// The week list reads back as the weeks it names. Text of only 0 and 1 is a raw
// mask, except "1", "10" and "11", which a one-week rule writes as week numbers;
// "0" is what a rule without any week writes.
QString CourseTableFileCodec::_parseWeekMask(const QString& text, int totalWeeks) {
  const QString t = _trim(text);
  const int n = std::max(0, totalWeeks);
  if (t.isEmpty() || t == QStringLiteral("每周")) return QString(n, u'1');
  if (t == QStringLiteral("单周") || t == QStringLiteral("双周")) {
    const int keep = t == QStringLiteral("单周") ? 0 : 1;
    QString mask(n, u'0');
    for (int i = keep; i < n; i += 2) mask[i] = u'1';
    return mask;
  }
  const bool binary = std::all_of(t.begin(), t.end(), [](QChar c) { return c == u'0' || c == u'1'; });
  if (binary && t != u"1" && t != u"10" && t != u"11") {
    QString mask = t.left(n);
    return mask + QString(n - mask.size(), u'0');
  }
  static const QRegularExpression range =
      EcmaRegex::compile(QStringLiteral("^(\\d+)\\s*[-—~至]\\s*(\\d+)$"));
  QString mask(n, u'0');
  bool any = false;
  for (const QString& piece : courseFileSplitList(t)) {
    if (const auto m = range.match(piece); m.hasMatch()) {
      const auto a = _parseInt(m.captured(1));
      const auto b = _parseInt(m.captured(2));
      if (!a || !b || *a < 1 || *a > *b || *b > n)
        courseFileFail(QStringLiteral("上课周次“") + piece + QStringLiteral("”超出 1—") + QString::number(n) +
                       QStringLiteral(" 周"));
      for (qint64 w = *a; w <= *b; ++w) mask[int(w - 1)] = u'1';
      any = true;
      continue;
    }
    const auto w = _parseInt(piece);
    if (!w || *w < 1 || *w > n) courseFileFail(QStringLiteral("上课周次“") + piece + QStringLiteral("”无效"));
    mask[int(*w - 1)] = u'1';
    any = true;
  }
  if (!any) courseFileFail(QStringLiteral("上课周次不能为空"));
  return mask;
}

// ---------------------------------------------------------------------------
// The import data

CourseTableSet CourseTableFileCodec::_buildTables(const TimetableEntity& timetable, const QList<CourseEntity>& courses,
                                                  const QList<CourseExceptionEntity>& exceptions) {
  QList<CourseEntity> sorted = courses;
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const CourseEntity& a, const CourseEntity& b) { return a.name < b.name; });
  QHash<QString, QString> courseCodes, ruleCodes;
  int rule = 0;
  for (int i = 0; i < sorted.size(); ++i) {
    courseCodes.insert(sorted[i].uuid, courseFileCode(u'C', i + 1));
    for (const auto& m : sorted[i].meetings) ruleCodes.insert(m.uuid, courseFileCode(u'R', ++rule));
  }

  CourseRowTable term{{QStringLiteral("字段"), QStringLiteral("值")},
                      {QStringLiteral("格式版本"), QString::number(courseFileVersion)},
                      {QStringLiteral("学期名称"), _safeSpreadsheetText(timetable.name)},
                      {QStringLiteral("开学日期"), courseDateKey(timetable.termStart)},
                      {QStringLiteral("结束日期"), courseDateKey(timetable.termEnd)},
                      {QStringLiteral("学期周数"), QString::number(timetable.totalWeeks)},
                      {QStringLiteral("每周开始"), _weekdayLabel(timetable.weekStart)},
                      {QStringLiteral("课程时区"), _safeSpreadsheetText(timetable.timezone)},
                      {QStringLiteral("启用"), courseFileYesNo(timetable.enabled)},
                      {QStringLiteral("在普通日历中显示"), courseFileYesNo(timetable.showInCalendar)},
                      {QStringLiteral("学期提醒提前分钟"), QString::number(timetable.reminderMinutesBefore)}};

  CourseRowTable periods{{QStringLiteral("节次序号"), QStringLiteral("节次名称"), QStringLiteral("开始时间"),
                          QStringLiteral("结束时间")}};
  for (const auto& p : timetable.periods)
    periods << QStringList{QString::number(p.index), _safeSpreadsheetText(p.name), p.start, p.end};

  CourseRowTable schedule{courseScheduleHeader()};
  for (const auto& c : sorted) {
    QString color = c.colorArgb;
    if (const auto i = color.indexOf(u'#'); i >= 0) color.remove(i, 1);
    QStringList reminders;
    for (int m : c.remindersMinutesBefore) reminders << QString::number(m);
    const QStringList courseCells{courseCodes.value(c.uuid),
                                  c.uuid,
                                  _safeSpreadsheetText(c.name),
                                  _safeSpreadsheetText(c.teacher),
                                  _safeSpreadsheetText(c.defaultLocation),
                                  color.toUpper(),
                                  reminders.join(u','),
                                  _safeSpreadsheetText(c.notes),
                                  courseFileYesNo(c.enabled),
                                  courseFileYesNo(c.skipHolidays)};
    if (c.meetings.isEmpty()) schedule << courseCells + QStringList{{}, {}, {}, {}, {}, {}, {}};
    for (const auto& m : c.meetings) {
      // A rule meeting in no week writes "0": an empty cell would read back as every week.
      const QString weeks = _describeWeekMask(m.weekMask);
      schedule << courseCells + QStringList{ruleCodes.value(m.uuid),
                                            m.uuid,
                                            _weekdayLabel(m.weekday),
                                            QString::number(m.startPeriod),
                                            QString::number(m.endPeriod),
                                            weeks.isEmpty() ? QStringLiteral("0") : weeks,
                                            _safeSpreadsheetText(m.location)};
    }
  }

  CourseRowTable exceptionRows{courseExceptionHeader()};
  for (const auto& e : exceptions) {
    if (!courseCodes.contains(e.courseUuid) || !ruleCodes.contains(e.meetingUuid)) continue;
    exceptionRows << QStringList{courseCodes.value(e.courseUuid),
                                 ruleCodes.value(e.meetingUuid),
                                 courseDateKey(e.originalDate),
                                 courseFileActionLabel(e.action),
                                 e.targetDate ? courseDateKey(*e.targetDate) : QString(),
                                 e.targetStartPeriod ? QString::number(*e.targetStartPeriod) : QString(),
                                 e.targetEndPeriod ? QString::number(*e.targetEndPeriod) : QString(),
                                 _safeSpreadsheetText(e.targetLocation),
                                 _safeSpreadsheetText(e.reason),
                                 courseFileYesNo(e.keepReminders)};
  }
  return {{courseFileTermTitle, term},
          {courseFilePeriodTitle, periods},
          {courseFileScheduleTitle, schedule},
          {courseFileExceptionTitle, exceptionRows}};
}

CourseRowTable CourseTableFileCodec::_machineRows(const CourseTableSet& tables) {
  CourseRowTable rows{{courseFileWorkbookTitle, QString::number(courseFileVersion)}, {}};
  for (int i = 0; i < tables.size(); ++i) {
    rows << QStringList{u'[' + tables[i].first + u']'};
    rows << tables[i].second;
    if (i + 1 < tables.size()) rows << QStringList{};
  }
  return rows;
}

QString CourseTableFileCodec::_encodeMachineCsv(const CourseTableSet& tables) {
  QStringList records;
  for (const auto& row : _machineRows(tables)) records << _encodeCsvRow(row);
  QString text = records.join(QStringLiteral("\r\n"));
  if (const auto i = text.indexOf(courseFileWorkbookTitle); i >= 0)
    text.replace(i, courseFileWorkbookTitle.size(), courseFileCsvTitle);
  return text;
}

// ---------------------------------------------------------------------------
// CSV

QString CourseTableFileCodec::_encodeCsvRow(const QStringList& cells) {
  QStringList out;
  out.reserve(cells.size());
  for (const QString& cell : cells) {
    if (cell.contains(u',') || cell.contains(u'"') || cell.contains(u'\n') || cell.contains(u'\r')) {
      QString quoted = cell;
      quoted.replace(u'"', QStringLiteral("\"\""));
      out << u'"' + quoted + u'"';
    } else {
      out << cell;
    }
  }
  return out.join(u',');
}

CourseRowTable CourseTableFileCodec::_decodeCsvRecords(const QString& text) {
  CourseRowTable records;
  QStringList record;
  QString cell;
  bool quoted = false;
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = text[i];
    if (quoted) {
      if (c == u'"') {
        if (i + 1 < n && text[i + 1] == u'"') {
          cell += u'"';
          ++i;
        } else {
          quoted = false;
        }
      } else {
        cell += c;
      }
      continue;
    }
    if (c == u'"') {
      quoted = true;
    } else if (c == u',') {
      record << cell;
      cell.clear();
    } else if (c == u'\n' || c == u'\r') {
      if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n') ++i;
      record << cell;
      cell.clear();
      records << record;
      record.clear();
    } else {
      cell += c;
    }
  }
  if (!cell.isEmpty() || !record.isEmpty()) {
    record << cell;
    records << record;
  }
  return records;
}

QString CourseTableFileCodec::encodeCsv(const TimetableEntity& timetable, const QList<CourseEntity>& courses,
                                        const QList<CourseExceptionEntity>& exceptions,
                                        const QList<CourseOccurrence>& occurrences, const QDate& weekStartDate,
                                        const QSet<int>& selectedWeekdays, bool showDates) {
  const QByteArray base64 = _encodeMachineCsv(_buildTables(timetable, courses, exceptions)).toUtf8().toBase64();
  CourseRowTable rows = _readableTimetableRows(timetable, weekStartDate, occurrences, selectedWeekdays, showDates, true);
  rows << QStringList{} << QStringList{QStringLiteral("本周课程详情")};
  rows << _friendlyOccurrenceRows(timetable, occurrences, selectedWeekdays, showDates);
  rows << QStringList{} << QStringList{QStringLiteral("调课停课")};
  rows << _friendlyExceptionRows(timetable, courses, exceptions, true);
  rows << QStringList{}
       << QStringList{QStringLiteral("回导说明：导入时以文件内嵌回导数据为准；修改上方可见课表不会同步到回导数据。"
                                     "如需调整课程后回导，请在Oruvelia内修改并重新导出。")}
       << QStringList{QStringLiteral("以下为Oruvelia回导数据，请勿修改")};
  for (qsizetype at = 0, k = 1; at < base64.size(); at += courseFileChunkLength, ++k)
    rows << QStringList{courseFileMarker, QString::number(k),
                        QString::fromLatin1(base64.mid(at, courseFileChunkLength))};
  QStringList records;
  records.reserve(rows.size());
  for (const auto& row : rows) records << _encodeCsvRow(row);
  return records.join(QStringLiteral("\r\n"));
}

CourseTableDecoded CourseTableFileCodec::readFile(const QString& path, QString* readError) {
  const bool workbook = QFileInfo(path).suffix().toLower() == QLatin1String("xlsx");
  // A file past its bound is refused before it is read in.
  const PickedFileLimit limit =
      workbook ? PickedFileLimit{maxXlsxFileBytes, QStringLiteral("Excel 文件损坏或格式不受支持：文件超过 32 MB")}
               : PickedFileLimit{maxCsvFileBytes, picked_file::tooLargeText(maxCsvFileBytes, QStringLiteral("CSV"))};
  const PickedFileBytes file = picked_file::read(path, limit);
  if (file.failure == PickedFileBytes::Failure::tooLarge) return {std::nullopt, file.error};
  if (!file.ok()) {
    if (readError) *readError = file.error;
    return {std::nullopt, file.error};
  }
  return workbook ? decodeXlsx(file.bytes) : decodeCsvBytes(file.bytes);
}

CourseTableDecoded CourseTableFileCodec::decodeCsvBytes(const QByteArray& bytes) {
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = decoder.decode(bytes);
  if (decoder.hasError())
    return {std::nullopt,
            QStringLiteral("CSV 不是标准 UTF-8 编码。请优先使用Oruvelia原始导出的文件；如仅需修复编码，可另存为“CSV "
                           "UTF-8”，但对可见课表的修改不会作为课程导入。")};
  return decodeCsv(text);
}

CourseTableDecoded CourseTableFileCodec::decodeCsv(const QString& input) {
  try {
    qsizetype start = 0;
    while (start < input.size() && courseFileIsSpace(input[start])) ++start;
    QString text = input.mid(start);
    if (const auto bom = text.indexOf(QChar(0xFEFF)); bom >= 0) text.remove(bom, 1);

    QList<std::pair<qint64, QString>> chunks;
    for (const auto& record : _decodeCsvRecords(text)) {
      if (record.isEmpty() || _trim(record[0]) != courseFileMarker) continue;
      const auto number = record.size() >= 2 ? _parseInt(record[1]) : std::nullopt;
      chunks << std::pair(number.value_or(0), record.size() >= 3 ? _trim(record[2]) : QString());
    }
    if (chunks.isEmpty()) courseFileFail(QStringLiteral("不是Oruvelia导出的课程表 CSV，缺少回导数据"));
    std::stable_sort(chunks.begin(), chunks.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QString joined;
    for (const auto& chunk : chunks) joined += chunk.second;

    const QString damaged = QStringLiteral("CSV 回导数据损坏：");
    if (joined.size() % 4 != 0) courseFileFail(damaged + QStringLiteral("base64 数据长度无效"));
    const auto decoded = QByteArray::fromBase64Encoding(
        joined.toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) courseFileFail(damaged + QStringLiteral("base64 数据无效"));
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString machine = utf8.decode(*decoded);
    if (utf8.hasError()) courseFileFail(damaged + QStringLiteral("回导数据不是有效的 UTF-8"));
    return {_decodeMachineCsv(machine), {}};
  } catch (const CourseTableFileException& e) {
    return {std::nullopt, e.message};
  } catch (const std::exception& e) {
    return {std::nullopt, QStringLiteral("CSV 回导数据损坏：") + QString::fromUtf8(e.what())};
  }
}

CourseTableFileData CourseTableFileCodec::_decodeMachineCsv(const QString& text) {
  const CourseRowTable records = _decodeCsvRecords(text);
  if (records.isEmpty() || records[0].isEmpty() || _trim(records[0][0]) != courseFileCsvTitle)
    courseFileFail(QStringLiteral("不是Oruvelia课程表 CSV，请先从课程表导出标准模板"));
  const auto version = records[0].size() >= 2 ? _parseInt(records[0][1]) : std::nullopt;
  if (!version || *version <= 0) courseFileFail(QStringLiteral("CSV 文件版本无效"));
  if (*version > courseFileVersion)
    courseFileFail(QStringLiteral("CSV 文件版本 ") + QString::number(*version) +
                   QStringLiteral(" 高于当前支持版本，请升级Oruvelia"));
  const CourseTableSet tables = _splitSections(records.mid(1));
  for (const QString& title : {courseFileTermTitle, courseFilePeriodTitle, courseFileScheduleTitle,
                               courseFileExceptionTitle})
    if (!courseFileTable(tables, title)) courseFileFail(QStringLiteral("CSV 缺少“") + title + QStringLiteral("”数据段"));
  return _fromTables(tables);
}

// ---------------------------------------------------------------------------
// Tables to data

CourseTableSet CourseTableFileCodec::_splitSections(const CourseRowTable& rows) {
  CourseTableSet tables;
  int current = -1;
  static const QRegularExpression titlePattern(QStringLiteral("^\\[(.+)\\]$"),
                                               QRegularExpression::DotMatchesEverythingOption);
  for (const auto& row : rows) {
    if (row.isEmpty()) continue;
    if (std::all_of(row.begin(), row.end(), [](const QString& c) { return _trim(c).isEmpty(); })) continue;
    if (const auto m = titlePattern.match(_trim(row[0])); m.hasMatch()) {
      const QString title = m.captured(1);
      current = -1;
      for (int i = 0; i < tables.size(); ++i)
        if (tables[i].first == title) current = i;
      if (current < 0) {
        tables.append({title, {}});
        current = int(tables.size() - 1);
      }
      continue;
    }
    if (current >= 0) tables[current].second << row;
  }
  return tables;
}

CourseTableSet CourseTableFileCodec::_tablesFromMachineRows(const CourseRowTable& rows) {
  if (rows.isEmpty() || rows[0].isEmpty() || _trim(rows[0][0]) != courseFileWorkbookTitle)
    courseFileFail(QStringLiteral("Excel 回导数据格式无效"));
  const CourseTableSet tables = _splitSections(rows.mid(1));
  for (const QString& title : {courseFileTermTitle, courseFilePeriodTitle, courseFileScheduleTitle,
                               courseFileExceptionTitle})
    if (!courseFileTable(tables, title))
      courseFileFail(QStringLiteral("Excel 回导数据缺少“") + title + QStringLiteral("”数据段"));
  return tables;
}

QList<QHash<QString, QString>> CourseTableFileCodec::_rowsAsMaps(const CourseRowTable& rows,
                                                                 const QStringList& requiredColumns,
                                                                 const QString& tableTitle) {
  if (rows.isEmpty()) courseFileFail(QStringLiteral("“") + tableTitle + QStringLiteral("”没有表头"));
  QStringList header;
  for (const QString& cell : rows[0]) header << _trim(cell);
  for (const QString& column : requiredColumns)
    if (!header.contains(column))
      courseFileFail(QStringLiteral("“") + tableTitle + QStringLiteral("”缺少“") + column + QStringLiteral("”列"));
  QList<QHash<QString, QString>> out;
  out.reserve(rows.size() - 1);
  for (qsizetype r = 1; r < rows.size(); ++r) {
    QHash<QString, QString> map;
    for (qsizetype i = 0; i < header.size(); ++i) map.insert(header[i], i < rows[r].size() ? rows[r][i] : QString());
    out << map;
  }
  return out;
}

CourseTableFileData CourseTableFileCodec::_fromTables(const CourseTableSet& tables) {
  const auto restoredTrim = [](const QString& text) { return _trim(_restoreSpreadsheetText(text)); };

  // Term.
  QHash<QString, QString> settings;
  const CourseRowTable& termRows = *courseFileTable(tables, courseFileTermTitle);
  for (qsizetype i = 1; i < termRows.size(); ++i) {
    if (termRows[i].isEmpty()) continue;
    settings.insert(_trim(termRows[i][0]), termRows[i].size() > 1 ? _trim(termRows[i][1]) : QString());
  }
  const auto version = _parseInt(settings.value(QStringLiteral("格式版本")));
  if (!version || *version <= 0) courseFileFail(QStringLiteral("学期信息中的格式版本无效"));
  if (*version > courseFileVersion)
    courseFileFail(QStringLiteral("课程表文件版本 ") + QString::number(*version) +
                   QStringLiteral(" 高于当前支持版本，请升级Oruvelia"));
  const QString name = restoredTrim(settings.value(QStringLiteral("学期名称")));
  if (name.isEmpty()) courseFileFail(QStringLiteral("学期名称不能为空"));
  const auto start = _parseSpreadsheetDate(settings.value(QStringLiteral("开学日期")));
  if (!start) courseFileFail(QStringLiteral("开学日期格式不正确，请使用 yyyy-MM-dd"));
  const auto end = _parseSpreadsheetDate(settings.value(QStringLiteral("结束日期")));
  if (!end || *end < *start) courseFileFail(QStringLiteral("结束日期格式不正确，请检查学期日期"));
  const auto weeks = _parseInt(settings.value(QStringLiteral("学期周数")));
  if (!weeks || *weeks < 1 || *weeks > 60) courseFileFail(QStringLiteral("学期周数应为 1—60 周"));
  const auto weekStart = _parseWeekday(settings.value(QStringLiteral("每周开始"), QStringLiteral("周一")));
  if (!weekStart) courseFileFail(QStringLiteral("“每周开始”应填写周一至周日"));

  // Periods.
  QList<CoursePeriod> periods;
  QSet<qint64> numbers;
  const auto periodRows =
      _rowsAsMaps(*courseFileTable(tables, courseFilePeriodTitle),
                  {QStringLiteral("节次序号"), QStringLiteral("节次名称"), QStringLiteral("开始时间"),
                   QStringLiteral("结束时间")},
                  courseFilePeriodTitle);
  for (int i = 0; i < periodRows.size(); ++i) {
    const auto& row = periodRows[i];
    if (courseFileAllBlank(row)) continue;
    const auto number = _parseInt(row.value(QStringLiteral("节次序号")));
    if (!number || *number < 1 || numbers.contains(*number))
      courseFileFail(QStringLiteral("节次时间第 ") + QString::number(i + 2) + QStringLiteral(" 行的节次序号无效或重复"));
    numbers.insert(*number);
    QString periodName = restoredTrim(row.value(QStringLiteral("节次名称")));
    if (periodName.isEmpty()) periodName = QStringLiteral("第%1节").arg(*number);
    periods << CoursePeriod{int(std::min<qint64>(*number, 1000000)), periodName,
                            _parseSpreadsheetClock(row.value(QStringLiteral("开始时间"))),
                            _parseSpreadsheetClock(row.value(QStringLiteral("结束时间")))};
  }
  std::sort(periods.begin(), periods.end(), [](const auto& a, const auto& b) { return a.index < b.index; });
  if (periods.isEmpty()) courseFileFail(QStringLiteral("至少需要一个有效节次"));
  for (int k = 0; k < periods.size(); ++k)
    if (periods[k].index != k + 1) courseFileFail(QStringLiteral("节次序号必须从 1 开始连续排列"));
  if (const auto problem = validateCoursePeriodTimeline(periods)) courseFileFail(*problem);

  int reminder = -2;
  if (settings.contains(QStringLiteral("学期提醒提前分钟"))) {
    const auto value = _parseInt(settings.value(QStringLiteral("学期提醒提前分钟")));
    if (!value || *value < -2 || *value > 10080) courseFileFail(QStringLiteral("学期提醒提前分钟无效"));
    reminder = int(*value);
  }
  QString zone = restoredTrim(settings.value(QStringLiteral("课程时区")));
  if (zone.isEmpty()) zone = QStringLiteral("system");

  CourseTableFileData data;
  TimetableEntity& term = data.timetable;
  term.uuid = QStringLiteral("imported_timetable");
  term.name = name;
  term.termStart = *start;
  term.termEnd = *end;
  term.totalWeeks = int(*weeks);
  term.weekStart = *weekStart;
  term.timezone = zone;
  term.enabled = _parseBool(settings.value(QStringLiteral("启用")), true);
  term.showInCalendar = _parseBool(settings.value(QStringLiteral("在普通日历中显示")), true);
  term.reminderMinutesBefore = reminder;
  term.periods = periods;

  // Courses and their rules.
  const auto scheduleRows = _rowsAsMaps(
      *courseFileTable(tables, courseFileScheduleTitle),
      {QStringLiteral("课程编号"), QStringLiteral("课程名称"), QStringLiteral("任课教师"), QStringLiteral("默认地点"),
       QStringLiteral("颜色"), QStringLiteral("提醒分钟"), QStringLiteral("课程备注"), QStringLiteral("启用"),
       QStringLiteral("规则编号"), QStringLiteral("上课星期"), QStringLiteral("开始节次"), QStringLiteral("结束节次"),
       QStringLiteral("上课周次"), QStringLiteral("本时段地点")},
      courseFileScheduleTitle);
  QHash<QString, int> courseIndex;
  QHash<QString, QString> courseIdentity, ruleIdentity;
  QSet<QString> identitiesInUse, rulesInUse;
  const int periodCount = int(periods.size());
  for (int i = 0; i < scheduleRows.size(); ++i) {
    const auto& row = scheduleRows[i];
    if (courseFileAllBlank(row)) continue;
    const QString line = QString::number(i + 2);
    const QString code = _trim(row.value(QStringLiteral("课程编号")));
    const QString courseName = restoredTrim(row.value(QStringLiteral("课程名称")));
    if (code.isEmpty() || courseName.isEmpty())
      courseFileFail(QStringLiteral("课程安排第 ") + line + QStringLiteral(" 行缺少课程编号或课程名称"));
    QString identity = _trim(row.value(QStringLiteral("课程标识（勿修改）")));
    if (identity.isEmpty()) identity = code;
    if (courseIdentity.contains(code) && courseIdentity.value(code) != identity)
      courseFileFail(QStringLiteral("课程编号 ") + code + QStringLiteral(" 对应了多个数据标识"));
    if (!courseIdentity.contains(code) && identitiesInUse.contains(identity))
      courseFileFail(QStringLiteral("课程安排第 ") + line + QStringLiteral(" 行的课程标识重复"));
    courseIdentity.insert(code, identity);
    identitiesInUse.insert(identity);
    if (!courseIndex.contains(code)) {
      CourseEntity c;
      c.uuid = identity;
      c.timetableUuid = term.uuid;
      c.name = courseName;
      c.teacher = restoredTrim(row.value(QStringLiteral("任课教师")));
      c.defaultLocation = restoredTrim(row.value(QStringLiteral("默认地点")));
      c.colorArgb = _parseColor(row.value(QStringLiteral("颜色")));
      c.remindersMinutesBefore = _parseReminders(row.value(QStringLiteral("提醒分钟")));
      c.notes = _restoreSpreadsheetText(row.value(QStringLiteral("课程备注")));
      c.enabled = _parseBool(row.value(QStringLiteral("启用")), true);
      c.skipHolidays = _parseBool(row.value(QStringLiteral("跳过节假日")), false);
      courseIndex.insert(code, int(data.courses.size()));
      data.courses << c;
    } else if (data.courses[courseIndex.value(code)].name != courseName) {
      courseFileFail(QStringLiteral("课程编号 ") + code + QStringLiteral(" 对应了多个不同的课程名称"));
    }
    CourseEntity& course = data.courses[courseIndex.value(code)];
    const QString ruleCode = _trim(row.value(QStringLiteral("规则编号")));
    const QString weekdayText = _trim(row.value(QStringLiteral("上课星期")));
    if (ruleCode.isEmpty() && weekdayText.isEmpty()) continue;
    if (ruleCode.isEmpty()) courseFileFail(QStringLiteral("课程安排第 ") + line + QStringLiteral(" 行的规则编号为空"));
    QString ruleId = _trim(row.value(QStringLiteral("规则标识（勿修改）")));
    if (ruleId.isEmpty()) ruleId = ruleCode;
    if (ruleIdentity.contains(ruleCode) || rulesInUse.contains(ruleId))
      courseFileFail(QStringLiteral("课程安排第 ") + line + QStringLiteral(" 行的规则编号或规则标识重复"));
    ruleIdentity.insert(ruleCode, ruleId);
    rulesInUse.insert(ruleId);
    const auto weekday = _parseWeekday(weekdayText);
    const auto sp = _parseInt(row.value(QStringLiteral("开始节次")));
    const auto ep = _parseInt(row.value(QStringLiteral("结束节次")));
    if (!weekday || !sp || !ep || *sp < 1 || *sp > *ep || *ep > periodCount)
      courseFileFail(QStringLiteral("课程安排第 ") + line + QStringLiteral(" 行的星期或节次范围无效"));
    const QString mask = _parseWeekMask(row.value(QStringLiteral("上课周次")), term.totalWeeks);
    course.meetings << CourseMeetingRule{ruleId, *weekday, int(*sp), int(*ep), mask,
                                         restoredTrim(row.value(QStringLiteral("本时段地点")))};
  }

  // Exceptions: a bad row is skipped with a warning.
  const auto exceptionRows =
      _rowsAsMaps(*courseFileTable(tables, courseFileExceptionTitle), courseExceptionHeader(), courseFileExceptionTitle);
  for (int i = 0; i < exceptionRows.size(); ++i) {
    const auto& row = exceptionRows[i];
    if (courseFileAllBlank(row)) continue;
    const QString prefix = QStringLiteral("调课停课第 ") + QString::number(i + 2);
    const QString courseCode = _trim(row.value(QStringLiteral("课程编号")));
    const QString ruleCode = _trim(row.value(QStringLiteral("规则编号")));
    if (!courseIdentity.contains(courseCode) || !ruleIdentity.contains(ruleCode)) {
      data.warnings << prefix + QStringLiteral(" 行找不到对应课程或上课规则，已跳过");
      continue;
    }
    const auto original = _parseSpreadsheetDate(row.value(QStringLiteral("原上课日期")));
    const auto action = _parseAction(row.value(QStringLiteral("处理方式")));
    if (!original || !action) {
      data.warnings << prefix + QStringLiteral(" 行的日期或处理方式无效，已跳过");
      continue;
    }
    const auto target = _parseSpreadsheetDate(row.value(QStringLiteral("目标日期")));
    const auto ts = _parseInt(row.value(QStringLiteral("目标开始节次")));
    const auto te = _parseInt(row.value(QStringLiteral("目标结束节次")));
    if (*action == CourseExceptionAction::reschedule && !target) {
      data.warnings << prefix + QStringLiteral(" 行缺少目标日期，已跳过");
      continue;
    }
    if ((ts && (*ts < 1 || *ts > periodCount)) || (te && (*te < (ts ? *ts : 1) || *te > periodCount))) {
      data.warnings << prefix + QStringLiteral(" 行的目标节次无效，已跳过");
      continue;
    }
    CourseExceptionEntity e;
    e.uuid = QStringLiteral("imported_exception_") + QString::number(i + 1);
    e.timetableUuid = term.uuid;
    e.courseUuid = courseIdentity.value(courseCode);
    e.meetingUuid = ruleIdentity.value(ruleCode);
    e.originalDate = *original;
    e.action = *action;
    e.targetDate = target;
    if (ts) e.targetStartPeriod = int(*ts);
    if (te) e.targetEndPeriod = int(*te);
    e.targetLocation = restoredTrim(row.value(QStringLiteral("目标地点")));
    e.reason = restoredTrim(row.value(QStringLiteral("原因")));
    e.keepReminders = _parseBool(row.value(QStringLiteral("保留提醒")), true);
    data.exceptions << e;
  }
  return data;
}

// ---------------------------------------------------------------------------
// Readable sheets

QList<QDate> CourseTableFileCodec::_selectedWeekDates(const QDate& weekStart, const QSet<int>& selectedWeekdays) {
  QList<QDate> all, kept;
  for (int i = 0; i < 7; ++i) all << weekStart.addDays(i);
  for (const QDate& d : all)
    if (selectedWeekdays.contains(d.dayOfWeek())) kept << d;
  return kept.isEmpty() ? all : kept;
}

namespace {

QString courseFileClockText(const DateTime& wall) {
  return QStringLiteral("%1:%2").arg(wall.hour(), 2, 10, QLatin1Char('0')).arg(wall.minute(), 2, 10, QLatin1Char('0'));
}

QList<CourseOccurrence> courseFileSortedLessons(QList<CourseOccurrence> lessons) {
  std::stable_sort(lessons.begin(), lessons.end(), [](const CourseOccurrence& a, const CourseOccurrence& b) {
    if (a.date != b.date) return a.date < b.date;
    return a.meeting.startPeriod < b.meeting.startPeriod;
  });
  return lessons;
}

const CoursePeriod* courseFilePeriod(const TimetableEntity& term, int index) {
  for (const auto& p : term.periods)
    if (p.index == index) return &p;
  return nullptr;
}

QString courseFileLessonText(const TimetableEntity& term, const CourseOccurrence& o, bool protect) {
  QStringList lines{courseFileProtectIf(protect, o.course.name)};
  for (const QString& part : {o.course.teacher, o.location, o.course.notes}) {
    const QString t = CourseTableFileCodec::_trim(part);
    if (!t.isEmpty()) lines << courseFileProtectIf(protect, t);
  }
  if (o.meeting.endPeriod > o.meeting.startPeriod)
    lines << describeTimetablePeriodRange(term, o.meeting.startPeriod, o.meeting.endPeriod);
  if (o.exception) lines << QStringLiteral("调课");
  return lines.join(u'\n');
}

}  // namespace

CourseRowTable CourseTableFileCodec::_readableTimetableRows(const TimetableEntity& timetable, const QDate& weekStart,
                                                            const QList<CourseOccurrence>& occurrences,
                                                            const QSet<int>& selectedWeekdays, bool showDates,
                                                            bool protectCsv) {
  const QList<QDate> days = _selectedWeekDates(weekStart, selectedWeekdays);
  QSet<QString> keys;
  for (const QDate& d : days) keys.insert(courseDateKey(d));
  QList<CourseOccurrence> visible;
  for (const auto& o : occurrences)
    if (keys.contains(courseDateKey(o.date)) && selectedWeekdays.contains(o.date.dayOfWeek())) visible << o;
  visible = courseFileSortedLessons(visible);
  QHash<QString, QStringList> cells;
  for (const auto& o : visible)
    cells[QString::number(o.meeting.startPeriod) + u'|' + courseDateKey(o.date)]
        << courseFileLessonText(timetable, o, protectCsv);

  CourseRowTable rows;
  rows << QStringList{courseFileProtectIf(protectCsv, timetable.name) + QStringLiteral("课程表")};
  QString subtitle;
  if (showDates) {
    const int w = timetable.weekForDate(weekStart);
    const QString weekPart =
        w >= 1 && w <= timetable.totalWeeks ? QStringLiteral("第 %1 周 · ").arg(w) : QString();
    subtitle = weekPart + courseDateKey(weekStart) + QStringLiteral("—") + courseDateKey(weekStart.addDays(6)) +
               QStringLiteral(" · ") + QString::number(visible.size()) + QStringLiteral(" 节课程");
  }
  rows << QStringList{subtitle} << QStringList{};
  QStringList header{QStringLiteral("节次")};
  for (const QDate& d : days)
    header << (showDates ? _weekdayLabel(d.dayOfWeek()) + QStringLiteral("\n%1/%2").arg(d.month()).arg(d.day())
                         : _weekdayLabel(d.dayOfWeek()));
  rows << header;
  QList<CoursePeriod> periods = timetable.periods;
  std::stable_sort(periods.begin(), periods.end(), [](const auto& a, const auto& b) { return a.index < b.index; });
  for (const auto& p : periods) {
    QStringList row{courseFileProtectIf(protectCsv, p.name) +
                    (p.hasTime() ? u'\n' + p.start + QStringLiteral("—") + p.end : QString())};
    for (const QDate& d : days)
      row << cells.value(QString::number(p.index) + u'|' + courseDateKey(d)).join(QStringLiteral("\n────\n"));
    rows << row;
  }
  return rows;
}

CourseRowTable CourseTableFileCodec::_friendlyOccurrenceRows(const TimetableEntity& timetable,
                                                             const QList<CourseOccurrence>& occurrences,
                                                             const QSet<int>& selectedWeekdays, bool showDates) {
  CourseRowTable rows;
  QStringList header{QStringLiteral("日期"),     QStringLiteral("星期"),     QStringLiteral("节次"),
                     QStringLiteral("时间"),     QStringLiteral("课程名称"), QStringLiteral("任课教师"),
                     QStringLiteral("地点"),     QStringLiteral("课程备注"), QStringLiteral("状态")};
  if (!showDates) header.removeFirst();
  rows << header;
  QList<CourseOccurrence> lessons;
  for (const auto& o : occurrences)
    if (selectedWeekdays.contains(o.date.dayOfWeek())) lessons << o;
  for (const auto& o : courseFileSortedLessons(lessons)) {
    QString time;
    if (o.hasTime) {
      const auto* first = courseFilePeriod(timetable, o.meeting.startPeriod);
      const auto* last = courseFilePeriod(timetable, o.meeting.endPeriod);
      time = first && last ? first->start + QStringLiteral("—") + last->end
                           : courseFileClockText(o.startWall()) + QStringLiteral("—") + courseFileClockText(o.endWall());
    }
    QStringList row;
    if (showDates) row << courseDateKey(o.date);
    row << _weekdayLabel(o.date.dayOfWeek())
        << describeTimetablePeriodRange(timetable, o.meeting.startPeriod, o.meeting.endPeriod) << time
        << _safeSpreadsheetText(o.course.name) << _safeSpreadsheetText(o.course.teacher)
        << _safeSpreadsheetText(o.location) << _safeSpreadsheetText(o.course.notes)
        << (o.exception ? QStringLiteral("调课") : QStringLiteral("正常"));
    rows << row;
  }
  if (rows.size() == 1) rows << QStringList{QStringLiteral("本周暂无课程")} + QStringList(showDates ? 8 : 7);
  return rows;
}

CourseRowTable CourseTableFileCodec::_friendlyExceptionRows(const TimetableEntity& timetable,
                                                            const QList<CourseEntity>& courses,
                                                            const QList<CourseExceptionEntity>& exceptions,
                                                            bool protectCsv) {
  CourseRowTable rows{{QStringLiteral("课程名称"), QStringLiteral("原上课日期"), QStringLiteral("处理方式"),
                       QStringLiteral("调整后安排"), QStringLiteral("地点"), QStringLiteral("原因"),
                       QStringLiteral("保留提醒")}};
  for (const auto& e : exceptions) {
    QString courseName = QStringLiteral("未知课程");
    for (const auto& c : courses)
      if (c.uuid == e.courseUuid) {
        courseName = c.name;
        break;
      }
    QString arrangement = QStringLiteral("—");
    if (e.action != CourseExceptionAction::cancel) {
      QStringList parts;
      if (e.targetDate) parts << describeCourseDateWithWeekday(*e.targetDate);
      if (e.targetStartPeriod)
        if (const auto* p = courseFilePeriod(timetable, *e.targetStartPeriod))
          parts << (p->hasTime() ? p->name + u' ' + p->start + QStringLiteral("—") + p->end : p->name);
      arrangement = parts.join(QStringLiteral(" · "));
    }
    rows << QStringList{courseFileProtectIf(protectCsv, courseName),
                        describeCourseDateWithWeekday(e.originalDate),
                        courseFileActionLabel(e.action),
                        arrangement,
                        courseFileProtectIf(protectCsv, e.targetLocation),
                        courseFileProtectIf(protectCsv, e.reason),
                        courseFileYesNo(e.keepReminders)};
  }
  if (rows.size() == 1) rows << QStringList{QStringLiteral("暂无调课或停课记录")} + QStringList(6);
  return rows;
}

CourseRowTable CourseTableFileCodec::_friendlyInfoRows(const TimetableEntity& timetable,
                                                       const QList<CourseEntity>& courses,
                                                       const QList<CourseExceptionEntity>& exceptions) {
  int rules = 0;
  for (const auto& c : courses) rules += int(c.meetings.size());
  const QString zone = _trim(timetable.timezone);
  return {{QStringLiteral("项目"), QStringLiteral("内容")},
          {QStringLiteral("学期名称"), timetable.name},
          {QStringLiteral("学期日期"), courseDateKey(timetable.termStart) + QStringLiteral("—") +
                                           courseDateKey(timetable.termEnd)},
          {QStringLiteral("学期周数"), QString::number(timetable.totalWeeks) + QStringLiteral(" 周")},
          {QStringLiteral("每周开始"), _weekdayLabel(timetable.weekStart)},
          {QStringLiteral("课程时区"),
           zone.isEmpty() || zone == u"system" ? QStringLiteral("系统默认时区") : timetable.timezone},
          {QStringLiteral("节次数量"), QString::number(timetable.periods.size()) + QStringLiteral(" 节")},
          {QStringLiteral("课程数量"), QString::number(courses.size()) + QStringLiteral(" 门")},
          {QStringLiteral("上课安排"), QString::number(rules) + QStringLiteral(" 条")},
          {QStringLiteral("调课停课"), QString::number(exceptions.size()) + QStringLiteral(" 条")}};
}

namespace {
int courseFileClockMinutes(const QString& clock) {
  const QStringList parts = clock.split(u':');
  if (parts.size() != 2) return 0;
  return parts[0].toInt() * 60 + parts[1].toInt();  // toInt answers 0 for a part that is no integer
}
}  // namespace

CourseRowTable CourseTableFileCodec::_friendlyPeriodRows(const TimetableEntity& timetable) {
  CourseRowTable rows{{QStringLiteral("序号"), QStringLiteral("节次名称"), QStringLiteral("开始时间"),
                       QStringLiteral("结束时间"), QStringLiteral("时长")}};
  QList<CoursePeriod> periods = timetable.periods;
  std::stable_sort(periods.begin(), periods.end(), [](const auto& a, const auto& b) { return a.index < b.index; });
  for (const auto& p : periods)
    rows << QStringList{QString::number(p.index), p.name, p.start, p.end,
                        p.hasTime() ? QString::number(courseFileClockMinutes(p.end) - courseFileClockMinutes(p.start)) +
                                          QStringLiteral(" 分钟")
                                    : QString()};
  return rows;
}

QString CourseTableFileCodec::_friendlyReminders(const QList<int>& minutes) {
  if (minutes.isEmpty()) return QStringLiteral("不提醒");
  QStringList parts;
  for (int m : minutes) {
    if (m == 0) parts << QStringLiteral("上课时");
    else if (m % 1440 == 0) parts << QStringLiteral("提前 %1 天").arg(m / 1440);
    else if (m % 60 == 0) parts << QStringLiteral("提前 %1 小时").arg(m / 60);
    else parts << QStringLiteral("提前 %1 分钟").arg(m);
  }
  return parts.join(QStringLiteral("、"));
}

CourseRowTable CourseTableFileCodec::_friendlyCourseRows(const TimetableEntity& timetable,
                                                         const QList<CourseEntity>& courses) {
  CourseRowTable rows{{QStringLiteral("课程名称"), QStringLiteral("任课教师"), QStringLiteral("默认地点"),
                       QStringLiteral("上课安排"), QStringLiteral("提醒"), QStringLiteral("课程备注"),
                       QStringLiteral("状态")}};
  QList<CourseEntity> sorted = courses;
  std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  for (const auto& c : sorted) {
    QStringList lines;
    for (const auto& m : c.meetings) {
      const auto* p = courseFilePeriod(timetable, m.startPeriod);
      const QString period = !p ? QStringLiteral("第%1节").arg(m.startPeriod)
                             : p->hasTime() ? p->name + u' ' + p->start + QStringLiteral("—") + p->end
                                            : p->name;
      const bool every = !m.weekMask.isEmpty() && !m.weekMask.contains(u'0');
      QString line = _weekdayLabel(m.weekday) + u' ' + period + QStringLiteral(" · ") +
                     (every ? QStringLiteral("每周") : u'第' + _describeWeekMask(m.weekMask) + u'周');
      if (const QString where = m.location.trimmed(); !where.isEmpty()) line += QStringLiteral(" · ") + where;
      lines << line;
    }
    rows << QStringList{c.name,
                        c.teacher,
                        c.defaultLocation,
                        lines.join(u'\n'),
                        _friendlyReminders(c.remindersMinutesBefore),
                        c.notes,
                        c.enabled ? QStringLiteral("启用") : QStringLiteral("停用")};
  }
  if (rows.size() == 1) rows << QStringList{QStringLiteral("暂无课程")} + QStringList(6);
  return rows;
}
