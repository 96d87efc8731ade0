#include "note/utils/note_text_document.h"

#include <QColor>
#include <QHash>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

#include <cmath>
#include <optional>

namespace {

constexpr const char* kBlockKeys[] = {"header", "list", "align", "indent", "line-height"};
constexpr const char* kInlineKeys[] = {"bold", "italic", "underline", "strike", "link",
                                       "color", "background", "size", "font"};
constexpr QChar kObject = QChar::ObjectReplacementCharacter;
const QColor kLinkColor(0x1E, 0x88, 0xE5);

constexpr int kBodyPixelSize = 14;  // the editor's text size

// Pixel sizes of headings 1 to 6, drawn bold (the first heavier).
int headingPixelSize(int level) {
  static constexpr int sizes[] = {22, 19, 17, 16, 15, 14};
  return level >= 1 && level <= 6 ? sizes[level - 1] : 0;
}

std::optional<int> pixelSizeOf(const Json& size) {
  if (size.is_number_integer()) return int(size.get<qint64>());
  if (size.is_number()) return int(size.get<double>());
  if (!size.is_string()) return std::nullopt;
  const QString text = QString::fromStdString(size.get<std::string>()).trimmed().toLower();
  if (text == QLatin1String("small")) return 11;
  if (text == QLatin1String("large")) return 22;
  if (text == QLatin1String("huge")) return 37;
  static const QRegularExpression px(QStringLiteral("^(\\d+(?:\\.\\d+)?)(px)?$"));
  const auto m = px.match(text);
  if (m.hasMatch()) return int(m.captured(1).toDouble());
  return std::nullopt;
}

Json parseOriginal(const QTextFormat& format) {
  const QString text = format.stringProperty(NoteTextDocument::originalAttributes);
  if (text.isEmpty()) return Json::object();
  auto value = json::parse(text);
  return value && value->is_object() ? *value : Json::object();
}

QStringList styledKeysOf(const QTextFormat& format) {
  return format.property(NoteTextDocument::styledKeys).toStringList();
}

// The attributes a format shows, before the original values are restored.
Json derivedInline(const QTextCharFormat& format) {
  Json out = Json::object();
  if (format.hasProperty(QTextFormat::FontWeight) && format.fontWeight() >= QFont::DemiBold) out["bold"] = true;
  if (format.fontItalic()) out["italic"] = true;
  if (format.fontUnderline()) out["underline"] = true;
  if (format.fontStrikeOut()) out["strike"] = true;
  if (format.isAnchor() && !format.anchorHref().isEmpty()) out["link"] = format.anchorHref().toStdString();
  if (format.hasProperty(QTextFormat::ForegroundBrush)) out["color"] = format.foreground().color().name().toStdString();
  if (format.hasProperty(QTextFormat::BackgroundBrush)) out["background"] = format.background().color().name().toStdString();
  if (format.hasProperty(QTextFormat::FontPixelSize)) out["size"] = format.intProperty(QTextFormat::FontPixelSize);
  if (const QStringList families = format.fontFamilies().toStringList(); !families.isEmpty())
    out["font"] = families.first().toStdString();
  return out;
}

void applyLinkLook(QTextCharFormat& format, const Json& attributes) {
  QStringList styled = styledKeysOf(format);
  if (!attributes.contains("underline")) {
    format.setFontUnderline(true);
    styled << QStringLiteral("underline");
  }
  if (!attributes.contains("color")) {
    format.setForeground(kLinkColor);
    styled << QStringLiteral("color");
  }
  styled.removeDuplicates();
  format.setProperty(NoteTextDocument::styledKeys, styled);
}

void applyHeadingLook(QTextCharFormat& format, int level) {
  QStringList styled = styledKeysOf(format);
  // Take off a look an earlier heading gave.
  if (styled.removeAll(QStringLiteral("bold"))) format.clearProperty(QTextFormat::FontWeight);
  if (styled.removeAll(QStringLiteral("size"))) format.clearProperty(QTextFormat::FontPixelSize);
  if (level > 0) {
    if (!format.hasProperty(QTextFormat::FontWeight)) {
      format.setFontWeight(level == 1 ? NoteTextDocument::boldWeight : QFont::Bold);
      styled << QStringLiteral("bold");
    }
    if (!format.hasProperty(QTextFormat::FontPixelSize)) {
      format.setProperty(QTextFormat::FontPixelSize, headingPixelSize(level));
      styled << QStringLiteral("size");
    }
  }
  if (styled.isEmpty()) format.clearProperty(NoteTextDocument::styledKeys);
  else format.setProperty(NoteTextDocument::styledKeys, styled);
}

// The rows' height a line's "line-height" asks for (the normal, tight,
// one-and-a-half and double line heights), in percent; none for any other value.
std::optional<int> lineHeightPercent(const Json& block) {
  const auto it = block.find("line-height");
  if (it == block.end() || !it->is_number()) return std::nullopt;
  const double value = it->get<double>();
  for (const int percent : {100, 115, 150, 200})
    if (std::abs(value * 100 - percent) < 0.5) return percent;
  return std::nullopt;
}

// Room the editor gives its lines: paragraphs at 1.6 with 8 px above, headings
// 12, 10 and 8 px above, list items 4 px below each; a line's own
// "line-height" sets the height of its rows. A line height is a multiple of the
// block's text size (the body's, or the heading's), a least height so that a
// larger run of text in the line still gets room.
void applyBlockSpacing(QTextBlockFormat& format, int heading, bool listItem) {
  const int percent = lineHeightPercent(parseOriginal(format)).value_or(heading > 0 ? 135 : 160);
  const int size = heading > 0 ? headingPixelSize(heading) : kBodyPixelSize;
  format.setLineHeight(size * percent / 100.0, QTextBlockFormat::MinimumHeight);
  static constexpr int headingTop[] = {12, 10, 8, 8, 8, 8};
  format.setTopMargin(listItem ? 0 : heading > 0 ? headingTop[heading - 1] : 8);
  format.setBottomMargin(listItem ? 4 : 0);
}

QTextBlockFormat blockFormatFor(const Json& block) {
  QTextBlockFormat format;
  const QString align = json::getString(block, "align");
  if (align == QLatin1String("center")) format.setAlignment(Qt::AlignHCenter);
  else if (align == QLatin1String("right")) format.setAlignment(Qt::AlignRight);
  else if (align == QLatin1String("justify")) format.setAlignment(Qt::AlignJustify);
  const int header = int(json::optInt(block, "header").value_or(0));
  if (header >= 1 && header <= 6) format.setHeadingLevel(header);
  const int indent = int(json::optInt(block, "indent").value_or(0));
  if (!block.contains("list") && indent > 0) format.setIndent(indent);
  if (!block.empty()) format.setProperty(NoteTextDocument::originalAttributes, json::dump(block));
  applyBlockSpacing(format, header, block.contains("list"));
  return format;
}

// The editor draws list markers itself (on the first row's baseline, in the
// size of the line's text): the layout's own marker stays undrawn. Lines that
// leave a list keep the mark, which means nothing outside one.
void hideBuiltInMarker(QTextCursor& cursor) {
  QTextBlockFormat hidden;
  hidden.setProperty(QTextFormat::ListStyle, int(QTextListFormat::ListStyleUndefined));
  cursor.mergeBlockFormat(hidden);
}

// Keys in the original's order, then the rest in `order`.
Json ordered(const Json& values, const Json& original, const char* const* order, size_t count) {
  Json out = Json::object();
  for (const auto& item : original.items())
    if (values.contains(item.key())) out[item.key()] = values[item.key()];
  for (size_t i = 0; i < count; ++i)
    if (values.contains(order[i]) && !out.contains(order[i])) out[order[i]] = values[order[i]];
  return out;
}

}  // namespace

int NoteTextDocument::listStyleFor(const QString& kind, int indent) {
  if (kind == QLatin1String("bullet")) {
    static constexpr QTextListFormat::Style bullets[] = {QTextListFormat::ListDisc, QTextListFormat::ListCircle,
                                                         QTextListFormat::ListSquare};
    return bullets[indent % 3];
  }
  static constexpr QTextListFormat::Style numbers[] = {QTextListFormat::ListDecimal, QTextListFormat::ListLowerAlpha,
                                                       QTextListFormat::ListLowerRoman};
  return numbers[indent % 3];
}

QString NoteTextDocument::listKind(const QTextList* list) {
  if (!list) return {};
  const auto style = list->format().style();
  const bool bullet = style == QTextListFormat::ListDisc || style == QTextListFormat::ListCircle ||
                      style == QTextListFormat::ListSquare;
  return bullet ? QStringLiteral("bullet") : QStringLiteral("ordered");
}

QTextCharFormat NoteTextDocument::charFormat(const Json& attributes, int headingLevel) {
  QTextCharFormat format;
  const auto flag = [&attributes](const char* key) {
    const auto it = attributes.find(key);
    return it != attributes.end() && it->is_boolean() && it->get<bool>();
  };
  if (flag("bold")) format.setFontWeight(boldWeight);
  if (flag("italic")) format.setFontItalic(true);
  if (flag("underline")) format.setFontUnderline(true);
  if (flag("strike")) format.setFontStrikeOut(true);
  if (const auto color = json::optString(attributes, "color"); color && QColor::isValidColorName(*color))
    format.setForeground(QColor::fromString(*color));
  if (const auto bg = json::optString(attributes, "background"); bg && QColor::isValidColorName(*bg))
    format.setBackground(QColor::fromString(*bg));
  if (const auto it = attributes.find("size"); it != attributes.end())
    if (const auto px = pixelSizeOf(*it); px && *px > 0) format.setProperty(QTextFormat::FontPixelSize, *px);
  if (const auto font = json::optString(attributes, "font"); font && !font->trimmed().isEmpty())
    format.setFontFamilies(QStringList{font->trimmed()});
  if (const auto link = json::optString(attributes, "link"); link && !link->trimmed().isEmpty()) {
    format.setAnchor(true);
    format.setAnchorHref(link->trimmed());
    applyLinkLook(format, attributes);
  }
  if (headingLevel > 0) applyHeadingLook(format, headingLevel);
  if (!attributes.empty()) format.setProperty(originalAttributes, json::dump(attributes));
  return format;
}

Json NoteTextDocument::inlineAttributes(const QTextCharFormat& format) {
  Json derived = derivedInline(format);
  const Json original = parseOriginal(format);
  for (const QString& key : styledKeysOf(format)) {
    const std::string k = key.toStdString();
    if (!original.contains(k)) derived.erase(k);
  }
  // A value the user never changed keeps its stored spelling ("#f00", "large").
  for (auto& item : derived.items()) {
    const auto it = original.find(item.key());
    if (it == original.end()) continue;
    const Json shown = derivedInline(charFormat(Json{{item.key(), *it}}));
    if (shown.contains(item.key()) && shown[item.key()] == item.value()) item.value() = *it;
  }
  return ordered(derived, original, kInlineKeys, std::size(kInlineKeys));
}

Json NoteTextDocument::blockAttributes(const QTextBlock& block) {
  const QTextBlockFormat format = block.blockFormat();
  Json out = Json::object();
  if (const int level = format.headingLevel(); level >= 1 && level <= 6) out["header"] = level;
  if (QTextList* list = block.textList()) {
    out["list"] = listKind(list).toStdString();
    // A check-list line is shown in a bulleted list: while it stays in one it
    // keeps its stored check state, which saving must not turn into a bullet.
    const QString stored = json::getString(parseOriginal(format), "list");
    if (out["list"] == "bullet" && (stored == QLatin1String("checked") || stored == QLatin1String("unchecked")))
      out["list"] = stored.toStdString();
    if (const int indent = list->format().indent() - 1; indent > 0) out["indent"] = indent;
  } else if (format.indent() > 0) {
    out["indent"] = format.indent();
  }
  switch (format.alignment() & Qt::AlignHorizontal_Mask) {
    case Qt::AlignHCenter: out["align"] = "center"; break;
    case Qt::AlignRight: out["align"] = "right"; break;
    case Qt::AlignJustify: out["align"] = "justify"; break;
    default: break;
  }
  const Json original = parseOriginal(format);
  // Kept as it was loaded, whatever its value: the editor has no control that changes it.
  if (original.contains("line-height")) out["line-height"] = original["line-height"];
  return ordered(out, original, kBlockKeys, std::size(kBlockKeys));
}

void NoteTextDocument::load(QTextDocument& document, const NoteDocument& delta) {
  document.setUndoRedoEnabled(false);
  document.clear();
  document.setIndentWidth(indentWidth);
  // Lines: the inserts before each newline, and that newline's block attributes.
  struct Line {
    QList<NoteDeltaOp> inlines;
    Json block = Json::object();
  };
  QList<Line> lines(1);
  for (const NoteDeltaOp& op : delta.ops()) {
    if (op.isEmbed()) {
      lines.last().inlines.append(op);
      continue;
    }
    const QStringList parts = op.text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < parts.size(); ++i) {
      if (!parts[i].isEmpty()) lines.last().inlines.append({parts[i], Json(), op.attributes});
      if (i + 1 < parts.size()) {
        Json block = Json::object();
        for (const auto& item : op.attributes.items())
          if (std::find_if(std::begin(kBlockKeys), std::end(kBlockKeys), [&item](const char* key) {
                return item.key() == key;
              }) != std::end(kBlockKeys) && !item.value().is_null())
            block[item.key()] = item.value();
        lines.last().block = block;
        lines.append(Line{});
      }
    }
  }
  // The document's own final newline makes no line of its own.
  if (lines.size() > 1 && lines.last().inlines.isEmpty()) lines.removeLast();

  QTextCursor cursor(&document);
  QHash<int, QTextList*> openLists;  // by indent, while list lines follow each other
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const Line& line = lines[i];
    QTextBlockFormat blockFormat = blockFormatFor(line.block);
    // A line that is only a picture stands at the picture's own height.
    if (line.inlines.size() == 1 && line.inlines.first().isEmbed())
      blockFormat.setLineHeight(100, QTextBlockFormat::ProportionalHeight);
    const int heading = blockFormat.headingLevel();
    if (i == 0) cursor.setBlockFormat(blockFormat);
    else cursor.insertBlock(blockFormat, charFormat(Json::object(), heading));
    if (i == 0) cursor.setBlockCharFormat(charFormat(Json::object(), heading));
    const QString kind = json::getString(line.block, "list");
    if (kind == QLatin1String("bullet") || kind == QLatin1String("ordered") || kind == QLatin1String("checked") ||
        kind == QLatin1String("unchecked")) {
      const QString shown = kind == QLatin1String("ordered") ? kind : QStringLiteral("bullet");
      const int indent = int(json::optInt(line.block, "indent").value_or(0));
      for (auto it = openLists.begin(); it != openLists.end();)
        it = it.key() > indent ? openLists.erase(it) : std::next(it);
      QTextList* list = openLists.value(indent);
      const int style = listStyleFor(shown, indent);
      if (list && list->format().style() == style) {
        list->add(cursor.block());
      } else {
        QTextListFormat listFormat;
        listFormat.setStyle(QTextListFormat::Style(style));
        listFormat.setIndent(indent + 1);
        openLists.insert(indent, cursor.createList(listFormat));
      }
      // Joining a list rewrites the block format: keep the attributes' stored order.
      QTextBlockFormat joined = cursor.blockFormat();
      joined.setProperty(originalAttributes, json::dump(line.block));
      joined.setProperty(QTextFormat::ListStyle, int(QTextListFormat::ListStyleUndefined));
      cursor.setBlockFormat(joined);
    } else {
      openLists.clear();
    }
    for (const NoteDeltaOp& op : line.inlines) {
      if (op.isEmbed()) {
        const QString source = op.embed.is_object() ? json::getString(op.embed, "image") : QString();
        insertImage(cursor, source, op.attributes);
      } else {
        cursor.insertText(op.text, charFormat(op.attributes, heading));
      }
    }
  }
  document.setUndoRedoEnabled(true);
  document.setModified(false);
}

NoteDocument NoteTextDocument::toDelta(const QTextDocument& document) {
  NoteDocument out;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      if (!fragment.isValid()) continue;
      const QTextCharFormat format = fragment.charFormat();
      const QString text = fragment.text();
      if (format.isImageFormat()) {
        const QString source = format.stringProperty(imageSource).isEmpty() ? format.toImageFormat().name()
                                                                             : format.stringProperty(imageSource);
        for (QChar c : text)
          if (c == kObject) out.insertEmbed(Json{{"image", source.toStdString()}}, parseOriginal(format));
        continue;
      }
      const Json attributes = inlineAttributes(format);
      QString plain = text;
      plain.remove(kObject);
      // A soft line break becomes a line of its own.
      const QStringList parts = plain.split(QChar::LineSeparator);
      for (qsizetype i = 0; i < parts.size(); ++i) {
        if (!parts[i].isEmpty()) out.insert(parts[i], attributes);
        if (i + 1 < parts.size()) out.insert(QStringLiteral("\n"));
      }
    }
    out.insert(QStringLiteral("\n"), blockAttributes(block));
  }
  out.ensureFinalNewline();
  return out;
}

QString NoteTextDocument::plainText(const QTextDocument& document) {
  QString out;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    QString text = block.text();
    text.replace(kObject, QStringLiteral("[图片]"));
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    out += text;
    out += QLatin1Char('\n');
  }
  return out;
}

int NoteTextDocument::wordCount(const QTextDocument& document) { return int(plainText(document).trimmed().size()); }

void NoteTextDocument::setHeading(QTextCursor& cursor, int level) {
  QTextCursor edit(cursor);
  edit.beginEditBlock();
  const QTextBlock first = cursor.document()->findBlock(cursor.selectionStart());
  const QTextBlock last = cursor.document()->findBlock(cursor.selectionEnd());
  for (QTextBlock block = first; block.isValid(); block = block.next()) {
    QTextCursor at(block);
    QTextBlockFormat format = block.blockFormat();
    format.setHeadingLevel(level);
    applyBlockSpacing(format, level, block.textList() != nullptr);
    at.setBlockFormat(format);
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      if (!fragment.isValid() || fragment.charFormat().isImageFormat()) continue;
      QTextCharFormat look = fragment.charFormat();
      applyHeadingLook(look, level);
      QTextCursor span(cursor.document());
      span.setPosition(fragment.position());
      span.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
      span.setCharFormat(look);
    }
    QTextCharFormat blockChar = block.charFormat();
    applyHeadingLook(blockChar, level);
    at.setBlockCharFormat(blockChar);
    if (block == last) break;
  }
  edit.endEditBlock();
  QTextCharFormat typing = cursor.charFormat();
  applyHeadingLook(typing, level);
  cursor.setCharFormat(typing);
}

void NoteTextDocument::setList(QTextCursor& cursor, const QString& kind) {
  cursor.beginEditBlock();
  QTextList* current = cursor.currentList();
  const QString currentKind = listKind(current);
  const QTextBlock first = cursor.document()->findBlock(cursor.selectionStart());
  const QTextBlock last = cursor.document()->findBlock(cursor.selectionEnd());
  if (kind.isEmpty() || kind == currentKind) {  // toggles the list off
    for (QTextBlock block = first; block.isValid(); block = block.next()) {
      if (QTextList* list = block.textList()) list->remove(block);
      QTextCursor at(block);
      QTextBlockFormat format = block.blockFormat();
      format.setIndent(0);
      format.setObjectIndex(-1);
      format.clearProperty(QTextFormat::ListStyle);
      at.setBlockFormat(format);
      if (block == last) break;
    }
  } else {
    const int indent = current ? current->format().indent() - 1 : 0;
    QTextListFormat format;
    format.setStyle(QTextListFormat::Style(listStyleFor(kind, indent)));
    format.setIndent(indent + 1);
    if (current) current->setFormat(format);
    else cursor.createList(format);
    hideBuiltInMarker(cursor);
  }
  cursor.endEditBlock();
}

void NoteTextDocument::setIndent(QTextCursor& cursor, int delta) {
  cursor.beginEditBlock();
  if (QTextList* list = cursor.currentList()) {
    const int indent = std::clamp(list->format().indent() - 1 + delta, 0, 8);
    QTextListFormat format = list->format();
    format.setIndent(indent + 1);
    format.setStyle(QTextListFormat::Style(listStyleFor(listKind(list), indent)));
    list->remove(cursor.block());
    cursor.createList(format);
    hideBuiltInMarker(cursor);
  } else {
    QTextBlockFormat format = cursor.blockFormat();
    format.setIndent(std::clamp(format.indent() + delta, 0, 8));
    cursor.setBlockFormat(format);
  }
  cursor.endEditBlock();
}

std::optional<bool> NoteTextDocument::checkState(const QTextBlock& block) {
  const QString list = json::getString(blockAttributes(block), "list");
  if (list == QLatin1String("checked")) return true;
  if (list == QLatin1String("unchecked")) return false;
  return std::nullopt;
}

void NoteTextDocument::setCheckState(QTextCursor& cursor, bool checked) {
  if (!checkState(cursor.block())) return;
  QTextBlockFormat format = cursor.blockFormat();
  Json original = parseOriginal(format);
  original["list"] = checked ? "checked" : "unchecked";
  format.setProperty(originalAttributes, json::dump(original));
  cursor.setBlockFormat(format);
}

void NoteTextDocument::insertImage(QTextCursor& cursor, const QString& source, const Json& attributes) {
  QTextImageFormat format;
  format.setName(source);
  format.setProperty(imageSource, source);
  if (attributes.is_object() && !attributes.empty()) format.setProperty(originalAttributes, json::dump(attributes));
  cursor.insertImage(format);
}

QString NoteTextDocument::imageAlt(const QTextFormat& format) {
  return json::getString(parseOriginal(format), "image-alt");
}

void NoteTextDocument::setLink(QTextCursor& cursor, const QString& address) {
  if (!cursor.hasSelection()) return;
  const int start = cursor.selectionStart(), end = cursor.selectionEnd();
  cursor.beginEditBlock();
  for (QTextBlock block = cursor.document()->findBlock(start); block.isValid() && block.position() <= end;
       block = block.next()) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      const int from = std::max(start, fragment.position());
      const int to = std::min(end, fragment.position() + fragment.length());
      if (from >= to || fragment.charFormat().isImageFormat()) continue;
      QTextCharFormat format = fragment.charFormat();
      QStringList styled = styledKeysOf(format);
      if (address.isEmpty()) {
        format.setAnchor(false);
        format.clearProperty(QTextFormat::AnchorHref);
        if (styled.removeAll(QStringLiteral("underline"))) format.clearProperty(QTextFormat::TextUnderlineStyle);
        if (styled.removeAll(QStringLiteral("color"))) format.clearProperty(QTextFormat::ForegroundBrush);
        format.setProperty(styledKeys, styled);
      } else {
        format.setAnchor(true);
        format.setAnchorHref(address);
        Json present = Json::object();
        if (format.fontUnderline() && !styled.contains(QStringLiteral("underline"))) present["underline"] = true;
        if (format.hasProperty(QTextFormat::ForegroundBrush) && !styled.contains(QStringLiteral("color")))
          present["color"] = "x";
        applyLinkLook(format, present);
      }
      QTextCursor span(cursor.document());
      span.setPosition(from);
      span.setPosition(to, QTextCursor::KeepAnchor);
      span.setCharFormat(format);
    }
  }
  cursor.endEditBlock();
}

namespace {

// One inline attribute on a format: the user's own from now on, not a style's.
void putInlineAttribute(QTextCharFormat& format, const QString& key, const Json& value) {
  QStringList styled = styledKeysOf(format);
  styled.removeAll(key);
  if (styled.isEmpty()) format.clearProperty(NoteTextDocument::styledKeys);
  else format.setProperty(NoteTextDocument::styledKeys, styled);
  // The stored spelling no longer applies to a changed value.
  Json original = parseOriginal(format);
  if (original.erase(key.toStdString())) {
    if (original.empty()) format.clearProperty(NoteTextDocument::originalAttributes);
    else format.setProperty(NoteTextDocument::originalAttributes, json::dump(original));
  }
  const QTextCharFormat shown = NoteTextDocument::charFormat(value.is_null() ? Json::object() : Json{{key.toStdString(), value}});
  const auto copy = [&](int property) {
    if (shown.hasProperty(property)) format.setProperty(property, shown.property(property));
    else format.clearProperty(property);
  };
  if (key == QLatin1String("size")) copy(QTextFormat::FontPixelSize);
  else if (key == QLatin1String("color")) copy(QTextFormat::ForegroundBrush);
  else if (key == QLatin1String("background")) copy(QTextFormat::BackgroundBrush);
}

}  // namespace

void NoteTextDocument::setInlineAttribute(QTextCursor& cursor, const QString& key, const Json& value) {
  if (!cursor.hasSelection()) {
    QTextCharFormat typing = cursor.charFormat();
    putInlineAttribute(typing, key, value);
    cursor.setCharFormat(typing);
    return;
  }
  const int start = cursor.selectionStart(), end = cursor.selectionEnd();
  QTextCursor edit(cursor.document());
  edit.beginEditBlock();
  for (QTextBlock block = cursor.document()->findBlock(start); block.isValid() && block.position() <= end;
       block = block.next()) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      const int from = std::max(start, fragment.position());
      const int to = std::min(end, fragment.position() + fragment.length());
      if (from >= to || fragment.charFormat().isImageFormat()) continue;
      QTextCharFormat format = fragment.charFormat();
      putInlineAttribute(format, key, value);
      QTextCursor span(cursor.document());
      span.setPosition(from);
      span.setPosition(to, QTextCursor::KeepAnchor);
      span.setCharFormat(format);
    }
  }
  edit.endEditBlock();
}
