#include "note/note_card.h"

#include "note/utils/note_html_helpers.h"
#include "note/utils/quill_html_converter.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

namespace NoteCard {

namespace {

QColor argb(quint32 value) { return QColor::fromRgba(value); }

Theme theme(const char* id, const char* name, quint32 from, quint32 to, quint32 accent, quint32 title, quint32 body,
            quint32 rule, quint32 meta, quint32 tag, quint32 dots, quint32 shadow) {
  return {QString::fromLatin1(id), QString::fromUtf8(name), argb(from), argb(to), argb(from), argb(accent), argb(title),
          argb(body), argb(rule), argb(meta), argb(tag), argb(dots), argb(shadow)};
}

QColor at(QColor color, double alpha) {
  color.setAlphaF(float(color.alphaF() * alpha));
  return color;
}

QFont fontOf(double pixelSize, int weight, double letterSpacing = 0, bool italic = false) {
  QFont font;
  font.setPixelSize(int(std::lround(pixelSize)));
  font.setWeight(QFont::Weight(weight));
  font.setItalic(italic);
  if (letterSpacing != 0) font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
  return font;
}

constexpr double kPadRight = 22, kPadLeft = 22, kPadLeftWithBar = 27;
constexpr double kBodySize = 13.5, kLineHeight = 1.62;
constexpr int kShortBlocks = 4, kShortLines = 3;

struct BlockStyle {
  double size;
  int weight;
  bool heading;
  double above, below;
};

BlockStyle styleOf(BlockType type) {
  switch (type) {
    case BlockType::heading1: return {17, 700, true, 10, 6};
    case BlockType::heading2: return {15, 700, true, 9, 5};
    case BlockType::heading3: return {14, 600, true, 8, 4};
    case BlockType::bullet:
    case BlockType::ordered: return {kBodySize, 400, false, 0, 4};
    case BlockType::paragraph: return {kBodySize, 400, false, 0, 8};
    case BlockType::image: return {kBodySize, 400, false, 0, 8};
  }
  return {kBodySize, 400, false, 0, 8};
}

// A text laid out at `width`: at most `maxLines` lines (0: all), each `pitch`
// high; `cut` when more text did not fit.
struct TextBox {
  std::unique_ptr<QTextLayout> layout;
  int lines = 0;
  double height = 0;
  double pitch = 0;
  bool cut = false;
};

TextBox layoutText(const QList<Span>& spans, const QFont& font, double pitch, double width, int maxLines) {
  QString text;
  QList<QTextLayout::FormatRange> ranges;
  for (const Span& span : spans) {
    QTextCharFormat format;
    if (span.bold) format.setFontWeight(700);
    if (span.italic) format.setFontItalic(true);
    if (span.underline) format.setFontUnderline(true);
    if (span.strike) format.setFontStrikeOut(true);
    ranges.append({int(text.size()), int(span.text.size()), format});
    text += span.text;
  }
  TextBox box;
  box.layout = std::make_unique<QTextLayout>(text, font);
  box.layout->setFormats(ranges);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  box.layout->setTextOption(option);
  box.pitch = pitch;
  box.layout->beginLayout();
  for (;;) {
    QTextLine line = box.layout->createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    if (maxLines > 0 && box.lines == maxLines) {
      box.cut = true;
      break;
    }
    line.setPosition(QPointF(0, box.lines * box.pitch + (box.pitch - line.height()) / 2));
    ++box.lines;
  }
  box.layout->endLayout();
  box.height = std::max(1, box.lines) * box.pitch;
  return box;
}

TextBox layoutBlock(const Block& block, const BlockStyle& style, double width, int maxLines) {
  return layoutText(block.spans, fontOf(style.size, style.weight, 0.1),
                    style.size * (style.heading ? 1.3 : kLineHeight), width, maxLines);
}

void drawText(QPainter& p, const TextBox& box, const QPointF& at, const QColor& color, double width) {
  p.setPen(color);
  const QTextLayout& layout = *box.layout;
  for (int i = 0; i < box.lines; ++i) {
    const QTextLine line = layout.lineAt(i);
    if (i == box.lines - 1 && box.cut) {
      // The last shown line of a cut text ends in an ellipsis.
      p.setFont(layout.font());
      p.drawText(QRectF(at.x(), at.y() + i * box.pitch, width, box.pitch), Qt::AlignVCenter | Qt::AlignLeft,
                 QFontMetricsF(layout.font()).elidedText(layout.text().mid(line.textStart()), Qt::ElideRight, width));
      continue;
    }
    line.draw(&p, at);
  }
}

double imageHeight(const QString& source, double width, const Images& images) {
  const QImage image = images.value(source);
  if (image.isNull() || image.width() == 0) return 100;
  const double scale = std::min(1.0, width / image.width());
  return std::min(600.0, image.height() * scale);
}

void drawImage(QPainter& p, const QString& source, const QRectF& box, const Images& images, const Theme& theme) {
  const QImage image = images.value(source);
  if (!image.isNull()) {
    QSizeF size = image.size();
    size.scale(box.size(), Qt::KeepAspectRatio);
    if (size.width() > image.width()) size = image.size();
    p.drawImage(QRectF(box.left(), box.top(), size.width(), size.height()), image);
    return;
  }
  p.save();
  p.setPen(QPen(at(theme.accent, 0.3), 1));
  p.setBrush(at(theme.accent, 0.06));
  p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
  p.setPen(at(theme.body, 0.6));
  p.setFont(fontOf(11, 400));
  p.drawText(box.adjusted(10, 0, -10, 0), Qt::AlignCenter | Qt::TextWrapAnywhere,
             QStringLiteral("图片暂时无法加载\n") + source);
  p.restore();
}

// Lays out (and with a painter, draws) the body; its height.
double body(QPainter* p, const QList<Block>& all, const Theme& theme, bool ruled, bool full, double left, double top,
            double width, const Images& images) {
  const qsizetype count = full ? all.size() : std::min<qsizetype>(all.size(), kShortBlocks);
  const bool more = !full && all.size() > kShortBlocks;
  double y = top;
  for (qsizetype i = 0; i < count; ++i) {
    const Block& block = all[i];
    const BlockStyle style = styleOf(block.type);
    const bool lastShown = more && i == count - 1;
    y += style.above;
    if (block.type == BlockType::image) {
      const double h = imageHeight(block.imageSource, width, images);
      if (p) drawImage(*p, block.imageSource, QRectF(left, y, width, h), images, theme);
      y += h + style.below;
      continue;
    }
    const double indent = block.type == BlockType::bullet || block.type == BlockType::ordered ? 4 : 0;
    const double marker = block.type == BlockType::bullet ? 14 : block.type == BlockType::ordered ? 23 : 0;
    const double textLeft = left + indent + marker;
    const double textWidth = width - indent - marker;
    const TextBox box = layoutBlock(block, style, textWidth, full || style.heading ? 0 : kShortLines);
    if (p) {
      if (ruled && !style.heading) {
        p->save();
        p->setPen(QPen(theme.rule, 0.7, Qt::SolidLine, Qt::RoundCap));
        for (int k = 1; k * bodyLinePitch <= box.height + 0.5; ++k)
          p->drawLine(QPointF(left, y + k * bodyLinePitch - 1), QPointF(left + width, y + k * bodyLinePitch - 1));
        p->restore();
      }
      if (block.type == BlockType::bullet) {
        p->setPen(Qt::NoPen);
        p->setBrush(theme.accent);
        p->drawEllipse(QPointF(left + indent + 7, y + bodyLinePitch / 2), 2, 2);
      } else if (block.type == BlockType::ordered) {
        p->setPen(theme.accent);
        p->setFont(fontOf(kBodySize, 600));
        p->drawText(QRectF(left + indent, y, 20, bodyLinePitch), Qt::AlignVCenter | Qt::AlignRight,
                    QString::number(block.number) + QLatin1Char('.'));
      }
      drawText(*p, box, QPointF(textLeft, y), style.heading ? theme.title : theme.body, textWidth);
      if (lastShown) {
        // More blocks follow: the last shown one ends in a faint "…".
        const QTextLine line = box.layout->lineAt(box.lines - 1);
        p->setPen(at(style.heading ? theme.title : theme.body, 0.5));
        p->setFont(fontOf(style.size, style.weight));
        p->drawText(QPointF(textLeft + std::min(line.naturalTextWidth(), textWidth - 12) + 2,
                            y + (box.lines - 1) * box.pitch + box.pitch / 2 + style.size * 0.35),
                    QStringLiteral("…"));
      }
    }
    y += box.height + style.below;
  }
  return y - top;
}

struct Geometry {
  double left, width;
  double titleTop, titleHeight;
  double barTop;
  double bodyTop, bodyHeight;
  double lineTop, footerTop, height;
};

TextBox titleBox(const NoteItem& note, double width) {
  const QString title = note.title.trimmed().isEmpty() ? QStringLiteral("无标题") : note.title;
  return layoutText({Span{title}}, fontOf(20, 700, 0.4), 26, width, 3);
}

bool drawFull(const Options& options) { return !options.longContent || options.fullText; }

Geometry geometryOf(const NoteItem& note, const QList<Block>& blocks, const Options& options, const Images& images) {
  Geometry g{};
  g.left = options.colorBar ? kPadLeftWithBar : kPadLeft;
  g.width = cardWidth - g.left - kPadRight;
  g.titleTop = 34;
  g.titleHeight = titleBox(note, g.width).height;
  g.barTop = g.titleTop + g.titleHeight + 8;
  g.bodyTop = g.barTop + 2.5 + 14;
  const Theme& t = themes().value(options.themeIndex, themes().first());
  g.bodyHeight = blocks.isEmpty() ? kBodySize * kLineHeight
                                  : body(nullptr, blocks, t, options.ruledLines, drawFull(options), g.left, 0, g.width, images);
  g.lineTop = g.bodyTop + g.bodyHeight + 16;
  g.footerTop = g.lineTop + 0.6;
  g.height = g.footerTop + 38 + 8;
  return g;
}

}  // namespace

const QList<Theme>& themes() {
  static const QList<Theme> list = {
      theme("coral", "珊瑚", 0xFFFFF4F2, 0xFFFFE9E5, 0xFFFF6E5E, 0xFF3D1F1A, 0xFF5F3530, 0xFFFFCEC8, 0xFFBB7B74,
            0xFFFF6E5E, 0xFFFFB4AD, 0x28FF6E5E),
      theme("lilac", "丁香", 0xFFF7F0FF, 0xFFEEE2FF, 0xFF9B7FD4, 0xFF2D1F4A, 0xFF4A3570, 0xFFDDD0F5, 0xFF9B7FD4,
            0xFF9B7FD4, 0xFFCDB8F0, 0x289B7FD4),
      theme("matcha", "抹茶", 0xFFF2F8F0, 0xFFE2F1DC, 0xFF5E9E6E, 0xFF1A2E20, 0xFF2E5036, 0xFFC8E4CC, 0xFF6BA878,
            0xFF5E9E6E, 0xFFA8D8B0, 0x285E9E6E),
      theme("sky", "晴空", 0xFFF0F8FF, 0xFFDEEFFF, 0xFF4BA3D9, 0xFF0C2A3E, 0xFF1D4461, 0xFFC0DEFA, 0xFF5BA8D6,
            0xFF4BA3D9, 0xFFA8D8F0, 0x284BA3D9),
  };
  return list;
}

QString Block::plainText() const {
  QString out;
  for (const Span& span : spans) out += span.text;
  return out;
}

QList<Block> parseHtmlBlocks(const QString& html) {
  QList<Block> out;
  struct Segment {
    QList<Span> spans;
    std::optional<QString> image;
  };
  QList<Segment> pending;
  QList<Span> current;
  int counter = 0;
  const auto flush = [&] {
    if (!current.isEmpty()) pending.append({std::exchange(current, {}), std::nullopt});
  };
  const auto finishLine = [&](const Json& attributes) {
    flush();
    const QString list = json::getString(attributes, "list");
    counter = list == QLatin1String("ordered") ? counter + 1 : 0;
    BlockType type = BlockType::paragraph;
    const auto header = json::optInt(attributes, "header");
    if (list == QLatin1String("ordered")) type = BlockType::ordered;
    else if (list == QLatin1String("bullet")) type = BlockType::bullet;
    else if (header == 1) type = BlockType::heading1;
    else if (header == 2) type = BlockType::heading2;
    else if (header == 3) type = BlockType::heading3;
    for (const Segment& segment : std::exchange(pending, {})) {
      if (segment.image) out.append({BlockType::image, {}, counter, *segment.image});
      else out.append({type, segment.spans, counter, {}});
    }
  };
  const auto flag = [](const Json& attributes, const char* key) {
    const auto it = attributes.find(key);
    return it != attributes.end() && it->is_boolean() && it->get<bool>();
  };
  const NoteDocument delta = QuillHtmlConverter::htmlToDelta(html);
  for (const NoteDeltaOp& op : delta.ops()) {
    if (op.isEmbed()) {
      if (!op.embed.is_object() || !op.embed.contains("image")) continue;
      const auto source = NoteImages::networkSource(json::getString(op.embed, "image"));
      if (!source) continue;
      flush();
      pending.append({{}, *source});
      continue;
    }
    const QStringList pieces = op.text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < pieces.size(); ++i) {
      if (!pieces[i].isEmpty())
        current.append({pieces[i], flag(op.attributes, "bold"), flag(op.attributes, "italic"),
                        flag(op.attributes, "underline"), flag(op.attributes, "strike")});
      if (i + 1 < pieces.size()) finishLine(op.attributes);
    }
  }
  if (!current.isEmpty() || !pending.isEmpty()) finishLine(Json::object());
  return out;
}

QList<Block> blocksFor(const NoteItem& note) {
  QList<Block> blocks = parseHtmlBlocks(note.content);
  if (!blocks.isEmpty() && blocks.first().type != BlockType::image &&
      blocks.first().plainText().trimmed().toLower() == note.title.trimmed().toLower())
    blocks.removeFirst();
  return blocks;
}

bool hasImage(const QList<Block>& blocks) {
  return std::any_of(blocks.begin(), blocks.end(), [](const Block& b) { return b.type == BlockType::image; });
}

QString formatCardDate(const NoteItem& note, const DateTime& now) {
  if (note.year > 0 && note.month > 0 && note.day > 0)
    return QStringLiteral("%1年%2月%3日").arg(note.year).arg(note.month).arg(note.day);
  const DateTime updated = note.updatedAt.toLocal();
  if (updated.year() == now.toLocal().year()) return QStringLiteral("%1月%2日").arg(updated.month()).arg(updated.day());
  return QStringLiteral("%1年%2月%3日").arg(updated.year()).arg(updated.month()).arg(updated.day());
}

QString suggestedFileName(const QString& title, const DateTime& today) {
  QString base = title.trimmed();
  for (const QChar c : QStringLiteral("\\/:*?\"<>|")) base.replace(c, QLatin1Char('_'));
  if (base.isEmpty()) base = QStringLiteral("tavuri_note");
  const DateTime local = today.toLocal();
  return base + QStringLiteral("_%1%2%3.png")
                    .arg(local.year(), 4, 10, QLatin1Char('0'))
                    .arg(local.month(), 2, 10, QLatin1Char('0'))
                    .arg(local.day(), 2, 10, QLatin1Char('0'));
}

double fullBodyHeight(const QList<Block>& blocks, bool colorBar, const Images& images) {
  const double width = cardWidth - (colorBar ? kPadLeftWithBar : kPadLeft) - kPadRight;
  return body(nullptr, blocks, themes().first(), false, true, 0, 0, width, images);
}

double cardHeight(const NoteItem& note, const QList<Block>& blocks, const Options& options, const Images& images) {
  return geometryOf(note, blocks, options, images).height;
}

void paint(QPainter& p, const NoteItem& note, const QList<Block>& blocks, const Options& options, const DateTime& now,
           const Images& images) {
  const Theme& t = themes().value(options.themeIndex, themes().first());
  const Geometry g = geometryOf(note, blocks, options, images);
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  const QRectF card(0, 0, cardWidth, g.height);
  QPainterPath clip;
  clip.addRoundedRect(card, 20, 20);
  p.setClipPath(clip);
  QLinearGradient fill(card.topLeft(), card.bottomRight());
  fill.setColorAt(0, t.gradientFrom);
  fill.setColorAt(1, t.gradientTo);
  p.fillRect(card, fill);
  if (options.colorBar) {
    QLinearGradient bar(QPointF(0, 0), QPointF(0, g.height));
    bar.setColorAt(0, t.accent);
    bar.setColorAt(1, at(t.accent, 0.5));
    p.fillRect(QRectF(0, 0, 5, g.height), bar);
  }
  // The three corner dots.
  p.setPen(Qt::NoPen);
  double x = cardWidth - kPadRight;
  const double sizes[] = {3, 4, 5};
  const double alphas[] = {0.3, 0.55, 1.0};
  for (int i = 0; i < 3; ++i) {
    p.setBrush(at(t.dots, alphas[i]));
    x -= sizes[i];
    p.drawEllipse(QRectF(x, 18 + (5 - sizes[i]) / 2, sizes[i], sizes[i]));
    x -= 4;
  }
  // Title, its bar, the body.
  const TextBox title = titleBox(note, g.width);
  drawText(p, title, QPointF(g.left, g.titleTop), t.title, g.width);
  p.fillRect(QRectF(g.left, g.barTop, 36, 2.5), t.accent);
  if (blocks.isEmpty()) {
    p.setPen(at(t.body, 0.4));
    p.setFont(fontOf(kBodySize, 400, 0, true));
    p.drawText(QRectF(g.left, g.bodyTop, g.width, kBodySize * kLineHeight), Qt::AlignVCenter | Qt::AlignLeft,
               QStringLiteral("（暂无内容）"));
  } else {
    body(&p, blocks, t, options.ruledLines, drawFull(options), g.left, g.bodyTop, g.width, images);
  }
  p.fillRect(QRectF(g.left, g.lineTop, g.width, 0.6), at(t.accent, 0.2));
  // Footer: tag, date, product name.
  const QRectF footer(g.left, g.footerTop, g.width, 38);
  double fx = footer.left();
  if (options.showTag && !note.tag.trimmed().isEmpty()) {
    const QFont tagFont = fontOf(9.5, 600);
    const double w = std::min(QFontMetricsF(tagFont).horizontalAdvance(note.tag) + 16, g.width / 2);
    const QRectF pill(fx, footer.center().y() - 10, w, 20);
    p.setPen(Qt::NoPen);
    p.setBrush(at(t.tag, 0.9));
    p.drawRoundedRect(pill, 10, 10);
    p.setPen(Qt::white);
    p.setFont(tagFont);
    p.drawText(pill.adjusted(8, 0, -8, 0), Qt::AlignCenter,
               QFontMetricsF(tagFont).elidedText(note.tag, Qt::ElideRight, pill.width() - 16));
    fx = pill.right() + 8;
  }
  if (options.showDate) {
    p.setPen(t.meta);
    p.setFont(fontOf(10.5, 400));
    p.drawText(QRectF(fx, footer.top(), footer.right() - fx - 70, footer.height()), Qt::AlignVCenter | Qt::AlignLeft,
               formatCardDate(note, now));
  }
  p.setPen(at(t.accent, 0.65));
  p.setFont(fontOf(10.5, 600, 0.5));
  p.drawText(footer, Qt::AlignVCenter | Qt::AlignRight, QStringLiteral("Oruvelia"));
  p.restore();
}

QImage render(const NoteItem& note, const QList<Block>& blocks, const Options& options, const DateTime& now,
              const Images& images, double ratio) {
  const double height = cardHeight(note, blocks, options, images);
  QImage image(QSize(int(std::ceil(cardWidth * ratio)), int(std::ceil(height * ratio))), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.scale(ratio, ratio);
  paint(p, note, blocks, options, now, images);
  p.end();
  return image;
}

}  // namespace NoteCard
