#include "record/utils/record_csv.h"

#include "calendar/event/calendar_csv.h"
#include "common/encoding/gbk.h"
#include "record/utils/record_stats.h"

#include <QHash>
#include <QStringDecoder>

#include <algorithm>
#include <array>

namespace {

const QStringList kRecordHeader = {QStringLiteral("记录"), QStringLiteral("数值"), QStringLiteral("单位"),
                                   QStringLiteral("日期"), QStringLiteral("时间"), QStringLiteral("描述"),
                                   QStringLiteral("类型")};

const QString kQuoteError = QStringLiteral("CSV引号格式不正确，请使用原始导出文件。");

// Digits, a separator, digits, the separator, digits, forming a real day.
std::optional<std::array<int, 3>> csvDate(const QString& text, QChar separator) {
  const QStringList parts = text.split(separator);
  if (parts.size() != 3) return std::nullopt;
  std::array<int, 3> out{};
  for (int i = 0; i < 3; ++i) {
    const QString& p = parts[i];
    if (p.isEmpty() || p.size() > 9) return std::nullopt;
    for (QChar c : p)
      if (c < u'0' || c > u'9') return std::nullopt;
    out[size_t(i)] = p.toInt();
  }
  if (out[1] < 1 || out[1] > 12 || out[2] < 1 || out[2] > DateTime::daysInMonth(out[0], out[1])) return std::nullopt;
  return out;
}

// "H:M" with one or two digits each; hour ≤ 23, minute ≤ 59.
std::optional<std::pair<int, int>> csvTime(const QString& text) {
  const QStringList parts = text.split(u':');
  if (parts.size() != 2) return std::nullopt;
  int values[2];
  for (int i = 0; i < 2; ++i) {
    const QString& p = parts[i];
    if (p.isEmpty() || p.size() > 2) return std::nullopt;
    for (QChar c : p)
      if (c < u'0' || c > u'9') return std::nullopt;
    values[i] = p.toInt();
  }
  if (values[0] > 23 || values[1] > 59) return std::nullopt;
  return std::pair<int, int>{values[0], values[1]};
}

// Our own UTF-16 reading: an odd length or an unpaired surrogate is an error.
std::optional<QString> decodeUtf16(const QByteArray& bytes, bool littleEndian, QString& error) {
  if (bytes.size() % 2 != 0) {
    error = QStringLiteral("UTF-16 文件字节数不完整。");
    return std::nullopt;
  }
  QString text;
  text.reserve(bytes.size() / 2);
  const auto* b = reinterpret_cast<const uchar*>(bytes.constData());
  for (qsizetype i = 2; i + 1 < bytes.size(); i += 2)
    text += QChar(littleEndian ? char16_t(b[i] | (b[i + 1] << 8)) : char16_t((b[i] << 8) | b[i + 1]));
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    if (QChar::isHighSurrogate(c)) {
      if (i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
        ++i;
        continue;
      }
    } else if (!QChar::isLowSurrogate(c)) {
      continue;
    }
    error = QStringLiteral("UTF-16 文件包含无效字符。");
    return std::nullopt;
  }
  return text;
}

std::optional<QString> decodeUtf8Strict(const QByteArray& bytes) {
  QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
  QString text = decoder.decode(bytes);
  if (decoder.hasError()) return std::nullopt;
  return text;
}

}  // namespace

QString RecordCsv::_cell(const QString& text) {
  // A number such as -5 is data, not a formula: it stays readable as written.
  if (tryParseRecordNumericValue(text) && text == trimRecordText(text)) {
    if (text.contains(u',') || text.contains(u'"')) return CalendarCsv::_cell(text);
    return text;
  }
  return CalendarCsv::_cell(text);
}

QString RecordCsv::_uncell(const QString& cell) { return CalendarCsv::_uncell(cell); }

RecordCsv::Rows RecordCsv::_splitRows(const QString& text) {
  Rows out;
  QStringList row;
  QString cell;
  bool inQuotes = false;
  bool justClosed = false;
  bool cellStarted = false;  // something was collected for the current cell
  const auto endCell = [&] {
    row << cell;
    cell.clear();
    cellStarted = false;
    justClosed = false;
  };
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (inQuotes) {
      if (c == u'"') {
        if (i + 1 < text.size() && text[i + 1] == u'"') {
          cell += u'"';
          ++i;
        } else {
          inQuotes = false;
          justClosed = true;
        }
      } else {
        cell += c;
      }
      continue;
    }
    if (c == u',') {
      endCell();
      continue;
    }
    if (c == u'\r' || c == u'\n') {
      endCell();
      out.rows << row;
      row.clear();
      if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
      continue;
    }
    if (c == u'"' && !cellStarted && !justClosed) {
      inQuotes = true;
      cellStarted = true;
      continue;
    }
    if (justClosed || c == u'"') {
      out.rows.clear();
      out.error = kQuoteError;
      return out;
    }
    cell += c;
    cellStarted = true;
  }
  if (inQuotes) {
    out.rows.clear();
    out.error = QStringLiteral("CSV引号未闭合，文件可能不完整。");
    return out;
  }
  if (!cell.isEmpty() || !row.isEmpty() || justClosed) {
    row << cell;
    out.rows << row;
  }
  return out;
}

RecordCsv::Parsed RecordCsv::parse(const QString& input) {
  Parsed out;
  qsizetype start = 0;
  while (start < input.size() && (input[start].isSpace() || input[start].unicode() == 0xFEFF)) ++start;
  QString text = input.mid(start);
  if (const qsizetype bom = text.indexOf(QChar(0xFEFF)); bom >= 0) text.remove(bom, 1);
  const Rows rows = _splitRows(text);
  if (rows.error) {
    out.error = rows.error;
    return out;
  }
  if (rows.rows.size() < 2) return out;
  QStringList header;
  for (const QString& h : rows.rows.first()) header << trimRecordText(h);
  const auto column = [&](int field, const char* english) {
    const qsizetype chinese = header.indexOf(kRecordHeader[field]);
    return chinese >= 0 ? chinese : header.indexOf(QLatin1String(english));
  };
  const qsizetype name = column(0, "name"), value = column(1, "value"), unit = column(2, "unit"),
                  date = column(3, "date"), time = column(4, "time"), desc = column(5, "desc"),
                  type = column(6, "type");
  if (date < 0) {
    out.error = QStringLiteral("缺少必要的列（日期/date），无法导入。");
    return out;
  }
  for (qsizetype r = 1; r < rows.rows.size(); ++r) {
    const QStringList& cells = rows.rows[r];
    if (std::all_of(cells.begin(), cells.end(), [](const QString& c) { return trimRecordText(c).isEmpty(); })) continue;
    if (cells.size() != header.size()) continue;
    const auto cellAt = [&](qsizetype i) { return i >= 0 ? cells[i] : QString(); };
    const QString dateText = trimRecordText(cells[date]);
    auto ymd = csvDate(dateText, u'/');
    if (!ymd) ymd = csvDate(dateText, u'-');
    if (!ymd) continue;
    std::pair<int, int> hm{0, 0};
    if (const QString t = trimRecordText(cellAt(time)); !t.isEmpty()) {
      const auto parsed = csvTime(t);
      if (!parsed) continue;
      hm = *parsed;
    }
    const QString recordName = trimRecordText(_uncell(cellAt(name)));
    if (recordName.isEmpty()) continue;
    RecordItem record;
    record.name = recordName;
    record.value = _uncell(cellAt(value));
    record.unit = _uncell(cellAt(unit));
    record.desc = _uncell(cellAt(desc));
    record.type = _uncell(cellAt(type));
    record.year = (*ymd)[0];
    record.month = (*ymd)[1];
    record.day = (*ymd)[2];
    record.hour = hm.first;
    record.minute = hm.second;
    out.records << record;
  }
  return out;
}

RecordCsv::Parsed RecordCsv::parseBytes(const QByteArray& bytes) {
  Parsed failed;
  if (bytes.size() >= 2 && ((uchar(bytes[0]) == 0xFF && uchar(bytes[1]) == 0xFE) ||
                            (uchar(bytes[0]) == 0xFE && uchar(bytes[1]) == 0xFF))) {
    QString error;
    const auto text = decodeUtf16(bytes, uchar(bytes[0]) == 0xFF, error);
    if (!text) {
      failed.error = error;
      return failed;
    }
    return parse(*text);
  }
  const bool marked = bytes.size() >= 3 && uchar(bytes[0]) == 0xEF && uchar(bytes[1]) == 0xBB && uchar(bytes[2]) == 0xBF;
  if (const auto text = decodeUtf8Strict(bytes)) return parse(*text);
  if (marked) {
    failed.error = QStringLiteral("UTF-8 文件包含无效字符，请检查文件编码。");
    return failed;
  }
  const GbkDecodeResult gbk = decodeGbkStrict(bytes);
  if (!gbk.ok()) {
    failed.error = QStringLiteral("文件编码不受支持，请保存为 UTF-8、UTF-16 或 GBK CSV。");
    return failed;
  }
  return parse(gbk.text);
}

QString RecordCsv::exportText(const QList<RecordItem>& records) {
  QStringList lines;
  lines.reserve(records.size() + 1);
  lines << kRecordHeader.join(u',');
  for (const RecordItem& r : records) {
    const QString date = QStringLiteral("%1/%2/%3").arg(r.year, 4, 10, QChar(u'0')).arg(r.month).arg(r.day);
    const QString time = QStringLiteral("%1:%2").arg(r.hour, 2, 10, QChar(u'0')).arg(r.minute, 2, 10, QChar(u'0'));
    lines << QStringList{_cell(r.name), _cell(r.value), _cell(r.unit), date, time, _cell(r.desc), _cell(r.type)}.join(u',');
  }
  return lines.join(QStringLiteral("\r\n"));
}

// --- the import plan ---

QString RecordCsvImportPlan::_key(const QStringList& parts) {
  QString key;
  for (const QString& p : parts) key += QString::number(p.size()) + u':' + p;
  return key;
}

QString RecordCsvImportPlan::_timeKey(const RecordItem& r) {
  return _key({trimRecordText(r.name), QString::number(r.year), QString::number(r.month), QString::number(r.day),
               QString::number(r.hour), QString::number(r.minute)});
}

QString RecordCsvImportPlan::_identityKey(const RecordItem& r) { return _key({_timeKey(r), trimRecordText(r.value)}); }

std::variant<RecordCsvImportPlan, RecordCsvImportLimit> RecordCsvImportPlan::build(const QList<RecordItem>& incoming,
                                                                                    const QList<RecordItem>& existing) {
  if (incoming.size() > maxRecords) return RecordCsvImportLimit{int(incoming.size()), maxRecords};
  QSet<QString> identities;
  QSet<QString> times;
  for (const RecordItem& r : existing) {
    if (r.isDeleted) continue;
    identities.insert(_identityKey(r));
    times.insert(_timeKey(r));
  }
  RecordCsvImportPlan plan;
  plan.totalCount = int(incoming.size());
  for (const RecordItem& r : incoming) {
    const QString identity = _identityKey(r);
    if (identities.contains(identity)) {
      ++plan.duplicateCount;
      continue;
    }
    identities.insert(identity);
    const QString time = _timeKey(r);
    if (times.contains(time)) ++plan.sameMinuteCount;
    times.insert(time);
    plan.records << r;
  }
  return plan;
}

// --- export options ---

int RecordCsvExportOptions::_dateKey(const DateTime& d) { return d.year() * 10000 + d.month() * 100 + d.day(); }

bool RecordCsvExportOptions::isValid() const {
  if (categories.isEmpty()) return false;
  if (!start && !end) return true;
  if (!start || !end) return false;
  return _dateKey(*end) >= _dateKey(*start);
}

QList<RecordItem> RecordCsvExportOptions::filter(const QList<RecordItem>& records) const {
  QList<RecordItem> out;
  if (!isValid()) return out;
  for (const RecordItem& r : records) {
    if (r.isDeleted || !categories.contains(r.name)) continue;
    if (start) {
      const int key = r.year * 10000 + r.month * 100 + r.day;
      if (key < _dateKey(*start) || key > _dateKey(*end)) continue;
    }
    out << r;
  }
  return out;
}
