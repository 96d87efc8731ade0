// The workbook form of the timetable file: the writer builds every XML part as
// text and packs it with minizip; the reader finds the hidden import sheet by
// name and reads its cells, refusing oversized or hostile archives early.

#include "course/import/course_table_file_codec.h"

#include <QDateTime>
#include <QMap>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <minizip/unzip.h>
#include <minizip/zip.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// --- an in-memory file for minizip ---

struct XlsxMemoryFile {
  QByteArray bytes;
  qint64 position = 0;
  bool readOnly = true;
};

voidpf ZCALLBACK xlsxMemOpen(voidpf opaque, const void*, int) { return opaque; }

uLong ZCALLBACK xlsxMemRead(voidpf, voidpf stream, void* buf, uLong size) {
  auto* f = static_cast<XlsxMemoryFile*>(stream);
  const qint64 n = std::clamp<qint64>(f->bytes.size() - f->position, 0, qint64(size));
  if (n > 0) std::memcpy(buf, f->bytes.constData() + f->position, size_t(n));
  f->position += n;
  return uLong(n);
}

uLong ZCALLBACK xlsxMemWrite(voidpf, voidpf stream, const void* buf, uLong size) {
  auto* f = static_cast<XlsxMemoryFile*>(stream);
  if (f->readOnly) return 0;
  const qint64 end = f->position + qint64(size);
  if (end > f->bytes.size()) f->bytes.resize(end);
  std::memcpy(f->bytes.data() + f->position, buf, size);
  f->position = end;
  return size;
}

ZPOS64_T ZCALLBACK xlsxMemTell(voidpf, voidpf stream) { return ZPOS64_T(static_cast<XlsxMemoryFile*>(stream)->position); }

long ZCALLBACK xlsxMemSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  auto* f = static_cast<XlsxMemoryFile*>(stream);
  qint64 base = 0;
  if (origin == ZLIB_FILEFUNC_SEEK_CUR) base = f->position;
  else if (origin == ZLIB_FILEFUNC_SEEK_END) base = f->bytes.size();
  const qint64 target = base + qint64(offset);
  if (target < 0 || (f->readOnly && target > f->bytes.size())) return -1;
  f->position = target;
  return 0;
}

int ZCALLBACK xlsxMemClose(voidpf, voidpf) { return 0; }
int ZCALLBACK xlsxMemError(voidpf, voidpf) { return 0; }

zlib_filefunc64_def xlsxMemoryFuncs(XlsxMemoryFile* file) {
  zlib_filefunc64_def f{};
  f.zopen64_file = xlsxMemOpen;
  f.zread_file = xlsxMemRead;
  f.zwrite_file = xlsxMemWrite;
  f.ztell64_file = xlsxMemTell;
  f.zseek64_file = xlsxMemSeek;
  f.zclose_file = xlsxMemClose;
  f.zerror_file = xlsxMemError;
  f.opaque = file;
  return f;
}

// A failure of the archive, text or XML layer: reported after
// "Excel 文件损坏或格式不受支持：".
struct XlsxDamaged {
  QString text;
};

// --- reading ---

class XlsxArchive final {
 public:
  explicit XlsxArchive(const QByteArray& bytes) {
    _file.bytes = bytes;
    auto funcs = xlsxMemoryFuncs(&_file);
    _zip = unzOpen2_64(&_file, &funcs);
    if (!_zip) throw XlsxDamaged{QStringLiteral("不是有效的 ZIP 压缩包")};
  }
  ~XlsxArchive() {
    if (_zip) unzClose(_zip);
  }
  XlsxArchive(const XlsxArchive&) = delete;
  XlsxArchive& operator=(const XlsxArchive&) = delete;

  // The entry's bytes; none when the archive has no entry of that exact path.
  std::optional<QByteArray> read(const QString& path) {
    const QByteArray name = path.toUtf8();
    if (unzLocateFile(_zip, name.constData(), 1) != UNZ_OK) return std::nullopt;
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(_zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
      throw XlsxDamaged{QStringLiteral("无法读取压缩包条目 ") + path};
    const qint64 limit = CourseTableFileCodec::maxXlsxEntryBytes;
    if (info.uncompressed_size > quint64(limit)) throw XlsxDamaged{path + QStringLiteral(" 解压后超过 32 MB")};
    if (unzOpenCurrentFile(_zip) != UNZ_OK) throw XlsxDamaged{QStringLiteral("无法读取压缩包条目 ") + path};
    QByteArray out;
    char buffer[65536];
    for (;;) {
      const int n = unzReadCurrentFile(_zip, buffer, sizeof buffer);
      if (n < 0) {
        unzCloseCurrentFile(_zip);
        throw XlsxDamaged{QStringLiteral("压缩包条目 ") + path + QStringLiteral(" 已损坏")};
      }
      if (n == 0) break;
      // The declared size may lie: the bound holds for what actually inflates.
      if (out.size() + n > limit) {
        unzCloseCurrentFile(_zip);
        throw XlsxDamaged{path + QStringLiteral(" 解压后超过 32 MB")};
      }
      out.append(buffer, n);
    }
    if (unzCloseCurrentFile(_zip) != UNZ_OK)
      throw XlsxDamaged{QStringLiteral("压缩包条目 ") + path + QStringLiteral(" 校验失败")};
    return out;
  }

 private:
  XlsxMemoryFile _file;
  unzFile _zip = nullptr;
};

QString xlsxUtf8(const QByteArray& bytes, const QString& part) {
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = decoder.decode(bytes);
  if (decoder.hasError()) throw XlsxDamaged{part + QStringLiteral(" 不是有效的 UTF-8 文本")};
  return text;
}

// Walks a part's elements; DTDs are refused, so no entity can expand.
class XlsxXml final {
 public:
  XlsxXml(const QByteArray& bytes, const QString& part) : _part(part), _reader(xlsxUtf8(bytes, part)) {
    _reader.setNamespaceProcessing(true);
  }
  // Advances to the next token; false at the end. Raises the parser's error.
  bool next() {
    if (_reader.atEnd()) return false;
    _reader.readNext();
    if (_reader.tokenType() == QXmlStreamReader::DTD) throw XlsxDamaged{_part + QStringLiteral(" 含有不受支持的 DTD")};
    if (_reader.hasError())
      throw XlsxDamaged{_part + QStringLiteral(" XML 解析失败：") + _reader.errorString()};
    if (_reader.tokenType() == QXmlStreamReader::EndDocument) return false;
    return true;
  }
  QXmlStreamReader& r() { return _reader; }
  [[nodiscard]] QString attribute(QStringView localName) const {
    for (const auto& a : _reader.attributes())
      if (a.name() == localName) return a.value().toString();
    return {};
  }
  [[nodiscard]] bool hasAttribute(QStringView localName) const {
    for (const auto& a : _reader.attributes())
      if (a.name() == localName) return true;
    return false;
  }

 private:
  QString _part;
  QXmlStreamReader _reader;
};

QStringList xlsxSharedStrings(XlsxArchive& archive) {
  const auto bytes = archive.read(QStringLiteral("xl/sharedStrings.xml"));
  if (!bytes || bytes->isEmpty()) return {};
  XlsxXml xml(*bytes, QStringLiteral("xl/sharedStrings.xml"));
  QStringList out;
  int siDepth = 0, tDepth = 0;
  QString current;
  while (xml.next()) {
    auto& r = xml.r();
    if (r.isStartElement()) {
      if (siDepth > 0) ++siDepth;
      if (tDepth > 0) ++tDepth;
      if (r.name() == u"si" && siDepth == 0) {
        siDepth = 1;
        current.clear();
      } else if (siDepth > 0 && r.name() == u"t" && tDepth == 0) {
        tDepth = 1;
      }
    } else if (r.isEndElement()) {
      if (tDepth > 0) --tDepth;
      if (siDepth > 0 && --siDepth == 0) out << current;
    } else if (r.isCharacters() && tDepth > 0) {
      current += r.text();
    }
  }
  return out;
}

CourseTableFileCodec::WorkbookSheets xlsxSheets(XlsxArchive& archive) {
  const auto workbook = archive.read(QStringLiteral("xl/workbook.xml"));
  const auto rels = archive.read(QStringLiteral("xl/_rels/workbook.xml.rels"));
  if (!workbook || !rels || workbook->isEmpty() || rels->isEmpty())
    throw CourseTableFileException{QStringLiteral("Excel 缺少工作簿信息")};
  QHash<QString, QString> targets;
  {
    XlsxXml xml(*rels, QStringLiteral("xl/_rels/workbook.xml.rels"));
    while (xml.next()) {
      if (!xml.r().isStartElement() || xml.r().name() != u"Relationship") continue;
      if (!xml.hasAttribute(u"Id") || !xml.hasAttribute(u"Target")) continue;
      QString target = xml.attribute(u"Target");
      if (target.startsWith(u'/')) target = target.mid(1);
      else target = QStringLiteral("xl/") + (target.startsWith(QStringLiteral("../")) ? target.mid(3) : target);
      targets.insert(xml.attribute(u"Id"), target);
    }
  }
  // In workbook order: a repeated name takes the later path and keeps its first place.
  CourseTableFileCodec::WorkbookSheets sheets;
  XlsxXml xml(*workbook, QStringLiteral("xl/workbook.xml"));
  while (xml.next()) {
    if (!xml.r().isStartElement() || xml.r().name() != u"sheet") continue;
    if (!xml.hasAttribute(u"name") || !xml.hasAttribute(u"id")) continue;
    const QString id = xml.attribute(u"id");
    if (!targets.contains(id)) continue;
    const QString name = xml.attribute(u"name");
    const auto known = std::find_if(sheets.begin(), sheets.end(), [&](const auto& sheet) { return sheet.first == name; });
    if (known != sheets.end()) known->second = targets.value(id);
    else sheets.append({name, targets.value(id)});
  }
  return sheets;
}

const QString xlsxDamagedPrefix = QStringLiteral("Excel 文件损坏或格式不受支持：");

// --- writing ---

QString xlsxReal(double value) {
  QString text = QString::number(value, 'g', 15);
  if (!text.contains(u'.') && !text.contains(u'e')) text += QStringLiteral(".0");
  return text;
}

const char* const xlsxDeclaration = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)";
const char* const xlsxMainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const char* const xlsxRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const char* const xlsxPackageRelNs = "http://schemas.openxmlformats.org/package/2006/relationships";

struct XlsxSheetSpec {
  QString name;
  CourseRowTable rows;
  QList<double> widths;
  QList<QList<int>> styles;  // per row and cell; missing entries use the fallback
  QHash<int, double> heights;
  QStringList merged;
  std::optional<int> headerRow;
  std::optional<int> labelColumn;
  int frozenRows = 0;
  int frozenColumns = 0;
  bool veryHidden = false;
  bool gridLines = false;
  bool autoFilter = false;
};

QString xlsxWorksheet(const XlsxSheetSpec& s) {
  int width = 1;
  for (const auto& row : s.rows) width = std::max(width, int(row.size()));
  const int rowCount = int(s.rows.size());
  const QString lastColumn = CourseTableFileCodec::_columnName(width - 1);
  QString x = QString::fromLatin1(xlsxDeclaration);
  x += QStringLiteral("<worksheet xmlns=\"%1\" xmlns:r=\"%2\">").arg(QLatin1String(xlsxMainNs), QLatin1String(xlsxRelNs));
  x += QStringLiteral("<dimension ref=\"A1:%1%2\"/>").arg(lastColumn).arg(std::clamp(rowCount, 1, 999999));
  x += QStringLiteral("<sheetViews><sheetView workbookViewId=\"0\" showGridLines=\"%1\"").arg(s.gridLines ? 1 : 0);
  if (s.frozenRows >= 1 || s.frozenColumns >= 1) {
    x += QStringLiteral("><pane");
    if (s.frozenColumns >= 1) x += QStringLiteral(" xSplit=\"%1\"").arg(s.frozenColumns);
    if (s.frozenRows >= 1) x += QStringLiteral(" ySplit=\"%1\"").arg(s.frozenRows);
    const char* pane = s.frozenRows >= 1 && s.frozenColumns >= 1 ? "bottomRight"
                       : s.frozenRows >= 1                        ? "bottomLeft"
                                                                  : "topRight";
    x += QStringLiteral(" topLeftCell=\"%1%2\" activePane=\"%3\" state=\"frozen\"/></sheetView>")
             .arg(CourseTableFileCodec::_columnName(s.frozenColumns))
             .arg(s.frozenRows + 1)
             .arg(QLatin1String(pane));
  } else {
    x += QStringLiteral("/>");
  }
  x += QStringLiteral("</sheetViews><sheetFormatPr defaultRowHeight=\"20\"/>");
  if (!s.widths.isEmpty()) {
    x += QStringLiteral("<cols>");
    for (int i = 0; i < s.widths.size(); ++i)
      x += QStringLiteral("<col min=\"%1\" max=\"%1\" width=\"%2\" customWidth=\"1\"/>").arg(i + 1).arg(xlsxReal(s.widths[i]));
    x += QStringLiteral("</cols>");
  }
  x += QStringLiteral("<sheetData>");
  for (int i = 0; i < rowCount; ++i) {
    x += QStringLiteral("<row r=\"%1\" ht=\"%2\" customHeight=\"1\">").arg(i + 1).arg(xlsxReal(s.heights.value(i, 24)));
    const auto& row = s.rows[i];
    for (int j = 0; j < row.size(); ++j) {
      int style = 3;
      if (i < s.styles.size() && j < s.styles[i].size()) style = s.styles[i][j];
      else if (s.headerRow && *s.headerRow == i) style = 1;
      else if (s.labelColumn && *s.labelColumn == j && i > 0) style = 2;
      x += QStringLiteral("<c r=\"%1%2\" t=\"inlineStr\" s=\"%3\"><is><t xml:space=\"preserve\">")
               .arg(CourseTableFileCodec::_columnName(j))
               .arg(i + 1)
               .arg(style);
      x += CourseTableFileCodec::_xmlEscape(row[j]);
      x += QStringLiteral("</t></is></c>");
    }
    x += QStringLiteral("</row>");
  }
  x += QStringLiteral("</sheetData>");
  if (!s.merged.isEmpty()) {
    x += QStringLiteral("<mergeCells count=\"%1\">").arg(s.merged.size());
    for (const QString& ref : s.merged)
      x += QStringLiteral("<mergeCell ref=\"%1\"/>").arg(CourseTableFileCodec::_xmlEscape(ref));
    x += QStringLiteral("</mergeCells>");
  }
  if (s.autoFilter && rowCount >= 1) x += QStringLiteral("<autoFilter ref=\"A1:%1%2\"/>").arg(lastColumn).arg(rowCount);
  x += QStringLiteral(
      "<pageMargins left=\"0.3\" right=\"0.3\" top=\"0.5\" bottom=\"0.5\" header=\"0.2\" footer=\"0.2\"/>"
      "<pageSetup orientation=\"landscape\" fitToWidth=\"1\" fitToHeight=\"0\"/></worksheet>");
  return x;
}

QString xlsxWorkbook(const QList<XlsxSheetSpec>& sheets) {
  QString x = QString::fromLatin1(xlsxDeclaration);
  x += QStringLiteral("<workbook xmlns=\"%1\" xmlns:r=\"%2\"><bookViews><workbookView activeTab=\"0\"/></bookViews><sheets>")
           .arg(QLatin1String(xlsxMainNs), QLatin1String(xlsxRelNs));
  for (int i = 0; i < sheets.size(); ++i)
    x += QStringLiteral("<sheet name=\"%1\"%2 sheetId=\"%3\" r:id=\"rId%3\"/>")
             .arg(CourseTableFileCodec::_xmlEscape(sheets[i].name),
                  sheets[i].veryHidden ? QStringLiteral(" state=\"veryHidden\"") : QString())
             .arg(i + 1);
  return x + QStringLiteral("</sheets></workbook>");
}

QString xlsxWorkbookRels(int sheetCount) {
  QString x = QString::fromLatin1(xlsxDeclaration);
  x += QStringLiteral("<Relationships xmlns=\"%1\">").arg(QLatin1String(xlsxPackageRelNs));
  for (int i = 1; i <= sheetCount; ++i)
    x += QStringLiteral("<Relationship Id=\"rId%1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                        "relationships/worksheet\" Target=\"worksheets/sheet%1.xml\"/>")
             .arg(i);
  x += QStringLiteral("<Relationship Id=\"rId%1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                      "relationships/styles\" Target=\"styles.xml\"/></Relationships>")
           .arg(sheetCount + 1);
  return x;
}

QString xlsxContentTypes(int sheetCount) {
  QString x = QString::fromLatin1(xlsxDeclaration);
  x += QStringLiteral(
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
      "<Override PartName=\"/xl/workbook.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
      "<Override PartName=\"/xl/styles.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
      "<Override PartName=\"/docProps/core.xml\" "
      "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>"
      "<Override PartName=\"/docProps/app.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.extended-properties+xml\"/>");
  for (int i = 1; i <= sheetCount; ++i)
    x += QStringLiteral("<Override PartName=\"/xl/worksheets/sheet%1.xml\" "
                        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>")
             .arg(i);
  return x + QStringLiteral("</Types>");
}

QString xlsxPackageRels() {
  return QString::fromLatin1(xlsxDeclaration) +
         QStringLiteral(
             "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
             "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
             "officeDocument\" Target=\"xl/workbook.xml\"/>"
             "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/"
             "core-properties\" Target=\"docProps/core.xml\"/>"
             "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
             "extended-properties\" Target=\"docProps/app.xml\"/></Relationships>");
}

QString xlsxAppProps() {
  return QString::fromLatin1(xlsxDeclaration) +
         QStringLiteral("<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\" "
                        "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">"
                        "<Application>Oruvelia</Application></Properties>");
}

QString xlsxCoreProps() {
  return QString::fromLatin1(xlsxDeclaration) +
         QStringLiteral("<cp:coreProperties "
                        "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
                        "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
                        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
                        "<dc:creator>Oruvelia</dc:creator><dc:title>课程表</dc:title></cp:coreProperties>");
}

}  // namespace

// ---------------------------------------------------------------------------
// Names, colours and escaping

// Characters XML 1.0 forbids are dropped: one such character in a note would
// make every reader refuse the workbook.
QString CourseTableFileCodec::_xmlEscape(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    const char16_t u = c.unicode();
    if (QChar::isHighSurrogate(u)) {
      if (i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
        out += c;
        out += text[++i];
      }
      continue;
    }
    if (QChar::isLowSurrogate(u)) continue;
    if ((u < 0x20 && u != 0x09 && u != 0x0A && u != 0x0D) || u == 0xFFFE || u == 0xFFFF) continue;
    switch (u) {
      case u'&': out += QStringLiteral("&amp;"); break;
      case u'<': out += QStringLiteral("&lt;"); break;
      case u'>': out += QStringLiteral("&gt;"); break;
      case u'"': out += QStringLiteral("&quot;"); break;
      case u'\'': out += QStringLiteral("&apos;"); break;
      // A raw CR would come back as LF (XML normalises line ends); the reference keeps it.
      case u'\r': out += QStringLiteral("&#13;"); break;
      default: out += c;
    }
  }
  return out;
}

QString CourseTableFileCodec::_excelColumnName(int number) {
  QString name;
  while (number > 0) {
    const int r = (number - 1) % 26;
    name.prepend(QChar(u'A' + r));
    number = (number - 1) / 26;
  }
  return name;
}

QString CourseTableFileCodec::_columnName(int position) { return _excelColumnName(position + 1); }

int CourseTableFileCodec::_columnIndex(const QString& reference) {
  qint64 value = 0;
  qsizetype i = 0;
  for (; i < reference.size(); ++i) {
    const QChar c = reference[i].toUpper();
    if (c < u'A' || c > u'Z') break;
    value = std::min<qint64>(value * 26 + (c.unicode() - u'A' + 1), 1LL << 40);
  }
  if (i == 0) return 0;
  return int(std::min<qint64>(value - 1, std::numeric_limits<int>::max()));
}

QString CourseTableFileCodec::_normalizedColor(const QString& text) {
  QString hex;
  for (QChar c : text)
    if ((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')) hex += c.toUpper();
  return hex.size() < 6 ? QStringLiteral("4C8EE8") : hex.right(6);
}

QString CourseTableFileCodec::_blendWithWhite(const QString& color) {
  const QString c = _normalizedColor(color);
  QString out = QStringLiteral("FF");
  for (int i = 0; i < 3; ++i) {
    const int v = c.mid(i * 2, 2).toInt(nullptr, 16);
    const int blended = std::clamp(int(std::lround(v + (255 - v) * 0.84)), 0, 255);
    out += QStringLiteral("%1").arg(blended, 2, 16, QLatin1Char('0')).toUpper();
  }
  return out;
}

QStringList CourseTableFileCodec::_visualCourseColors(const QList<CourseEntity>& courses) {
  QStringList out;
  for (const auto& c : courses) {
    const QString color = _normalizedColor(c.colorArgb);
    if (!out.contains(color)) out << color;
  }
  return out;
}

QString CourseTableFileCodec::_stylesXml(const QStringList& colors, double fontSize) {
  QString x = QString::fromLatin1(xlsxDeclaration);
  x += QStringLiteral("<styleSheet xmlns=\"%1\">").arg(QLatin1String(xlsxMainNs));
  x += QStringLiteral(
      "<fonts count=\"6\">"
      "<font><sz val=\"11\"/><name val=\"Aptos\"/></font>"
      "<font><b/><color rgb=\"FFFFFFFF\"/><sz val=\"11\"/><name val=\"Aptos\"/></font>"
      "<font><b/><color rgb=\"FF1C3557\"/><sz val=\"11\"/><name val=\"Aptos\"/></font>"
      "<font><b/><color rgb=\"FF172033\"/><sz val=\"18\"/><name val=\"Aptos Display\"/></font>"
      "<font><color rgb=\"FF64748B\"/><sz val=\"10\"/><name val=\"Aptos\"/></font>");
  x += QStringLiteral("<font><b/><color rgb=\"FF1C3557\"/><sz val=\"%1\"/><name val=\"Aptos\"/></font></fonts>")
           .arg(xlsxReal(std::clamp(fontSize, 9.0, 20.0)));
  x += QStringLiteral("<fills count=\"%1\"><fill><patternFill patternType=\"none\"/></fill>"
                      "<fill><patternFill patternType=\"gray125\"/></fill>")
           .arg(5 + colors.size());
  for (const char* fg : {"FF3F83EA", "FFEAF2FF", "FFF8FAFD"})
    x += QStringLiteral("<fill><patternFill patternType=\"solid\"><fgColor rgb=\"%1\"/><bgColor indexed=\"64\"/>"
                        "</patternFill></fill>")
             .arg(QLatin1String(fg));
  for (const QString& color : colors)
    x += QStringLiteral("<fill><patternFill patternType=\"solid\"><fgColor rgb=\"%1\"/><bgColor indexed=\"64\"/>"
                        "</patternFill></fill>")
             .arg(_blendWithWhite(color));
  x += QStringLiteral(
      "</fills><borders count=\"2\"><border><left/><right/><top/><bottom/><diagonal/></border>"
      "<border><left style=\"thin\"><color rgb=\"FFDCE3ED\"/></left><right style=\"thin\"><color rgb=\"FFDCE3ED\"/>"
      "</right><top style=\"thin\"><color rgb=\"FFDCE3ED\"/></top><bottom style=\"thin\"><color rgb=\"FFDCE3ED\"/>"
      "</bottom><diagonal/></border></borders>"
      "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>");
  x += QStringLiteral("<cellXfs count=\"%1\">").arg(9 + colors.size());
  x += QStringLiteral("<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>");
  struct Xf {
    int font, fill, border;
    const char* alignment;
  };
  const Xf fixed[] = {{1, 2, 1, R"(horizontal="center" vertical="center")"},
                      {2, 3, 1, R"(vertical="center")"},
                      {0, 0, 1, R"(vertical="center" wrapText="1")"},
                      {3, 0, 0, R"(horizontal="center" vertical="center")"},
                      {4, 0, 0, R"(horizontal="center" vertical="center")"},
                      {2, 3, 1, R"(horizontal="center" vertical="center")"},
                      {2, 4, 1, R"(horizontal="center" vertical="center" wrapText="1")"},
                      {0, 0, 1, R"(vertical="top" wrapText="1")"}};
  auto xf = [](int font, int fill, int border, const QString& alignment) {
    return QStringLiteral("<xf numFmtId=\"0\" fontId=\"%1\" fillId=\"%2\" borderId=\"%3\" xfId=\"0\" "
                          "applyAlignment=\"1\"><alignment %4/></xf>")
        .arg(font)
        .arg(fill)
        .arg(border)
        .arg(alignment);
  };
  for (const auto& f : fixed) x += xf(f.font, f.fill, f.border, QLatin1String(f.alignment));
  for (int i = 0; i < colors.size(); ++i)
    x += xf(5, 5 + i, 1, QStringLiteral("vertical=\"center\" wrapText=\"1\" indent=\"1\""));
  x += QStringLiteral("</cellXfs><cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/>"
                      "</cellStyles></styleSheet>");
  return x;
}

// ---------------------------------------------------------------------------
// Writing

QByteArray CourseTableFileCodec::encodeXlsx(const QList<CourseEntity>& courses,
                                            const QList<CourseExceptionEntity>& exceptions,
                                            const QList<CourseOccurrence>& occurrences,
                                            const QSet<int>& selectedWeekdays, bool showCourseColors, bool showDates,
                                            double fontSize, const TimetableEntity& timetable,
                                            const QDate& weekStartDate) {
  const CourseTableSet tables = _buildTables(timetable, courses, exceptions);
  const QStringList colors = showCourseColors ? _visualCourseColors(courses) : QStringList{QStringLiteral("FFFFFF")};
  const QList<QDate> days = _selectedWeekDates(weekStartDate, selectedWeekdays);
  const int n = int(days.size());

  QList<XlsxSheetSpec> sheets;
  XlsxSheetSpec grid;
  grid.name = QStringLiteral("课程表");
  grid.rows = _readableTimetableRows(timetable, weekStartDate, occurrences, selectedWeekdays, showDates);
  grid.widths << 18;
  for (int i = 0; i < n; ++i) grid.widths << 24;
  grid.heights = {{0, 34}, {1, 23}, {2, 10}, {3, 32}};
  for (int i = 4; i < grid.rows.size(); ++i) grid.heights.insert(i, 66);
  const QString last = _excelColumnName(n + 1);
  grid.merged = {QStringLiteral("A1:") + last + u'1', QStringLiteral("A2:") + last + u'2'};
  grid.frozenRows = 4;
  grid.frozenColumns = 1;
  // Styles of the grid: titles, header, the period column, and each lesson in its course colour.
  grid.styles = {{4}, {5}, {}, QList<int>(n + 1, 6)};
  QList<CoursePeriod> periods = timetable.periods;
  std::stable_sort(periods.begin(), periods.end(), [](const auto& a, const auto& b) { return a.index < b.index; });
  for (const auto& p : periods) {
    QList<int> row{7};
    for (const QDate& d : days) {
      int style = 8;
      for (const auto& o : occurrences) {
        if (o.date != d || o.meeting.startPeriod != p.index) continue;
        if (showCourseColors) {
          const auto i = colors.indexOf(_normalizedColor(o.course.colorArgb));
          style = i >= 0 ? 9 + int(i) : 8;
        } else {
          style = 9;
        }
        break;
      }
      row << style;
    }
    grid.styles << row;
  }
  sheets << grid;

  auto table = [](const QString& name, CourseRowTable rows, QList<double> widths, std::optional<int> label) {
    XlsxSheetSpec s;
    s.name = name;
    s.rows = std::move(rows);
    s.widths = std::move(widths);
    s.headerRow = 0;
    s.labelColumn = label;
    s.frozenRows = 1;
    s.autoFilter = true;
    return s;
  };
  sheets << table(QStringLiteral("学期信息"), _friendlyInfoRows(timetable, courses, exceptions), {22, 42}, 0);
  sheets << table(QStringLiteral("节次时间"), _friendlyPeriodRows(timetable), {13, 22, 16, 16, 16}, std::nullopt);
  sheets << table(QStringLiteral("课程详情"), _friendlyCourseRows(timetable, courses), {23, 18, 20, 42, 18, 34, 12},
                  std::nullopt);
  sheets << table(QStringLiteral("调课停课"), _friendlyExceptionRows(timetable, courses, exceptions),
                  {22, 18, 14, 18, 24, 24, 12}, std::nullopt);
  XlsxSheetSpec machine;
  machine.name = QStringLiteral("_导入数据");
  machine.rows = _machineRows(tables);
  machine.widths = {18, 24, 24, 20, 20, 18, 18, 30};
  machine.gridLines = true;
  machine.veryHidden = true;
  sheets << machine;

  QList<std::pair<QString, QString>> parts{{QStringLiteral("[Content_Types].xml"), xlsxContentTypes(int(sheets.size()))},
                                           {QStringLiteral("_rels/.rels"), xlsxPackageRels()},
                                           {QStringLiteral("docProps/app.xml"), xlsxAppProps()},
                                           {QStringLiteral("docProps/core.xml"), xlsxCoreProps()},
                                           {QStringLiteral("xl/workbook.xml"), xlsxWorkbook(sheets)},
                                           {QStringLiteral("xl/_rels/workbook.xml.rels"),
                                            xlsxWorkbookRels(int(sheets.size()))},
                                           {QStringLiteral("xl/styles.xml"), _stylesXml(colors, fontSize)}};
  for (int i = 0; i < sheets.size(); ++i)
    parts.append({QStringLiteral("xl/worksheets/sheet%1.xml").arg(i + 1), xlsxWorksheet(sheets[i])});

  XlsxMemoryFile file;
  file.readOnly = false;
  auto funcs = xlsxMemoryFuncs(&file);
  zipFile zip = zipOpen2_64(&file, APPEND_STATUS_CREATE, nullptr, &funcs);
  if (!zip) return {};
  const QDateTime now = QDateTime::currentDateTime();
  zip_fileinfo info{};
  info.tmz_date.tm_sec = uInt(now.time().second());
  info.tmz_date.tm_min = uInt(now.time().minute());
  info.tmz_date.tm_hour = uInt(now.time().hour());
  info.tmz_date.tm_mday = uInt(now.date().day());
  info.tmz_date.tm_mon = uInt(now.date().month() - 1);
  info.tmz_date.tm_year = uInt(now.date().year());
  bool ok = true;
  for (const auto& [path, text] : parts) {
    const QByteArray name = path.toUtf8();
    const QByteArray data = text.toUtf8();
    ok = ok && zipOpenNewFileInZip64(zip, name.constData(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                     Z_DEFAULT_COMPRESSION, 0) == ZIP_OK;
    ok = ok && zipWriteInFileInZip(zip, data.constData(), unsigned(data.size())) == ZIP_OK;
    ok = ok && zipCloseFileInZip(zip) == ZIP_OK;
  }
  ok = zipClose(zip, nullptr) == ZIP_OK && ok;
  return ok ? file.bytes : QByteArray();
}

// ---------------------------------------------------------------------------
// Reading

CourseRowTable CourseTableFileCodec::_decodeWorksheet(const QByteArray& bytes, const QStringList& sharedStrings) {
  XlsxXml xml(bytes, QStringLiteral("工作表"));
  QMap<int, QMap<int, QString>> cells;
  int maxColumn = 0;
  int maxRow = -1;
  auto& r = xml.r();
  while (xml.next()) {
    if (!r.isStartElement() || r.name() != u"row") continue;
    int position;
    bool numbered = false;
    const QString number = xml.attribute(u"r").trimmed();
    const qint64 value = number.toLongLong(&numbered);
    if (numbered) position = value < 1 ? -1 : int(std::min<qint64>(value, maxXlsxRows + 1)) - 1;
    else position = int(cells.size());
    if (position >= maxXlsxRows) throw XlsxDamaged{QStringLiteral("工作表超过 %1 行").arg(maxXlsxRows)};
    maxRow = std::max(maxRow, position);
    auto& row = cells[position];
    // The row's direct children.
    int depth = 0;
    while (xml.next()) {
      if (r.isEndElement()) {
        if (depth == 0) break;
        --depth;
        continue;
      }
      if (!r.isStartElement()) continue;
      if (depth > 0 || r.name() != u"c") {
        ++depth;
        continue;
      }
      const int column = _columnIndex(xml.attribute(u"r"));
      if (column >= maxXlsxColumns) throw XlsxDamaged{QStringLiteral("工作表超过 %1 列").arg(maxXlsxColumns)};
      const QString type = xml.attribute(u"t");
      QString inlineText, v;
      bool seenV = false, inV = false;
      int tDepth = 0, cellDepth = 0;
      while (xml.next()) {
        if (r.isEndElement()) {
          if (cellDepth == 0) break;
          --cellDepth;
          if (tDepth > 0) --tDepth;
          if (inV && tDepth == 0) inV = false;
          continue;
        }
        if (r.isStartElement()) {
          ++cellDepth;
          if (tDepth > 0) ++tDepth;
          else if (r.name() == u"t") tDepth = 1;
          else if (r.name() == u"v" && !seenV) {
            seenV = true;
            inV = true;
            tDepth = 1;
          }
          continue;
        }
        if (r.isCharacters() && tDepth > 0) (inV ? v : inlineText) += r.text();
      }
      QString text;
      if (type == u"inlineStr") {
        text = inlineText;
      } else if (type == u"s") {
        bool ok = false;
        const qint64 index = v.trimmed().toLongLong(&ok);
        text = seenV && ok && index >= 0 && index < sharedStrings.size() ? sharedStrings[int(index)] : QString();
      } else if (type == u"b") {
        text = v == u"1" ? QStringLiteral("是") : QStringLiteral("否");
      } else {
        text = v;
      }
      row.insert(column, text);
      maxColumn = std::max(maxColumn, column);
      // The result is a dense rectangle: bound it before it is built.
      if (qint64(maxRow + 1) * (maxColumn + 1) > maxXlsxCells)
        throw XlsxDamaged{QStringLiteral("工作表超过 %1 个单元格").arg(maxXlsxCells)};
    }
  }
  CourseRowTable out;
  if (cells.isEmpty()) return out;
  const int lastRow = cells.lastKey();
  if (lastRow < 0) return out;
  if (qint64(lastRow + 1) * (maxColumn + 1) > maxXlsxCells)
    throw XlsxDamaged{QStringLiteral("工作表超过 %1 个单元格").arg(maxXlsxCells)};
  out.reserve(lastRow + 1);
  for (int i = 0; i <= lastRow; ++i) {
    QStringList row(maxColumn + 1);
    const auto it = cells.constFind(i);
    if (it != cells.constEnd())
      for (auto c = it->constBegin(); c != it->constEnd(); ++c) row[c.key()] = c.value();
    out << row;
  }
  return out;
}

CourseTableFileCodec::WorkbookSheets CourseTableFileCodec::_resolveWorkbookSheets(const QByteArray& xlsx) {
  try {
    XlsxArchive archive(xlsx);
    return xlsxSheets(archive);
  } catch (const XlsxDamaged& e) {
    throw CourseTableFileException{xlsxDamagedPrefix + e.text};
  }
}

QStringList CourseTableFileCodec::_readSharedStrings(const QByteArray& xlsx) {
  try {
    XlsxArchive archive(xlsx);
    return xlsxSharedStrings(archive);
  } catch (const XlsxDamaged& e) {
    throw CourseTableFileException{xlsxDamagedPrefix + e.text};
  }
}

CourseTableDecoded CourseTableFileCodec::decodeXlsx(const QByteArray& bytes) {
  const QString& damaged = xlsxDamagedPrefix;
  try {
    if (bytes.size() > maxXlsxFileBytes) throw XlsxDamaged{QStringLiteral("文件超过 32 MB")};
    XlsxArchive archive(bytes);
    const QStringList shared = xlsxSharedStrings(archive);
    const auto sheets = xlsxSheets(archive);
    const auto data = std::find_if(sheets.begin(), sheets.end(),
                                   [](const auto& sheet) { return sheet.first == QStringLiteral("_导入数据"); });
    if (data == sheets.end())
      throw CourseTableFileException{QStringLiteral("不是Oruvelia导出的课程表 Excel，缺少回导数据")};
    const auto sheet = archive.read(data->second);
    if (!sheet || sheet->isEmpty()) throw CourseTableFileException{QStringLiteral("无法读取 Excel 回导数据")};
    return {_fromTables(_tablesFromMachineRows(_decodeWorksheet(*sheet, shared))), {}};
  } catch (const CourseTableFileException& e) {
    return {std::nullopt, e.message};
  } catch (const XlsxDamaged& e) {
    return {std::nullopt, damaged + e.text};
  } catch (const std::exception& e) {
    return {std::nullopt, damaged + QString::fromUtf8(e.what())};
  }
}
