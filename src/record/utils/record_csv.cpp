#include "record/utils/record_csv.h"

#include "calendar/event/calendar_csv.h"
#include "common/encoding/gbk.h"
#include "record/utils/record_stats.h"

#include <QHash>
#include <QStringDecoder>
#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <deque>

namespace {

const QStringList kRecordHeader = {QStringLiteral("记录"), QStringLiteral("数值"), QStringLiteral("单位"),
                                   QStringLiteral("日期"), QStringLiteral("时间"), QStringLiteral("描述"),
                                   QStringLiteral("类型")};

const QString kQuoteError = QStringLiteral("CSV引号格式不正确，请使用原始导出文件。");

bool isCsvSpace(QChar c) { return c.isSpace() || c.unicode() == 0xFEFF; }

QStringView trimmedCell(QStringView text) {
  qsizetype from = 0;
  qsizetype to = text.size();
  while (from < to && isCsvSpace(text[from])) ++from;
  while (to > from && isCsvSpace(text[to - 1])) --to;
  return text.sliced(from, to - from);
}

// Digits, a separator, digits, the separator, digits, forming a real day.
std::optional<std::array<int, 3>> csvDate(QStringView text, char16_t separator) {
  std::array<int, 3> out{};
  size_t part = 0;
  int digits = 0;
  int value = 0;
  for (const QChar c : text) {
    if (c == separator) {
      if (digits == 0 || part == 2) return std::nullopt;
      out[part++] = value;
      value = digits = 0;
      continue;
    }
    if (c < u'0' || c > u'9' || ++digits > 9) return std::nullopt;
    value = value * 10 + (c.unicode() - u'0');
  }
  if (part != 2 || digits == 0) return std::nullopt;
  out[2] = value;
  if (out[1] < 1 || out[1] > 12 || out[2] < 1 || out[2] > DateTime::daysInMonth(out[0], out[1])) return std::nullopt;
  return out;
}

// "H:M" with one or two digits each; hour ≤ 23, minute ≤ 59.
std::optional<std::pair<int, int>> csvTime(QStringView text) {
  int values[2] = {0, 0};
  int part = 0;
  int digits = 0;
  for (const QChar c : text) {
    if (c == u':') {
      if (digits == 0 || part == 1) return std::nullopt;
      ++part;
      digits = 0;
      continue;
    }
    if (c < u'0' || c > u'9' || ++digits > 2) return std::nullopt;
    values[part] = values[part] * 10 + (c.unicode() - u'0');
  }
  if (part != 1 || digits == 0 || values[0] > 23 || values[1] > 59) return std::nullopt;
  return std::pair<int, int>{values[0], values[1]};
}

// The cells of one row: views into the text, or, for a quoted cell with
// doubled quotes, into `unescaped` (a deque, so earlier cells stay put).
struct CsvRowCells {
  QVarLengthArray<QStringView, 8> cells;
  std::deque<QString> unescaped;
};

// Reads the text row by row, cell by cell, calling `row` for each row; a
// cell is quoted only when a quote opens it, and a quote anywhere else or
// text after a closing quote is an error. Answers the error sentence, if any
// (the rows already reported are then to be dropped).
template <typename OnRow>
std::optional<QString> scanCsvRows(QStringView text, OnRow&& row) {
  const char16_t* d = text.utf16();
  const qsizetype n = text.size();
  const auto separator = [](char16_t c) { return c == u',' || c == u'\r' || c == u'\n'; };
  CsvRowCells current;
  qsizetype i = 0;
  while (i < n) {
    if (d[i] == u'"') {
      const qsizetype open = i++;
      bool doubled = false;
      for (;;) {
        if (i >= n) return QStringLiteral("CSV引号未闭合，文件可能不完整。");
        if (d[i] == u'"') {
          if (i + 1 < n && d[i + 1] == u'"') {
            doubled = true;
            i += 2;
            continue;
          }
          break;
        }
        ++i;
      }
      const QStringView inner = text.sliced(open + 1, i - open - 1);
      ++i;  // the closing quote
      if (i < n && !separator(d[i])) return kQuoteError;
      if (doubled) {
        current.unescaped.push_back(inner.toString().replace(QStringLiteral("\"\""), QStringLiteral("\"")));
        current.cells.push_back(current.unescaped.back());
      } else {
        current.cells.push_back(inner);
      }
    } else {
      const qsizetype from = i;
      while (i < n && !separator(d[i])) {
        if (d[i] == u'"') return kQuoteError;
        ++i;
      }
      current.cells.push_back(text.sliced(from, i - from));
    }
    if (i >= n) break;
    if (d[i] == u',') {
      ++i;
      if (i >= n) current.cells.push_back(QStringView());  // a last, empty cell
      continue;
    }
    if (d[i] == u'\r' && i + 1 < n && d[i + 1] == u'\n') ++i;
    ++i;
    row(current);
    current.cells.clear();
    current.unescaped.clear();
  }
  if (!current.cells.isEmpty()) row(current);
  return std::nullopt;
}

// One shared string per distinct short cell text (tracker names, units and
// types repeat on most rows), so a large file does not hold a copy per row.
class CellStrings {
 public:
  explicit CellStrings(QStringView text) : _text(text) {}
  QString operator()(QStringView cell) {
    if (cell.isEmpty()) return {};
    // Only views into the file text itself outlive their row.
    const bool stable = cell.utf16() >= _text.utf16() && cell.utf16() < _text.utf16() + _text.size();
    if (!stable || cell.size() > 32) return cell.toString();
    if (const auto it = _strings.constFind(cell); it != _strings.cend()) return it.value();
    QString s = cell.toString();
    if (_strings.size() < 4096) _strings.insert(cell, s);
    return s;
  }

 private:
  QStringView _text;
  QHash<QStringView, QString> _strings;
};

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
  const auto error = scanCsvRows(text, [&](const CsvRowCells& row) {
    QStringList cells;
    cells.reserve(row.cells.size());
    for (QStringView c : row.cells) cells << c.toString();
    out.rows << cells;
  });
  if (error) {
    out.rows.clear();
    out.error = error;
  }
  return out;
}

RecordCsv::Parsed RecordCsv::parse(const QString& input) {
  Parsed out;
  qsizetype start = 0;
  while (start < input.size() && isCsvSpace(input[start])) ++start;
  QStringView text = QStringView(input).sliced(start);
  // A byte-order mark further in is dropped too (the first one only).
  QString withoutMark;
  if (const qsizetype bom = text.indexOf(QChar(0xFEFF)); bom >= 0) {
    withoutMark = text.toString().remove(bom, 1);
    text = withoutMark;
  }
  // The header's columns, known once the first row is read.
  qsizetype columns = -1;
  qsizetype name = -1, value = -1, unit = -1, date = -1, time = -1, desc = -1, type = -1;
  bool missingDate = false;
  qsizetype dataRows = 0;
  CellStrings strings(text);
  const auto error = scanCsvRows(text, [&](const CsvRowCells& row) {
    const auto& cells = row.cells;
    if (columns < 0) {
      QStringList header;
      for (QStringView h : cells) header << trimmedCell(h).toString();
      const auto column = [&](int field, const char* english) {
        const qsizetype chinese = header.indexOf(kRecordHeader[field]);
        return chinese >= 0 ? chinese : header.indexOf(QLatin1String(english));
      };
      columns = cells.size();
      name = column(0, "name"), value = column(1, "value"), unit = column(2, "unit"), date = column(3, "date"),
      time = column(4, "time"), desc = column(5, "desc"), type = column(6, "type");
      missingDate = date < 0;
      return;
    }
    ++dataRows;
    if (missingDate || cells.size() != columns) return;
    if (std::all_of(cells.begin(), cells.end(), [](QStringView c) { return trimmedCell(c).isEmpty(); })) return;
    const auto cellAt = [&](qsizetype i) { return i >= 0 ? cells[i] : QStringView(); };
    const QStringView dateText = trimmedCell(cells[date]);
    auto ymd = csvDate(dateText, u'/');
    if (!ymd) ymd = csvDate(dateText, u'-');
    if (!ymd) return;
    std::pair<int, int> hm{0, 0};
    if (const QStringView t = trimmedCell(cellAt(time)); !t.isEmpty()) {
      const auto parsed = csvTime(t);
      if (!parsed) return;
      hm = *parsed;
    }
    const QString recordName = trimRecordText(_uncell(strings(cellAt(name))));
    if (recordName.isEmpty()) return;
    RecordItem record;
    record.name = recordName;
    record.value = _uncell(cellAt(value).toString());
    record.unit = _uncell(strings(cellAt(unit)));
    record.desc = _uncell(cellAt(desc).toString());
    record.type = _uncell(strings(cellAt(type)));
    record.year = (*ymd)[0];
    record.month = (*ymd)[1];
    record.day = (*ymd)[2];
    record.hour = hm.first;
    record.minute = hm.second;
    out.records << record;
  });
  if (error) {
    out.records.clear();
    out.error = error;
    return out;
  }
  // A header alone imports nothing, whatever it lacks.
  if (missingDate && dataRows > 0) out.error = QStringLiteral("缺少必要的列（日期/date），无法导入。");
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
