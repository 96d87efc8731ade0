#include "days_matter/birthday_csv.h"

#include "calendar/event/lunar_helper.h"
#include "common/encoding/gbk.h"

#include <QSet>
#include <QStringDecoder>

#include <cstdlib>

namespace {

const QString solarKind = QStringLiteral("公历");
const QString lunarKind = QStringLiteral("农历");

bool startsLikeFormula(const QString& text) {
  return !text.isEmpty() && QStringView(u"=+-@").contains(text.front());
}

// A spreadsheet must not run a name as a formula: such a name goes out behind "'".
QString neutralised(const QString& name) { return startsLikeFormula(name) ? u'\'' + name : name; }

QString restored(const QString& name) {
  return name.size() > 1 && name.front() == u'\'' && startsLikeFormula(name.mid(1)) ? name.mid(1) : name;
}

std::optional<QString> decodeBirthdayLineUtf8(const QByteArray& bytes) {
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = decoder.decode(bytes);
  if (decoder.hasError()) return std::nullopt;
  return text;
}

}  // namespace

QString BirthdayCsvRecord::identityKey() const {
  return name + QChar(u'\0') + QString::number(year) + u'-' + QString::number(month) + u'-' + QString::number(day) +
         QChar(u'\0') + (isLunar ? u'1' : u'0');
}

// --- writing ---

BirthdayCsvExportResult BirthdayCsv::exportEvents(const QList<CalendarEvent>& events, int currentYear) {
  BirthdayCsvExportResult result;
  QStringList lines;
  for (const CalendarEvent& event : events) {
    if (!event.specialData || event.specialData->type != SpecialEventType::birthday) continue;
    ++result.birthdayCount;
    const auto record = recordFromEvent(event, currentYear);
    if (!record) {
      result.skippedTitles << event.title;
      continue;
    }
    lines << neutralised(record->name) + u',' + formatDate(record->year, record->month, record->day) + u',' +
                 (record->isLunar ? lunarKind : solarKind);
  }
  result.exportedCount = int(lines.size());
  if (!lines.isEmpty()) result.csv = lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
  return result;
}

std::optional<BirthdayCsvRecord> BirthdayCsv::recordFromEvent(const CalendarEvent& event, int currentYear) {
  if (!event.specialData || event.specialData->type != SpecialEventType::birthday || !event.start) return std::nullopt;
  const SpecialEventData& data = *event.specialData;
  const QString name = event.title.trimmed();
  if (!_isWindowsCompatibleName(name)) return std::nullopt;
  // The stored start's local calendar date (a UTC value read in the device zone).
  const DateTime start = event.start->isUtc() ? event.start->toLocal() : *event.start;
  int month = start.month();
  int day = start.day();
  if (data.isLunar) {
    if (data.lunarMonth && data.lunarDay) {
      month = std::abs(*data.lunarMonth);
      day = *data.lunarDay;
    } else {
      const auto lunar = LunarHelper::solarToLunar(start.year(), start.month(), start.day());
      if (!lunar) return std::nullopt;
      month = std::abs(lunar->month);
      day = lunar->day;
    }
  }
  const int year = SpecialEventData::isValidBirthdayOriginYear(data.originYear, currentYear) ? data.originYear : 0;
  if (!_isValidDate(year, month, day, data.isLunar)) return std::nullopt;
  return BirthdayCsvRecord{name, year, month, day, data.isLunar};
}

QString BirthdayCsv::formatDate(int year, int month, int day) {
  if (month < 1 || month > 12 || day < 1 || day > 31) return {};
  QString text = QString::number(month).rightJustified(2, u'0') + u'-' + QString::number(day).rightJustified(2, u'0');
  if (year >= 1900 && year <= 2099) text.prepend(QString::number(year).rightJustified(4, u'0') + u'-');
  return text;
}

// --- reading ---

QList<QByteArray> BirthdayCsv::_splitRawLines(const QByteArray& bytes) {
  QList<QByteArray> lines;
  qsizetype begin = 0;
  for (qsizetype i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\n') continue;
    QByteArray line = bytes.mid(begin, i - begin);
    if (line.endsWith('\r')) line.chop(1);
    lines << line;
    begin = i + 1;
  }
  if (begin < bytes.size()) {
    QByteArray line = bytes.mid(begin);
    if (line.endsWith('\r')) line.chop(1);
    lines << line;
  }
  return lines;
}

BirthdayCsvParseResult BirthdayCsv::parseBytes(const QByteArray& bytes) {
  BirthdayCsvParseResult result;
  const QList<QByteArray> lines = _splitRawLines(bytes);
  for (qsizetype index = 0; index < lines.size(); ++index) {
    QByteArray raw = lines[index];
    if (raw.isEmpty()) continue;
    if (index == 0 && raw.startsWith("\xEF\xBB\xBF")) {
      raw.remove(0, 3);
      if (raw.isEmpty()) continue;
    }
    BirthdayCsvLineEncoding encoding = BirthdayCsvLineEncoding::utf8;
    std::optional<QString> text = decodeBirthdayLineUtf8(raw);
    if (!text) {
      GbkDecodeResult gbk = decodeGbkStrict(raw);
      if (!gbk.ok()) {
        ++result.invalidCount;
        continue;
      }
      text = std::move(gbk.text);
      encoding = BirthdayCsvLineEncoding::gbk;
    }
    if (text->startsWith(QChar(0xFEFF))) text->remove(0, 1);
    const auto record = parseLine(*text);
    if (!record) {
      ++result.invalidCount;
      continue;
    }
    result.records << *record;
    if (encoding == BirthdayCsvLineEncoding::gbk) ++result.gbkLineCount;
    if (result.records.size() > maxRecords) break;
  }
  return result;
}

std::optional<BirthdayCsvRecord> BirthdayCsv::parseLine(const QString& line) {
  QStringList cells = line.split(u',');
  for (QString& cell : cells) cell = cell.trimmed();
  if (cells.size() < 2 || cells.size() > 3 || cells[0].isEmpty()) return std::nullopt;
  const QStringList parts = _splitDate(cells[1]);
  if (parts.size() != 2 && parts.size() != 3) return std::nullopt;
  QList<int> numbers;
  for (const QString& part : parts) {
    const auto number = _parseNumber(part);
    if (!number) return std::nullopt;
    numbers << *number;
  }
  int year = 0;
  if (numbers.size() == 3) {
    year = numbers.takeFirst();
    if (year < 1900 || year > 2099) year = 0;
  }
  const bool isLunar = cells.size() == 3 && (cells[2] == lunarKind || cells[2] == QStringLiteral("旧历"));
  if (!_isValidDate(year, numbers[0], numbers[1], isLunar)) return std::nullopt;
  return BirthdayCsvRecord{restored(cells[0]), year, numbers[0], numbers[1], isLunar};
}

QStringList BirthdayCsv::_splitDate(QString cell) {
  cell.replace(u'年', u'-').replace(u'月', u'-').replace(QChar(0xFF0D), u'-').replace(QChar(0xFF0F), u'/');
  cell.remove(u'日');
  return cell.split(cell.contains(u'-') ? u'-' : u'/');
}

std::optional<int> BirthdayCsv::_parseNumber(const QString& text) {
  const QString trimmed = text.trimmed();
  // Decimal digits with an optional sign only (toInt would also take spaces and "0x").
  static const auto isDigits = [](QStringView s) {
    if (s.startsWith(u'+') || s.startsWith(u'-')) s = s.mid(1);
    return !s.isEmpty() && std::all_of(s.begin(), s.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
  };
  if (!isDigits(trimmed)) return std::nullopt;
  bool ok = false;
  const qlonglong value = trimmed.toLongLong(&ok);
  if (!ok || value < 0 || value > 9999) return std::nullopt;
  return int(value);
}

bool BirthdayCsv::_isValidDate(int year, int month, int day, bool isLunar) {
  if (month < 1 || month > 12 || day < 1) return false;
  if (isLunar) return day <= 30;
  const int testYear = year >= 1900 && year <= 2099 ? year : 2000;
  return day <= DateTime::daysInMonth(testYear, month);
}

bool BirthdayCsv::_isWindowsCompatibleName(const QString& name) {
  return !name.isEmpty() && !name.contains(u',') && !name.contains(u'\r') && !name.contains(u'\n');
}

// --- importing ---

std::optional<CalendarEvent> BirthdayCsv::recordToEvent(const BirthdayCsvRecord& record, int currentYear) {
  const int birthYear = SpecialEventData::isValidBirthdayOriginYear(record.year, currentYear) ? record.year : 0;
  const int year = birthYear != 0 ? birthYear : 2000;
  std::optional<DateTime> date;
  if (record.isLunar) {
    date = LunarHelper::lunarToSolar(year, record.month, record.day, false);
  } else {
    const DateTime solar = DateTime::local(year, record.month, record.day);
    if (solar.year() == year && solar.month() == record.month && solar.day() == record.day) date = solar;
  }
  if (!date) return std::nullopt;

  CalendarEventFields f;
  f.categoryId = birthdayCategory();
  f.title = record.name;
  f.start = *date;
  f.end = *date;
  f.allDay = true;
  f.recurrence = EventRecurrence(FrequencyType::yearly);
  f.reminders = QList<EventReminder>{EventReminder(
      ReminderTrigger::relative(std::chrono::hours(9), ReminderTriggerType::afterStart), ReminderAction::notification,
      QStringLiteral("当天上午9点"))};
  SpecialEventData data(SpecialEventType::birthday);
  data.isLunar = record.isLunar;
  data.originYear = birthYear;
  if (record.isLunar) {
    data.lunarMonth = record.month;
    data.lunarDay = record.day;
  }
  f.specialData = data;
  return CalendarEvent(std::move(f));
}

std::optional<QString> BirthdayCsv::identityKeyFromEvent(const CalendarEvent& event, int currentYear) {
  const auto record = recordFromEvent(event, currentYear);
  if (!record) return std::nullopt;
  return record->identityKey();
}

BirthdayCsvImportPlan BirthdayCsv::buildImportPlan(const QList<BirthdayCsvRecord>& records,
                                                   const QList<CalendarEvent>& stored, int currentYear) {
  QSet<QString> storedKeys;
  for (const CalendarEvent& event : stored)
    if (const auto key = identityKeyFromEvent(event, currentYear)) storedKeys.insert(*key);
  QSet<QString> seen;
  BirthdayCsvImportPlan plan;
  for (const BirthdayCsvRecord& record : records) {
    auto event = recordToEvent(record, currentYear);
    const auto key = event ? identityKeyFromEvent(*event, currentYear) : std::nullopt;
    if (!key) {
      ++plan.invalidCount;
      continue;
    }
    if (storedKeys.contains(*key) || seen.contains(*key)) {
      ++plan.duplicateCount;
      continue;
    }
    seen.insert(*key);
    plan.events << std::move(*event);
  }
  return plan;
}
