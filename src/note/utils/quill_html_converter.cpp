#include "note/utils/quill_html_converter.h"

#include "common/linkified_url.h"
#include "note/utils/note_html_helpers.h"
#include "note/utils/note_nesting.h"
#include "utils/log.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <cmath>
#include <optional>
#include <stdexcept>

namespace {

// --- reading HTML ---

const QHash<QString, QString>& quillEntityTable() {
  static const QHash<QString, QString> table = {
      {"&nbsp;", QString(QChar(0x00A0))}, {"&lt;", "<"},   {"&gt;", ">"},    {"&amp;", "&"},
      {"&quot;", "\""},                   {"&#34;", "\""}, {"&apos;", "'"},  {"&#39;", "'"},
      {"&#47;", "/"},                     {"&#92;", "\\"}};
  return table;
}

QString quillDecodeEntities(const QString& text) {
  if (!text.contains(u'&')) return text;
  static const QRegularExpression entity(QStringLiteral("&(?:#(?:[xX][0-9a-fA-F]+|[0-9]+)|[a-zA-Z]+);"));
  QString out;
  qsizetype last = 0;
  auto it = entity.globalMatch(text);
  while (it.hasNext()) {
    const auto m = it.next();
    out += QStringView(text).mid(last, m.capturedStart() - last);
    const QString whole = m.captured();
    QString replacement = quillEntityTable().value(whole);
    if (replacement.isEmpty() && whole.startsWith(QLatin1String("&#"))) {
      const bool hex = whole.at(2) == u'x' || whole.at(2) == u'X';
      bool ok = false;
      const uint value = QStringView(whole).mid(hex ? 3 : 2, whole.size() - (hex ? 4 : 3)).toUInt(&ok, hex ? 16 : 10);
      if (ok && value >= 1 && value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF)) {
        const char32_t c = value;
        replacement = QString::fromUcs4(&c, 1);
      }
    }
    out += replacement.isEmpty() ? whole : replacement;
    last = m.capturedEnd();
  }
  out += QStringView(text).mid(last);
  return out;
}

// CSS declarations; a repeated text-decoration adds to the earlier one.
QList<std::pair<QString, QString>> quillParseStyle(const QString& style) {
  QList<std::pair<QString, QString>> out;
  for (const QString& piece : quillDecodeEntities(style).split(u';')) {
    const qsizetype colon = piece.indexOf(u':');
    if (colon <= 0) continue;
    const QString property = piece.left(colon).trimmed().toLower();
    const QString value = piece.mid(colon + 1).trimmed();
    auto existing = std::find_if(out.begin(), out.end(), [&](const auto& p) { return p.first == property; });
    if (existing == out.end()) {
      out.append({property, value});
    } else if (property == QLatin1String("text-decoration") && existing->second != QLatin1String("none") &&
               value != QLatin1String("none")) {
      existing->second += u' ' + value;
    } else {
      existing->second = value;
    }
  }
  return out;
}

QString quillStyleValue(const QList<std::pair<QString, QString>>& style, const char* property) {
  for (const auto& [p, v] : style)
    if (p == QLatin1String(property)) return v;
  return {};
}

bool quillHasStyle(const QList<std::pair<QString, QString>>& style, const char* property) {
  return std::any_of(style.begin(), style.end(), [&](const auto& p) { return p.first == QLatin1String(property); });
}

std::optional<int> quillCssFontSize(const QString& value) {
  static const QRegularExpression re(QStringLiteral("^([0-9]+(?:\\.[0-9]+)?)(px|pt)?$"));
  const auto m = re.match(value.trimmed().toLower());
  if (!m.hasMatch()) return std::nullopt;
  const double v = m.captured(1).toDouble() * (m.captured(2) == QLatin1String("pt") ? 1.3333333333333333 : 1.0);
  const double rounded = std::round(v);
  if (rounded < 1 || rounded > 200) return std::nullopt;
  return int(rounded);
}

struct QuillSegment {
  QString text;
  std::optional<QString> image;
  Json attributes = Json::object();
  Json blockAttributes = Json::object();
  bool endsLine = false;
};

class QuillHtmlParser final {
 public:
  explicit QuillHtmlParser(const QString& source) : _source(source) {}

  QList<QuillSegment> parse() {
    while (_position < _source.size()) {
      if (_source.at(_position) == u'<') parseTag();
      else parseText();
    }
    return _segments;
  }

 private:
  static bool isSpace(QChar c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }
  static bool isWhite(QChar c) { return c.isSpace(); }

  [[nodiscard]] QString top() const { return _openTags.isEmpty() ? QString() : _openTags.last(); }

  void parseText() {
    qsizetype end = _source.indexOf(u'<', _position);
    if (end < 0) end = _source.size();
    const QString text = quillDecodeEntities(_source.mid(_position, end - _position));
    _position = end;
    if (!_skipTags.isEmpty()) return;
    if (text.trimmed().isEmpty() && _openBlocks == 0) return;
    _segments << QuillSegment{text, std::nullopt, _inlineAttributes, Json::object(), false};
  }

  void parseTag() {
    const qsizetype start = _position;
    if (_source.mid(start + 1, 3) == QLatin1String("!--")) {
      const qsizetype end = _source.indexOf(QLatin1String("-->"), start + 4);
      _position = end < 0 ? _source.size() : end + 3;
      return;
    }
    if (start + 1 < _source.size() && _source.at(start + 1) == u'!') {
      const qsizetype end = _source.indexOf(u'>', start);
      _position = end < 0 ? _source.size() : end + 1;
      return;
    }
    qsizetype p = start + 1;
    const bool closing = p < _source.size() && _source.at(p) == u'/';
    if (closing) ++p;
    const qsizetype nameStart = p;
    while (p < _source.size() && _source.at(p) != u'>' && _source.at(p) != u'/' && !isSpace(_source.at(p))) ++p;
    const QString name = _source.mid(nameStart, p - nameStart).toLower();
    QString style, klass, href, src, alt;
    while (p < _source.size() && _source.at(p) != u'>') {
      while (p < _source.size() && (isWhite(_source.at(p)) || _source.at(p) == u'/')) ++p;
      if (p >= _source.size() || _source.at(p) == u'>') break;
      const qsizetype attrStart = p;
      while (p < _source.size() && _source.at(p) != u'=' && _source.at(p) != u'>' && _source.at(p) != u'/' &&
             !isWhite(_source.at(p)))
        ++p;
      const QString attrName = _source.mid(attrStart, p - attrStart).toLower();
      while (p < _source.size() && isWhite(_source.at(p))) ++p;
      if (p >= _source.size() || _source.at(p) != u'=') continue;
      ++p;
      while (p < _source.size() && isWhite(_source.at(p))) ++p;
      QString value;
      if (p < _source.size() && (_source.at(p) == u'"' || _source.at(p) == u'\'')) {
        const QChar quote = _source.at(p);
        const qsizetype close = _source.indexOf(quote, p + 1);
        const qsizetype end = close < 0 ? _source.size() : close;
        value = _source.mid(p + 1, end - p - 1);
        p = close < 0 ? _source.size() : close + 1;
      } else {
        const qsizetype valueStart = p;
        while (p < _source.size() && _source.at(p) != u'>' && !isWhite(_source.at(p))) ++p;
        value = _source.mid(valueStart, p - valueStart);
      }
      if (attrName == QLatin1String("style")) style = value;
      else if (attrName == QLatin1String("class")) klass = value;
      else if (attrName == QLatin1String("href")) href = value;
      else if (attrName == QLatin1String("src")) src = quillDecodeEntities(value);
      else if (attrName == QLatin1String("alt")) alt = quillDecodeEntities(value);
    }
    const qsizetype tagEnd = p;
    if (p < _source.size() && _source.at(p) == u'>') ++p;
    _position = p;
    const bool selfClosing = QStringView(_source).mid(start + 1, tagEnd - start - 1).trimmed().endsWith(u'/');
    if (!closing && name == QLatin1String("img") && _skipTags.isEmpty()) {
      const auto checked = NoteImages::networkSource(src);
      if (!checked) return;
      QuillSegment image;
      image.image = *checked;
      if (!alt.isEmpty()) image.attributes["image-alt"] = alt.toStdString();
      _segments << image;
      return;
    }
    if (closing) handleClosingTag(name);
    else handleOpeningTag(name, selfClosing, style, klass, href);
  }

  void inlineStart(const QString& name) {
    _openTags << name;
    _inlineStack << _inlineAttributes;
  }

  void handleOpeningTag(const QString& name, bool selfClosing, const QString& style, const QString& klass,
                        const QString& href) {
    if (name == "p" || name == "div" || name == "li" || name == "h1" || name == "h2" || name == "h3") {
      if (selfClosing) return;
      pushBlockStyles(style, klass);
      _openTags << name;
      ++_openBlocks;
    } else if (name == "ul" || name == "ol") {
      if (selfClosing) return;
      _openTags << name;
      _listKind = name;
    } else if (name == "script" || name == "style") {
      if (selfClosing) return;
      _openTags << name;
      _skipTags.insert(name);
    } else if (name == "strong" || name == "b") {
      _inlineAttributes["bold"] = true;
    } else if (name == "em" || name == "i") {
      _inlineAttributes["italic"] = true;
    } else if (name == "u") {
      _inlineAttributes["underline"] = true;
    } else if (name == "s" || name == "strike") {
      _inlineAttributes["strike"] = true;
    } else if (name == "font") {
      if (selfClosing) return;
      inlineStart(name);
      const auto css = quillParseStyle(style);
      if (quillHasStyle(css, "color")) _inlineAttributes["color"] = quillStyleValue(css, "color").toStdString();
    } else if (name == "a") {
      if (selfClosing) return;
      inlineStart(name);
      const QString link = quillDecodeEntities(href).trimmed();
      if (!link.isEmpty()) _inlineAttributes["link"] = link.toStdString();
    } else if (name == "span") {
      if (selfClosing) return;
      inlineStart(name);
      applySpanStyle(style, klass);
    } else if (name == "br") {
      lineBreak();
    }
  }

  void applySpanStyle(const QString& style, const QString& klass) {
    const auto css = quillParseStyle(style);
    if (quillHasStyle(css, "color")) _inlineAttributes["color"] = quillStyleValue(css, "color").toStdString();
    if (quillHasStyle(css, "background-color"))
      _inlineAttributes["background"] = quillStyleValue(css, "background-color").toStdString();
    if (quillHasStyle(css, "font-family")) {
      QString family = quillStyleValue(css, "font-family").split(u',').first().trimmed();
      if (family.startsWith(u'"') || family.startsWith(u'\'')) family.remove(0, 1);
      if (family.endsWith(u'"') || family.endsWith(u'\'')) family.chop(1);
      if (!family.isEmpty()) _inlineAttributes["font"] = family.toStdString();
    }
    if (quillHasStyle(css, "font-size"))
      if (const auto size = quillCssFontSize(quillStyleValue(css, "font-size"))) _inlineAttributes["size"] = *size;
    const QString weight = quillStyleValue(css, "font-weight").trimmed().toLower();
    if (weight == "bold" || weight == "700" || weight == "800" || weight == "900") _inlineAttributes["bold"] = true;
    if (quillStyleValue(css, "font-style").trimmed().toLower() == QLatin1String("italic"))
      _inlineAttributes["italic"] = true;
    const QString decoration = quillStyleValue(css, "text-decoration").toLower();
    if (decoration.contains(QLatin1String("underline"))) _inlineAttributes["underline"] = true;
    if (decoration.contains(QLatin1String("line-through"))) _inlineAttributes["strike"] = true;
    static const QRegularExpression sizeClass(QStringLiteral("ql-size-([0-9]+)"));
    const auto m = sizeClass.match(klass);
    if (m.hasMatch()) {
      bool ok = false;
      const int size = m.captured(1).toInt(&ok);
      if (ok) _inlineAttributes["size"] = size;
    }
  }

  [[nodiscard]] QString peekNextTagName() const {
    qsizetype p = _position;
    while (p < _source.size() && isSpace(_source.at(p))) ++p;
    if (p >= _source.size() || _source.at(p) != u'<') return {};
    const qsizetype start = ++p;
    while (p < _source.size() && _source.at(p) != u'>' && !isSpace(_source.at(p))) ++p;
    return _source.mid(start, p - start).toLower();
  }

  void lineBreak() {
    if (top() == QLatin1String("li") && peekNextTagName() == QLatin1String("/li")) return;
    _segments << QuillSegment{QString(), std::nullopt, _inlineAttributes, _blockAttributes, true};
  }

  void pushBlockStyles(const QString& style, const QString& klass) {
    if (!_nestedBlocks.isEmpty()) _nestedBlocks.last() = true;
    if (!_segments.isEmpty() && !_segments.last().endsLine) {
      _segments.last().blockAttributes = _blockAttributes;
      _segments.last().endsLine = true;
    }
    _blockStack << _blockAttributes;
    _blockStarts << int(_segments.size());
    _nestedBlocks << false;
    const auto css = quillParseStyle(style);
    const QString align = quillStyleValue(css, "text-align").trimmed().toLower();
    if (align == "left" || align == "start") _blockAttributes.erase("align");
    else if (align == "center" || align == "right" || align == "justify") _blockAttributes["align"] = align.toStdString();
    static const QRegularExpression margin(QStringLiteral("^([0-9]+(?:\\.[0-9]+)?)px$"));
    const auto m = margin.match(quillStyleValue(css, "margin-left").trimmed());
    if (m.hasMatch()) {
      const double v = m.captured(1).toDouble();
      if (v >= 0 && v <= 336) _blockAttributes["indent"] = int(std::round(v / 42));
    }
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    const QStringList classes = klass.split(spaces, Qt::SkipEmptyParts);
    for (const char* value : {"center", "right", "justify"})
      if (classes.contains(QStringLiteral("ql-align-") + QLatin1String(value))) _blockAttributes["align"] = value;
    static const QRegularExpression indent(QStringLiteral("(?:^|\\s)ql-indent-([0-8])(?:\\s|$)"));
    const auto im = indent.match(klass);
    if (im.hasMatch()) _blockAttributes["indent"] = im.captured(1).toInt();
  }

  void endLine(const Json& block) {
    if (!_segments.isEmpty() && !_segments.last().endsLine) {
      _segments.last().blockAttributes = block;
      _segments.last().endsLine = true;
    } else {
      _segments << QuillSegment{QString(), std::nullopt, Json::object(), block, true};
    }
  }

  void handleClosingTag(const QString& name) {
    static const QStringList blockTags = {"p", "div", "li", "h1", "h2", "h3"};
    const bool restores = !_blockStack.isEmpty() && top() == name && blockTags.contains(name);
    const bool onTop = top() == name;
    if (name == "h1" || name == "h2" || name == "h3") {
      if (onTop) {
        _openTags.removeLast();
        --_openBlocks;
        Json block = _blockAttributes;
        block["header"] = name.mid(1).toInt();
        const bool nothingSince = !_blockStarts.isEmpty() && _blockStarts.last() >= _segments.size();
        if (nothingSince || (!_segments.isEmpty() && _segments.last().endsLine) || _segments.isEmpty())
          _segments << QuillSegment{QString(), std::nullopt, Json::object(), block, true};
        else
          endLine(block);
      }
    } else if (name == "strong" || name == "b") {
      _inlineAttributes.erase("bold");
    } else if (name == "em" || name == "i") {
      _inlineAttributes.erase("italic");
    } else if (name == "u") {
      _inlineAttributes.erase("underline");
    } else if (name == "s" || name == "strike") {
      _inlineAttributes.erase("strike");
    } else if (name == "script" || name == "style") {
      if (onTop) {
        _openTags.removeLast();
        _skipTags.remove(name);
      }
    } else if (name == "font" || name == "a" || name == "span") {
      if (onTop) {
        _openTags.removeLast();
        if (!_inlineStack.isEmpty()) _inlineAttributes = _inlineStack.takeLast();
      }
    } else if (name == "ul" || name == "ol") {
      if (onTop) {
        _openTags.removeLast();
        _listKind.clear();
      }
    } else if (name == "li") {
      if (onTop) {
        _openTags.removeLast();
        --_openBlocks;
        Json block = _blockAttributes;
        block["list"] = _listKind == QLatin1String("ol") ? "ordered" : "bullet";
        if (!_segments.isEmpty() && !_segments.last().endsLine) {
          if (_segments.last().text.trimmed().isEmpty()) _segments.last().text.clear();
          endLine(block);
        } else {
          _segments << QuillSegment{QString(), std::nullopt, Json::object(), block, true};
        }
      }
    } else if (name == "p" || name == "div") {
      if (onTop) {
        _openTags.removeLast();
        --_openBlocks;
        if (!_segments.isEmpty() && !_segments.last().endsLine) {
          if (!_blockAttributes.empty()) _segments.last().blockAttributes = _blockAttributes;
          _segments.last().endsLine = true;
        } else if (_nestedBlocks.isEmpty() || !_nestedBlocks.last()) {
          _segments << QuillSegment{QString(), std::nullopt, Json::object(), _blockAttributes, true};
        }
        _blockAttributes = Json::object();
      }
    }
    if (restores) {
      _blockAttributes = _blockStack.takeLast();
      _blockStarts.removeLast();
      _nestedBlocks.removeLast();
    }
  }

  const QString& _source;
  qsizetype _position = 0;
  QList<QuillSegment> _segments;
  QStringList _openTags;
  int _openBlocks = 0;  // the p, div, li and h1–h3 among the open tags
  Json _inlineAttributes = Json::object();
  QString _listKind;
  QList<Json> _inlineStack;
  Json _blockAttributes = Json::object();
  QList<Json> _blockStack;
  QList<int> _blockStarts;
  QList<bool> _nestedBlocks;
  QSet<QString> _skipTags;
};

// --- writing HTML ---

const char* const kQuillBlockKeys[] = {"header", "list", "align", "indent"};

struct QuillInlineOp {
  QString text;
  Json attributes;
  std::optional<QString> image;
};

struct QuillLine {
  QList<QuillInlineOp> ops;
  Json blockAttributes = Json::object();
};

QString quillEscapeText(const QString& text) {
  QString out;
  out.reserve(text.size() + 8);
  for (const QChar c : text) {
    switch (c.unicode()) {
      case '&': out += QLatin1String("&amp;"); break;
      case '<': out += QLatin1String("&lt;"); break;
      case '>': out += QLatin1String("&gt;"); break;
      case '"': out += QLatin1String("&quot;"); break;
      case '\'': out += QLatin1String("&#39;"); break;
      default: out += c;
    }
  }
  return out;
}

QString quillJsonText(const Json& v) {
  if (v.is_string()) return QString::fromStdString(v.get<std::string>());
  return QString::fromStdString(v.dump());
}

bool quillIsIntIn(const Json& v, qint64 low, qint64 high) {
  return v.is_number_integer() && v.get<qint64>() >= low && v.get<qint64>() <= high;
}

bool quillIsUsableFont(const Json& v) {
  if (!v.is_string()) return false;
  const QString font = quillJsonText(v);
  return !font.trimmed().isEmpty() && !font.contains(u';') && !font.contains(u'{') && !font.contains(u'}');
}

QString quillFormatText(const QString& text, const Json& attributes) {
  if (attributes.empty()) return quillEscapeText(text);
  QStringList style;
  const auto at = [&](const char* key) -> const Json* {
    const auto it = attributes.find(key);
    return it == attributes.end() ? nullptr : &*it;
  };
  if (const Json* font = at("font"); font && quillIsUsableFont(*font))
    style << QStringLiteral("font-family:") + quillEscapeText(quillJsonText(*font).trimmed());
  if (const Json* size = at("size")) {
    if (size->is_number_integer()) style << QStringLiteral("font-size:") + QString::number(size->get<qint64>()) + "px";
    else if (size->is_string()) style << QStringLiteral("font-size:") + quillEscapeText(quillJsonText(*size));
  }
  // Colours reach a style attribute only in their one safe form.
  if (const Json* color = at("color"); color && QuillHtmlConverter::isHexColor(*color))
    style << QStringLiteral("color:") + quillJsonText(*color);
  if (const Json* background = at("background"); background && QuillHtmlConverter::isHexColor(*background))
    style << QStringLiteral("background-color:") + quillJsonText(*background);
  QStringList open, close;
  if (!style.isEmpty()) {
    open << QStringLiteral("<span style=\"") + style.join(u';') + QStringLiteral("\">");
    close.prepend(QStringLiteral("</span>"));
  }
  const auto flag = [&](const char* key, const char* tag) {
    const Json* v = at(key);
    if (v && v->is_boolean() && v->get<bool>()) {
      open << QStringLiteral("<%1>").arg(QLatin1String(tag));
      close.prepend(QStringLiteral("</%1>").arg(QLatin1String(tag)));
    }
  };
  flag("bold", "strong");
  flag("italic", "em");
  flag("underline", "u");
  flag("strike", "s");
  if (const Json* link = at("link"); link && link->is_string() && !quillJsonText(*link).trimmed().isEmpty() &&
                                     QuillHtmlConverter::isAllowedLink(*link)) {
    open << QStringLiteral("<a href=\"") + quillEscapeText(quillJsonText(*link).trimmed()) + QStringLiteral("\">");
    close.prepend(QStringLiteral("</a>"));
  }
  return open.join(QString()) + quillEscapeText(text) + close.join(QString());
}

Json quillBlockAttrs(const Json& attributes) {
  Json block = Json::object();
  for (const char* key : kQuillBlockKeys) {
    const auto it = attributes.find(key);
    if (it != attributes.end()) block[key] = *it;
  }
  return block;
}

NoteDocument quillCleanupEmptyListItems(const NoteDocument& document) {
  NoteDocument out;
  const auto& ops = document.ops();
  const auto isEmptyListLine = [](const NoteDeltaOp& op) {
    if (op.isEmbed() || op.text != QLatin1String("\n")) return false;
    const auto it = op.attributes.find("list");
    return it != op.attributes.end() && !it->is_null();
  };
  for (int i = 0; i < ops.size(); ++i) {
    if (i > 0 && isEmptyListLine(ops[i]) && isEmptyListLine(ops[i - 1])) out.insert(QStringLiteral("\n"));
    else out.push(ops[i]);
  }
  return out;
}

QList<QuillLine> quillLinesOf(const NoteDocument& document) {
  QList<QuillLine> lines;
  QuillLine current;
  for (const NoteDeltaOp& op : document.ops()) {
    const Json attributes = op.attributes.is_object() ? op.attributes : Json::object();
    if (op.isEmbed()) {
      const auto image = op.embed.is_object() && op.embed.contains("image")
                             ? NoteImages::networkSource(quillJsonText(op.embed["image"]))
                             : std::nullopt;
      if (image && op.embed["image"].is_string())
        current.ops << QuillInlineOp{QString(), attributes, quillJsonText(op.embed["image"])};
      continue;
    }
    if (!op.text.contains(u'\n')) {
      current.ops << QuillInlineOp{op.text, attributes, std::nullopt};
      continue;
    }
    Json inlineAttributes = attributes;
    for (const char* key : kQuillBlockKeys) inlineAttributes.erase(key);
    const QStringList pieces = op.text.split(u'\n');
    for (int k = 0; k < pieces.size(); ++k) {
      if (!pieces[k].isEmpty()) current.ops << QuillInlineOp{pieces[k], inlineAttributes, std::nullopt};
      if (k < pieces.size() - 1) {
        current.blockAttributes = quillBlockAttrs(attributes);
        lines << current;
        current = QuillLine{};
      }
    }
  }
  if (!current.ops.isEmpty()) lines << current;
  return lines;
}

QString quillCustomDeltaToHtml(const NoteDocument& document) {
  QString html;
  QString openList;  // "ordered", another kind, or empty for none
  bool listOpen = false;
  const auto closeList = [&] {
    if (!listOpen) return;
    html += openList == QLatin1String("ordered") ? QStringLiteral("</ol>") : QStringLiteral("</ul>");
    listOpen = false;
    openList.clear();
  };
  for (const QuillLine& line : quillLinesOf(document)) {
    const Json& block = line.blockAttributes;
    QStringList parts;
    if (block.contains("align") && !(block["align"].is_string() && block["align"] == "left")) {
      if (block["align"].is_string() && QStringList{"center", "right", "justify"}.contains(quillJsonText(block["align"])))
        parts << QStringLiteral("text-align:") + quillJsonText(block["align"]);
    }
    if (block.contains("indent") && quillIsIntIn(block["indent"], 1, 8))
      parts << QStringLiteral("margin-left:") + QString::number(block["indent"].get<qint64>() * 42) + "px";
    const QString style = parts.isEmpty() ? QString() : QStringLiteral(" style=\"") + parts.join(u';') + u'"';
    const bool hasList = block.contains("list") && !block["list"].is_null();
    if (!hasList) {
      closeList();
    } else {
      const QString kind = quillJsonText(block["list"]);
      if (!listOpen || kind != openList) {
        closeList();
        html += kind == QLatin1String("ordered") ? QStringLiteral("<ol>") : QStringLiteral("<ul>");
        listOpen = true;
        openList = kind;
      }
    }
    const bool hasHeader = block.contains("header") && quillIsIntIn(block["header"], 1, 6);
    const QString header = hasHeader ? QString::number(block["header"].get<qint64>()) : QString();
    if (hasHeader) html += QStringLiteral("<h") + header + style + u'>';
    else if (hasList) html += QStringLiteral("<li") + style + u'>';
    else html += QStringLiteral("<p") + style + u'>';
    for (const QuillInlineOp& op : line.ops) {
      if (op.image) {
        const auto alt = op.attributes.find("image-alt");
        const QString altText = alt != op.attributes.end() && alt->is_string() ? quillJsonText(*alt) : QString();
        html += QStringLiteral("<img src=\"") + NoteImages::escape(*op.image) + QStringLiteral("\" alt=\"") +
                NoteImages::escape(altText) + QStringLiteral("\">");
      } else {
        html += quillFormatText(op.text, op.attributes);
      }
    }
    if (hasHeader) html += QStringLiteral("</h") + header + u'>';
    else if (hasList) html += QStringLiteral("</li>");
    else html += QStringLiteral("</p>");
  }
  closeList();
  return html;
}

QString quillSplitBrIntoParagraphs(const QString& html) {
  static const QRegularExpression paragraph(QStringLiteral("<p([^>]*)>(.*?)</p>"),
                                            QRegularExpression::DotMatchesEverythingOption);
  static const QRegularExpression br(QStringLiteral("<br\\s*/?>"));
  if (!html.contains(QLatin1String("<br"))) return html;
  QString out;
  qsizetype last = 0;
  auto it = paragraph.globalMatch(html);
  while (it.hasNext()) {
    const auto m = it.next();
    out += QStringView(html).mid(last, m.capturedStart() - last);
    last = m.capturedEnd();
    const QString content = m.captured(2);
    if (!content.contains(br)) {
      out += m.captured();
      continue;
    }
    const QString attrs = m.captured(1);
    int written = 0;
    for (const QString& piece : content.split(br)) {
      const QString trimmed = piece.trimmed();
      if (trimmed.isEmpty()) continue;
      out += QStringLiteral("<p") + attrs + u'>' + trimmed + QStringLiteral("</p>");
      ++written;
    }
    if (written == 0) out += QStringLiteral("<p") + attrs + QStringLiteral("></p>");
  }
  out += QStringView(html).mid(last);
  return out;
}

}  // namespace

bool QuillHtmlConverter::isHexColor(const Json& value) {
  if (!value.is_string()) return false;
  static const QRegularExpression hex(
      QStringLiteral("^#(?:[0-9a-fA-F]{3}|[0-9a-fA-F]{4}|[0-9a-fA-F]{6}|[0-9a-fA-F]{8})$"));
  return hex.match(QString::fromStdString(value.get<std::string>())).hasMatch();
}

bool QuillHtmlConverter::isAllowedLink(const Json& value) {
  if (!value.is_string()) return false;
  const QString link = QString::fromStdString(value.get<std::string>()).trimmed().toLower();
  return link.startsWith(QLatin1String("http://")) || link.startsWith(QLatin1String("https://")) ||
         link.startsWith(QLatin1String("www.")) || link.startsWith(QLatin1String("mailto:"));
}

NoteDocument QuillHtmlConverter::htmlToDelta(const QString& html) {
  NoteDocument doc;
  if (html.isEmpty()) {
    doc.insert(QStringLiteral("\n"));
    return doc;
  }
  try {
    static const QRegularExpression between(QStringLiteral(">[ \\t]+<"));
    QString source = note_nesting::boundedHtml(html);
    source.replace(between, QStringLiteral("><"));
    for (const QuillSegment& s : QuillHtmlParser(source).parse()) {
      if (s.image) doc.insertEmbed(Json{{"image", s.image->toStdString()}}, s.attributes);
      if (!s.text.isEmpty()) doc.insert(s.text, s.attributes);
      if (s.endsLine) doc.insert(QStringLiteral("\n"), s.blockAttributes);
    }
    doc.ensureFinalNewline();
    return autoLinkPlainUrls(sanitizeDelta(doc));
  } catch (const std::exception& e) {
    logLine(QStringLiteral("Failed to convert HTML to Delta: ") + QString::fromUtf8(e.what()));
    // A note that does not read as rich text opens as its plain text, never empty.
    NoteDocument plain;
    try {
      plain.insert(RichEdit2HTMLHandler::extractPlainTextFromHTML(html));
    } catch (const std::exception&) {
      plain.insert(html);
    }
    plain.ensureFinalNewline();
    return plain;
  }
}

QString QuillHtmlConverter::deltaToHtml(const NoteDocument& document) {
  try {
    return quillSplitBrIntoParagraphs(quillCustomDeltaToHtml(quillCleanupEmptyListItems(document)));
  } catch (const std::exception& e) {
    logLine(QStringLiteral("Failed to convert Delta to HTML: ") + QString::fromUtf8(e.what()));
    return {};
  }
}

QString QuillHtmlConverter::deltaToPlainText(const NoteDocument& document) {
  QString out;
  for (const NoteDeltaOp& op : document.ops()) {
    if (!op.isEmbed()) {
      out += op.text;
    } else if (op.embed.is_object() && op.embed.contains("image") && op.embed["image"].is_string() &&
               NoteImages::networkSource(quillJsonText(op.embed["image"]))) {
      out += QStringLiteral("[图片]");
    }
  }
  return out;
}

NoteDocument QuillHtmlConverter::sanitizeDelta(const NoteDocument& document) {
  NoteDocument out;
  for (const NoteDeltaOp& op : document.ops()) {
    if (op.isEmbed()) {
      if (!op.embed.is_object() || !op.embed.contains("image") || !op.embed["image"].is_string()) continue;
      const auto source = NoteImages::networkSource(quillJsonText(op.embed["image"]));
      if (!source) continue;
      Json attributes = Json::object();
      const auto alt = op.attributes.find("image-alt");
      if (alt != op.attributes.end() && alt->is_string() && !alt->get<std::string>().empty())
        attributes["image-alt"] = *alt;
      out.insertEmbed(Json{{"image", source->toStdString()}}, attributes);
      continue;
    }
    Json kept = Json::object();
    for (auto it = op.attributes.begin(); it != op.attributes.end(); ++it) {
      const std::string& key = it.key();
      const Json& v = it.value();
      bool keep = false;
      Json value = v;
      if (key == "size") keep = quillIsIntIn(v, 1, 200) || (v.is_string() && (v == "small" || v == "large" || v == "huge"));
      else if (key == "indent") keep = quillIsIntIn(v, 0, 8);
      else if (key == "font") {
        keep = quillIsUsableFont(v);
        if (keep) value = quillJsonText(v).trimmed().toStdString();
      } else if (key == "color" || key == "background") keep = isHexColor(v);
      else if (key == "header") keep = quillIsIntIn(v, 1, 6);
      else if (key == "list") keep = v == "bullet" || v == "ordered";
      else if (key == "align") keep = v == "center" || v == "right" || v == "justify" || v == "left";
      else if (key == "link") keep = isAllowedLink(v);  // never javascript:, file: and the like
      else keep = !v.is_null();
      if (keep) kept[key] = value;
    }
    out.insert(op.text, kept);
  }
  out.ensureFinalNewline();
  return out;
}

NoteDocument QuillHtmlConverter::autoLinkPlainUrls(const NoteDocument& document) {
  NoteDocument out;
  for (const NoteDeltaOp& op : document.ops()) {
    const auto link = op.attributes.find("link");
    if (op.isEmbed() || (link != op.attributes.end() && !link->is_null())) {
      out.push(op);
      continue;
    }
    qsizetype last = 0;
    for (const LinkifiedUrlMatch& m : LinkifiedUrl::all(op.text)) {
      out.insert(op.text.mid(last, m.start - last), op.attributes);
      Json linked = op.attributes;
      linked["link"] = LinkifiedUrl::normalize(m.url).toStdString();
      out.insert(op.text.mid(m.start, m.end - m.start), linked);
      last = m.end;
    }
    out.insert(op.text.mid(last), op.attributes);
  }
  out.ensureFinalNewline();
  return out;
}
