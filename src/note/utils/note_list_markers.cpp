#include "note/utils/note_list_markers.h"

#include "note/utils/note_text_document.h"

#include <QFontMetricsF>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextList>

#include <cmath>
#include <vector>

namespace {

QString romanLower(int n) {
  static constexpr std::pair<int, const char*> digits[] = {{1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"},
                                                           {100, "c"},  {90, "xc"},  {50, "l"},  {40, "xl"},
                                                           {10, "x"},   {9, "ix"},   {5, "v"},   {4, "iv"},
                                                           {1, "i"}};
  QString out;
  for (const auto& [value, text] : digits)
    for (; n >= value; n -= value) out += QLatin1String(text);
  return out;
}

// a … z, then aa, ab …: letters as digits of a numbering without a zero.
QString lettersLower(int n) {
  QString out;
  for (; n > 0; n = (n - 1) / 26) out.prepend(QChar(u'a' + (n - 1) % 26));
  return out;
}

}  // namespace

QString NoteListMarkers::ordinal(int n, int level) {
  if (n < 1) return QString::number(n);
  switch (std::max(0, level) % 3) {
    case 1: return lettersLower(n);
    case 2: return n < 4000 ? romanLower(n) : QString::number(n);
    default: return QString::number(n);
  }
}

QStringList NoteListMarkers::texts(const QTextDocument& document, int lastBlock) {
  QStringList out;
  std::vector<int> counts;  // ordered lines seen per level in the current run
  for (QTextBlock block = document.begin(); block.isValid() && block.blockNumber() <= lastBlock; block = block.next()) {
    const QTextList* list = block.textList();
    const QString kind = NoteTextDocument::listKind(list);
    if (kind != QLatin1String("ordered")) {
      counts.clear();
      out << (kind.isEmpty() ? QString() : QStringLiteral("•"));
      continue;
    }
    const int level = std::max(0, list->format().indent() - 1);
    counts.resize(size_t(level) + 1, 0);  // a shallower line drops the counts below it
    out << ordinal(++counts[size_t(level)], level) + u'.';
  }
  return out;
}

std::optional<NoteListMarkers::Marker> NoteListMarkers::layout(const QTextBlock& block, const QString& text,
                                                               const QFont& base,
                                                               const std::optional<QTextCharFormat>& typing) {
  const QTextLayout* layout = block.layout();
  if (text.isEmpty() || !layout || layout->lineCount() == 0) return std::nullopt;
  // The style of the line's first text; an empty line shows what its text will get.
  QTextCharFormat start = block.charFormat();
  if (block.length() <= 1) {
    if (typing) start = *typing;
  } else if (const auto it = block.begin(); !it.atEnd() && it.fragment().isValid()) {
    start = it.fragment().charFormat();
  }
  QFont font = base;
  if (const int px = start.intProperty(QTextFormat::FontPixelSize); px > 0) font.setPixelSize(px);
  if (const QStringList families = start.fontFamilies().toStringList(); !families.isEmpty()) font.setFamilies(families);
  font.setBold(false);
  font.setItalic(false);
  font.setUnderline(false);
  font.setStrikeOut(false);

  const QTextLine first = layout->lineAt(0);
  const QPointF at = layout->position();
  const double baseline = at.y() + first.y() + first.ascent();
  const double end = at.x() + first.naturalTextRect().left() - endPadding;
  const QFontMetricsF metrics(font);
  // A check-list line keeps the editor's own marker: a check box standing on the baseline.
  if (const auto checked = NoteTextDocument::checkState(block)) {
    const double side = std::round(std::max(10.0, metrics.ascent() * 0.8));
    const QRectF box(end - side, baseline - side + 1, side, side);
    return Marker{QString(), font, box.bottomLeft(), checked, box};
  }
  return Marker{text, font, QPointF(end - metrics.horizontalAdvance(text), baseline)};
}
