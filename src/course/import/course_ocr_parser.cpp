#include "course/import/course_ocr_parser.h"

#include "utils/ecma_regex.h"

#include <QHash>
#include <QMap>
#include <QRegularExpression>

#include <algorithm>
#include <unordered_map>

namespace {

// Patterns are compiled once per thread with ECMAScript's meaning (Unicode \s,
// ASCII \d and \b), keyed by the literal's address; node storage keeps the
// references handed out valid.
const QRegularExpression& ocrPattern(const char16_t* pattern, bool caseInsensitive = false) {
  thread_local std::unordered_map<const char16_t*, QRegularExpression> plain, folded;
  auto& cache = caseInsensitive ? folded : plain;
  auto it = cache.find(pattern);
  if (it == cache.end()) {
    QRegularExpression re = EcmaRegex::compile(QString::fromUtf16(pattern));
    if (caseInsensitive) re.setPatternOptions(re.patternOptions() | QRegularExpression::CaseInsensitiveOption);
    it = cache.emplace(pattern, std::move(re)).first;
  }
  return it->second;
}

const char16_t* const ocrWeekExpression =
    u"第?\\s*(\\d{1,2}(?:\\s*[-~—–至]\\s*\\d{1,2})?(?:\\s*[,，、]\\s*\\d{1,2}(?:\\s*[-~—–至]\\s*\\d{1,2})?)*)\\s*周";

QString ocrTrim(const QString& text) { return EcmaRegex::trimmed(text); }

QString ocrLines(const QString& text) {
  QString t = text;
  t.replace(u'\r', u'\n');
  return ocrTrim(t);
}

int ocrChineseDigit(QChar c) {
  static const QString digits = QStringLiteral("一二三四五六七八九十");
  return int(digits.indexOf(c)) + 1;
}

// Replaces the first occurrence of `part` in `text` by one blank.
void ocrCut(QString& text, const QString& part) {
  if (const auto i = text.indexOf(part); i >= 0 && !part.isEmpty()) text.replace(i, part.size(), QStringLiteral(" "));
}

struct OcrRawCell {
  CourseOcrParser::ParsedCell cell;
  int weekday = 1;
  int period = 0;
};

struct OcrColumnRow {
  QString label;
  std::optional<int> periodNumber;
  QMap<int, QString> cells;  // weekday column → trimmed text
};

const char* const ocrPalette[] = {"FF4C8EE8", "FF4CAF50", "FFFF9800", "FF9C27B0",
                                  "FF00ACC1", "FFE85B6A", "FF3F51B5", "FF8D6E63"};

std::pair<int, int> ocrBestRow(const QList<QStringList>& rows) {
  std::pair<int, int> best{0, -1};
  for (int r = 0; r < rows.size(); ++r) {
    QSet<int> days;
    for (const QString& cell : rows[r])
      if (const auto d = CourseOcrParser::_weekday(cell)) days.insert(*d);
    if (int(days.size()) > best.first) best = {int(days.size()), r};
  }
  return best;
}

std::pair<int, int> ocrBestColumn(const QList<QStringList>& rows) {
  int width = 0;
  for (const auto& row : rows) width = std::max(width, int(row.size()));
  std::pair<int, int> best{0, -1};
  for (int c = 0; c < width; ++c) {
    QSet<int> days;
    for (const auto& row : rows)
      if (c < row.size())
        if (const auto d = CourseOcrParser::_weekday(row[c])) days.insert(*d);
    if (int(days.size()) > best.first) best = {int(days.size()), c};
  }
  return best;
}

std::optional<QString> ocrCommonName(const QList<CourseOcrParser::ParsedCell>& parsed) {
  if (parsed.isEmpty()) return std::nullopt;
  QStringList order;
  QHash<QString, int> counts;
  for (const auto& p : parsed) {
    if (!counts.contains(p.name)) order << p.name;
    ++counts[p.name];
  }
  QString best = order.first();
  for (const QString& n : order)
    if (counts.value(n) > counts.value(best)) best = n;
  return best;
}

void ocrAppend(QList<OcrRawCell>& raw, const QString& text, int period, int totalWeeks, int weekday) {
  const auto parsed = CourseOcrParser::_parseCourseCell(text, totalWeeks);
  if (!parsed || period <= 0) return;
  raw.append({*parsed, weekday, period});
}

CoursePeriod ocrPeriod(int index, const std::optional<int>& number, const QString& activity, const QString& label) {
  const auto range = CourseOcrParser::_timeRange(label);
  return {index, number ? QStringLiteral("第%1节").arg(*number) : activity, range ? range->first : QString(),
          range ? range->second : QString()};
}

bool ocrMergeTeacherRow(OcrColumnRow& previous, const OcrColumnRow& row, int totalWeeks) {
  if (!previous.periodNumber || row.periodNumber) return false;
  QList<std::pair<int, QString>> teachers;
  for (auto it = row.cells.constBegin(); it != row.cells.constEnd(); ++it) {
    const auto teacher = CourseOcrParser::_teacherOnlyMetadata(it.value());
    if (!teacher || !previous.cells.contains(it.key())) return false;
    const auto above = CourseOcrParser::_parseCourseCell(previous.cells.value(it.key()), totalWeeks);
    if (!above || !above->teacher.isEmpty()) return false;
    teachers.append({it.key(), *teacher});
  }
  if (teachers.isEmpty()) return false;
  for (const auto& [column, teacher] : teachers)
    previous.cells[column] = previous.cells.value(column) + QStringLiteral("\n教师：") + teacher;
  if (!CourseOcrParser::_timeRange(previous.label) && CourseOcrParser::_timeRange(row.label))
    previous.label = ocrTrim(previous.label + u' ' + row.label);
  return true;
}

QString ocrActivityWarning(const QStringList& names) {
  return QStringLiteral("已按原表顺序保留") + names.join(QStringLiteral("、")) + QStringLiteral("等活动，可在导入前调整。");
}

void ocrReadHeaderRow(const QList<QStringList>& rows, int header, int totalWeeks, QList<OcrRawCell>& raw,
                      QMap<int, CoursePeriod>& periods, QStringList& warnings) {
  QMap<int, int> columns;  // column → weekday, left to right
  for (int c = 0; c < rows[header].size(); ++c)
    if (const auto d = CourseOcrParser::_weekday(rows[header][c])) columns.insert(c, *d);
  QList<OcrColumnRow> periodRows;
  for (int r = header + 1; r < rows.size(); ++r) {
    const QStringList& row = rows[r];
    OcrColumnRow current;
    QStringList outside;
    for (int c = 0; c < row.size(); ++c)
      if (!columns.contains(c))
        if (const QString t = ocrTrim(row[c]); !t.isEmpty()) outside << t;
    current.label = outside.join(u' ');
    for (auto it = columns.constBegin(); it != columns.constEnd(); ++it)
      if (it.key() < row.size())
        if (const QString t = ocrTrim(row[it.key()]); !t.isEmpty()) current.cells.insert(it.key(), t);
    if (current.cells.isEmpty()) continue;
    current.periodNumber = CourseOcrParser::_periodNumber(current.label, true);
    if (!periodRows.isEmpty() && ocrMergeTeacherRow(periodRows.last(), current, totalWeeks)) continue;
    const bool anyCourse = std::any_of(current.cells.begin(), current.cells.end(), [&](const QString& t) {
      return CourseOcrParser::_parseCourseCell(t, totalWeeks).has_value();
    });
    if (anyCourse) periodRows << current;
  }
  QStringList activities;
  for (int p = 1; p <= periodRows.size(); ++p) {
    const auto& row = periodRows[p - 1];
    QList<CourseOcrParser::ParsedCell> parsed;
    for (const QString& t : row.cells)
      if (const auto cell = CourseOcrParser::_parseCourseCell(t, totalWeeks)) parsed << *cell;
    QString activity;
    if (!row.periodNumber) {
      activity = ocrCommonName(parsed).value_or(QStringLiteral("活动时段"));
      if (!activities.contains(activity)) activities << activity;
    }
    periods.insert(p, ocrPeriod(p, row.periodNumber, activity, row.label));
    for (auto it = columns.constBegin(); it != columns.constEnd(); ++it)
      if (row.cells.contains(it.key())) ocrAppend(raw, row.cells.value(it.key()), p, totalWeeks, it.value());
  }
  if (!activities.isEmpty()) warnings << ocrActivityWarning(activities);
}

void ocrReadHeaderColumn(const QList<QStringList>& rows, int header, int totalWeeks, QList<OcrRawCell>& raw,
                         QMap<int, CoursePeriod>& periods, QStringList& warnings) {
  QMap<int, int> days;  // row → weekday, top to bottom
  for (int r = 0; r < rows.size(); ++r)
    if (header < rows[r].size())
      if (const auto d = CourseOcrParser::_weekday(rows[r][header])) days.insert(r, *d);
  if (days.isEmpty()) return;
  const int first = days.firstKey();
  const QStringList& labels = rows[first == 0 ? 0 : first - 1];
  QList<std::pair<int, int>> periodColumns;  // column, period
  QStringList activities;
  for (int i = 0; i < labels.size(); ++i) {
    if (i == header) continue;
    QList<CourseOcrParser::ParsedCell> parsed;
    for (auto it = days.constBegin(); it != days.constEnd(); ++it)
      if (i < rows[it.key()].size())
        if (const auto cell = CourseOcrParser::_parseCourseCell(rows[it.key()][i], totalWeeks)) parsed << *cell;
    if (parsed.isEmpty()) continue;
    const int n = int(periodColumns.size()) + 1;
    periodColumns.append({i, n});
    const auto number = CourseOcrParser::_periodNumber(labels[i], true);
    QString activity;
    if (!number) {
      activity = ocrCommonName(parsed).value_or(QStringLiteral("活动时段"));
      if (!activities.contains(activity)) activities << activity;
    }
    periods.insert(n, ocrPeriod(n, number, activity, labels[i]));
  }
  for (auto it = days.constBegin(); it != days.constEnd(); ++it)
    for (const auto& [column, period] : periodColumns)
      if (column < rows[it.key()].size()) ocrAppend(raw, rows[it.key()][column], period, totalWeeks, it.value());
  if (!activities.isEmpty()) warnings << ocrActivityWarning(activities);
}

QList<CourseOcrDraft> ocrGroup(const QList<OcrRawCell>& raw) {
  QList<CourseOcrDraft> drafts;
  QHash<QString, int> index;
  for (const auto& r : raw) {
    const QString key = r.cell.name + QChar(0) + r.cell.teacher + QChar(0) + r.cell.location + QChar(0) + r.cell.notes;
    if (!index.contains(key)) {
      CourseOcrDraft d;
      d.name = r.cell.name;
      d.teacher = r.cell.teacher;
      d.location = r.cell.location;
      d.notes = r.cell.notes;
      d.source = r.cell.source;
      index.insert(key, int(drafts.size()));
      drafts << d;
    }
    auto& meetings = drafts[index.value(key)].meetings;
    auto extend = std::find_if(meetings.begin(), meetings.end(), [&](const CourseOcrMeetingDraft& m) {
      return m.weekday == r.weekday && m.weekMask == r.cell.weekMask && m.location == r.cell.location &&
             m.endPeriod + 1 == r.period;
    });
    if (extend != meetings.end()) {
      extend->endPeriod = r.period;
      continue;
    }
    const bool duplicate = std::any_of(meetings.begin(), meetings.end(), [&](const CourseOcrMeetingDraft& m) {
      return m.weekday == r.weekday && m.startPeriod == r.period && m.endPeriod == r.period &&
             m.weekMask == r.cell.weekMask;
    });
    if (!duplicate) meetings << CourseOcrMeetingDraft{r.weekday, r.period, r.period, r.cell.weekMask, r.cell.location};
  }
  return drafts;
}

}  // namespace

int CourseOcrImportResult::meetingCount() const {
  int n = 0;
  for (const auto& d : drafts) n += int(d.meetings.size());
  return n;
}

QString CourseOcrParser::stripWeekAnnotations(const QString& text) {
  QString t = text;
  t.replace(ocrPattern(ocrWeekExpression), QStringLiteral(" "));
  t.replace(ocrPattern(u"单周|双周|每周|[（(][单双][）)]"), QStringLiteral(" "));
  return t;
}

// Week expressions go first: "周\n3" in "1-16周\n3-205" is no Wednesday.
std::optional<int> CourseOcrParser::_weekday(const QString& input) {
  const QString text = stripWeekAnnotations(input);
  if (const auto m = ocrPattern(u"(?:星期|礼拜|周)\\s*([一二三四五六日天])").match(text); m.hasMatch()) {
    const QChar c = m.captured(1)[0];
    return c == u'日' || c == u'天' ? 7 : ocrChineseDigit(c);
  }
  if (const auto m = ocrPattern(u"(?:星期|礼拜|周)\\s*([1-7])").match(text); m.hasMatch()) return m.captured(1).toInt();
  static const QStringList english = {"mon", "tue", "wed", "thu", "fri", "sat", "sun"};
  if (const auto m = ocrPattern(u"\\b(mon(?:day)?|tue(?:sday)?|wed(?:nesday)?|thu(?:rsday)?|fri(?:day)?|sat(?:urday)?|"
                                u"sun(?:day)?)\\b",
                                true)
                         .match(text);
      m.hasMatch())
    return int(english.indexOf(m.captured(1).left(3).toLower())) + 1;
  QString rest = text;
  rest.remove(ocrPattern(u"\\s+"));
  rest.remove(QStringLiteral("星期")).remove(QStringLiteral("礼拜")).remove(QStringLiteral("周"));
  rest = rest.toLower();
  rest.remove(ocrPattern(u"\\d{1,2}[/.\\-月]\\d{1,2}日?"));
  static const QHash<QString, int> names = {
      {QStringLiteral("一"), 1}, {"mon", 1}, {"monday", 1},    {QStringLiteral("二"), 2}, {"tue", 2},
      {"tuesday", 2},            {QStringLiteral("三"), 3},    {"wed", 3},                {"wednesday", 3},
      {QStringLiteral("四"), 4}, {"thu", 4}, {"thursday", 4}, {QStringLiteral("五"), 5}, {"fri", 5},
      {"friday", 5},             {QStringLiteral("六"), 6},    {"sat", 6},                {"saturday", 6},
      {QStringLiteral("日"), 7}, {QStringLiteral("天"), 7},    {"sun", 7},                {"sunday", 7}};
  if (names.contains(rest)) return names.value(rest);
  return std::nullopt;
}

std::optional<int> CourseOcrParser::_periodNumber(const QString& label, bool allowBareNumber) {
  if (const auto m = ocrPattern(u"第?\\s*(\\d{1,2})\\s*节").match(label); m.hasMatch()) return m.captured(1).toInt();
  if (const auto m = ocrPattern(u"第?\\s*([一二三四五六七八九十])\\s*节").match(label); m.hasMatch())
    return ocrChineseDigit(m.captured(1)[0]);
  if (allowBareNumber)
    if (const auto m = ocrPattern(u"(?:^|\\s)(\\d{1,2})(?=\\s|$)").match(label); m.hasMatch()) return m.captured(1).toInt();
  return std::nullopt;
}

std::optional<std::pair<QString, QString>> CourseOcrParser::_timeRange(const QString& label) {
  const auto m = ocrPattern(u"(\\d{1,2})\\s*[:：]\\s*(\\d{2})\\s*[-~—至]\\s*(\\d{1,2})\\s*[:：]\\s*(\\d{2})").match(label);
  if (!m.hasMatch()) return std::nullopt;
  auto clock = [](const QString& h, const QString& mm) -> QString { return QStringLiteral("%1:").arg(h.toInt(), 2, 10, QLatin1Char('0')) + mm; };
  return std::pair{clock(m.captured(1), m.captured(2)), clock(m.captured(3), m.captured(4))};
}

QString CourseOcrParser::_weekMask(const QString& t, int totalWeeks) {
  const bool odd = ocrPattern(u"单周|[（(]单[）)]").match(t).hasMatch();
  const bool even = ocrPattern(u"双周|[（(]双[）)]").match(t).hasMatch();
  QSet<int> weeks;
  bool any = false;
  auto it = ocrPattern(ocrWeekExpression).globalMatch(t);
  while (it.hasNext()) {
    any = true;
    const auto m = it.next();
    for (const QString& part : m.captured(1).split(ocrPattern(u"[,，、]"))) {
      QList<int> numbers;
      for (const QString& piece : part.split(ocrPattern(u"[-~—–至]"))) numbers << ocrTrim(piece).toInt();
      if (numbers.isEmpty()) continue;
      for (int k = std::max(1, numbers.first()); k <= std::min(totalWeeks, numbers.last()); ++k) weeks.insert(k);
    }
  }
  if (!any)
    for (int k = 1; k <= totalWeeks; ++k) weeks.insert(k);
  QString mask(std::max(0, totalWeeks), u'0');
  for (int k = 1; k <= totalWeeks; ++k)
    if (weeks.contains(k) && (odd == even || (odd ? k % 2 == 1 : k % 2 == 0))) mask[k - 1] = u'1';
  return mask;
}

std::optional<QString> CourseOcrParser::_teacherOnlyMetadata(const QString& text) {
  const QString t = ocrLines(text);
  QString value;
  for (const char16_t* p : {u"^(?:任课教师|教师|老师|任课)\\s*[:：]?\\s*(.+)$", u"^(.+?)\\s*老师$",
                            u"^\\s*[（(]\\s*([^（）()\\n]{1,30})\\s*[）)]\\s*$"})
    if (const auto m = ocrPattern(p).match(t); m.hasMatch()) {
      value = ocrTrim(m.captured(1));
      break;
    }
  if (value.isEmpty() || ocrPattern(u"\\d|单周|双周|单双|每周").match(value).hasMatch()) return std::nullopt;
  if (!ocrPattern(u"^[一-龥·A-Za-z]+(?:\\s*[/／、,，&和及]\\s*[一-龥·A-Za-z]+)*$").match(value).hasMatch())
    return std::nullopt;
  return value;
}

std::optional<CourseOcrParser::ParsedCell> CourseOcrParser::_parseCourseCell(const QString& text, int totalWeeks) {
  const QString t = ocrLines(text);
  if (t.isEmpty() || _weekday(t) || _periodNumber(t)) return std::nullopt;
  ParsedCell cell;
  cell.source = t;
  cell.weekMask = _weekMask(t, totalWeeks);
  QString s = stripWeekAnnotations(t);
  auto teacher = ocrPattern(u"(?:任课教师|教师|老师|任课)\\s*[:：]\\s*([一-龥·A-Za-z]+(?:\\s*[/／、,，&和及]\\s*[一-龥·A-Za-z]+)*)")
                     .match(s);
  if (!teacher.hasMatch()) teacher = ocrPattern(u"([一-龥·]{1,8})老师").match(s);
  if (teacher.hasMatch()) {
    cell.teacher = ocrTrim(teacher.captured(1));
    ocrCut(s, teacher.captured(0));
  }
  auto location = ocrPattern(u"(?:教室|地点|上课地点)\\s*[:：]\\s*([^\\n,，;；]{1,30})").match(s);
  if (location.hasMatch()) {
    cell.location = ocrTrim(location.captured(1));
    ocrCut(s, location.captured(0));
  } else {
    location = ocrPattern(u"(?<![一-龥])(?:[A-Za-z]\\s*[-]?)?\\d{3,4}(?:教室)?(?!\\s*周)|[一-龥A-Za-z0-9-]{1,16}"
                          u"(?:教学楼|实验室|教室|体育馆|图书馆|操场|校区|楼)(?:[A-Za-z]?\\d{1,4})?")
                   .match(s);
    if (location.hasMatch()) {
      cell.location = ocrTrim(location.captured(0));
      ocrCut(s, location.captured(0));
    }
  }
  QStringList parts;
  for (QString part : s.split(ocrPattern(u"[\\n|;；]+|\\s{2,}"))) {
    part.remove(ocrPattern(u"^[,，\\s]+|[,，\\s]+$"));
    part = ocrTrim(part);
    if (!part.isEmpty()) parts << part;
  }
  if (parts.isEmpty()) return std::nullopt;
  cell.name = parts.takeFirst();
  if (cell.name.size() > 50 || ocrPattern(u"^\\d{1,2}[:：]\\d{2}").match(cell.name).hasMatch()) return std::nullopt;
  cell.notes = parts.join(QStringLiteral(" · "));
  return cell;
}

CourseOcrImportResult CourseOcrParser::parse(const QList<QStringList>& rows, int totalWeeks) {
  CourseOcrImportResult result;
  if (rows.isEmpty() || rows.first().isEmpty()) {
    result.warnings << QStringLiteral("没有识别到有效的表格单元格");
    return result;
  }
  const auto [rowScore, headerRow] = ocrBestRow(rows);
  const auto [columnScore, headerColumn] = ocrBestColumn(rows);
  QList<OcrRawCell> raw;
  QMap<int, CoursePeriod> periods;
  if (rowScore >= 2 && rowScore >= columnScore) {
    ocrReadHeaderRow(rows, headerRow, totalWeeks, raw, periods, result.warnings);
  } else if (columnScore < 2) {
    result.warnings << QStringLiteral("没有找到清晰的星期表头，请保留课表中的“周一～周日”后重试");
  } else {
    ocrReadHeaderColumn(rows, headerColumn, totalWeeks, raw, periods, result.warnings);
  }
  result.drafts = ocrGroup(raw);
  if (result.drafts.isEmpty() && result.warnings.isEmpty())
    result.warnings << QStringLiteral("识别到了表格，但没有找到可导入的课程内容");
  if (periods.isEmpty() && !result.drafts.isEmpty())
    result.warnings << QStringLiteral("未识别到节次时间，将沿用当前课程表的节次设置");
  result.periods = periods.values();
  for (int i = 0; i < result.drafts.size(); ++i) result.drafts[i].colorArgb = QString::fromLatin1(ocrPalette[i % 8]);
  const auto untimed = std::count_if(result.periods.begin(), result.periods.end(),
                                     [](const CoursePeriod& p) { return p.isUntimed(); });
  if (untimed > 0)
    result.warnings << QString::number(untimed) +
                           QStringLiteral(" 个节次未识别到具体时间，将仅按节次导入，不会显示在普通日历或创建提醒");
  return result;
}
