#include "sharing/ui/calendar_share_preview_list.h"

#include "utils/color_ops.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

namespace {

constexpr double kSharePreviewGap = 8;
constexpr double kSharePreviewStrip = 4;
constexpr double kSharePreviewCheckbox = 18;

// The lines `text` takes at `width`, at most `maxLines`.
int sharePreviewLines(const QFont& font, const QString& text, double width, int maxLines) {
  if (text.isEmpty()) return 0;
  QTextLayout layout(text, font);
  layout.beginLayout();
  int lines = 0;
  while (lines < maxLines) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    ++lines;
  }
  layout.endLayout();
  return lines;
}

}  // namespace

CalendarSharePreviewList::CalendarSharePreviewList(Engine& engine, Mode mode, QWidget* parent)
    : OvWidget(engine, parent), _mode(mode) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  if (_mode == Mode::selectable) setCursor(Qt::PointingHandCursor);
}

void CalendarSharePreviewList::setItems(const QList<ItemPtr>& items, const CalendarSharePermissions& permissions) {
  _items = items;
  _keys.clear();
  for (const ItemPtr& item : _items) _keys << calendarShareDialogKey(*item);
  _permissions = permissions;
  _previews.clear();
  setPermissions(permissions);
}

void CalendarSharePreviewList::setPermissions(const CalendarSharePermissions& permissions) {
  _permissions = permissions;
  _previews.clear();
  _previews.reserve(_items.size());
  for (const ItemPtr& item : _items) _previews << CalendarSharePreview::of(engine(), *item, _permissions);
  _heightWidth = -1;
  relayout();
  updateGeometry();
  update();
}

void CalendarSharePreviewList::setSelectedKeys(const QSet<QString>& keys) {
  _selected = keys;
  update();
}

void CalendarSharePreviewList::setInteractive(bool interactive) {
  _interactive = interactive;
  update();
}

double CalendarSharePreviewList::textLeft() const {
  return kSharePreviewStrip + 12 + (_mode == Mode::selectable ? kSharePreviewCheckbox + 10 : 0);
}

double CalendarSharePreviewList::cardHeight(int index, double width) const {
  const CalendarSharePreview& p = _previews[index];
  const double pad = compact() ? 8 : 12;
  double h = pad * 2 + (compact() ? 18 : 20);
  if (!p.meta.isEmpty()) h += 4 + 17;
  if (!p.notes.isEmpty()) {
    const double textWidth = std::max(40.0, width - textLeft() - 12);
    h += 4 + 17 * sharePreviewLines(uiFont(12), p.notes, textWidth, compact() ? 2 : 4);
  }
  return h;
}

int CalendarSharePreviewList::heightForWidth(int width) const {
  if (width == _heightWidth) return _height;
  double y = 0;
  for (int i = 0; i < _previews.size(); ++i) y += cardHeight(i, width) + (i ? kSharePreviewGap : 0);
  _heightWidth = width;
  _height = int(std::ceil(y));
  return _height;
}

QSize CalendarSharePreviewList::sizeHint() const { return {420, heightForWidth(width() > 0 ? width() : 420)}; }

void CalendarSharePreviewList::relayout() {
  _rects.clear();
  double y = 0;
  for (int i = 0; i < _previews.size(); ++i) {
    const double h = cardHeight(i, width());
    _rects << QRectF(0, y, width(), h);
    y += h + kSharePreviewGap;
  }
}

void CalendarSharePreviewList::resizeEvent(QResizeEvent*) { relayout(); }

QRectF CalendarSharePreviewList::cardRect(int index) const { return _rects.value(index); }

QRectF CalendarSharePreviewList::checkboxRect(int index) const {
  const QRectF card = cardRect(index);
  if (_mode != Mode::selectable || card.isEmpty()) return {};
  return QRectF(card.left() + kSharePreviewStrip + 12, card.top() + 12 + 1, kSharePreviewCheckbox, kSharePreviewCheckbox);
}

void CalendarSharePreviewList::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ColorScheme& s = scheme();
  const bool dark = s.isDark();
  const QRectF visible = event->rect();
  const double pad = compact() ? 8 : 12;
  for (int i = 0; i < _rects.size(); ++i) {
    const QRectF card = _rects[i];
    if (!card.intersects(visible)) continue;  // only what is in view
    const CalendarSharePreview& item = _previews[i];
    QColor accent = item.accent ? QColor::fromRgba(*item.accent) : s.primary;
    accent.setAlpha(255);
    if (dark) accent = colorops::mix(accent, s.onSurface, 0.18);
    QPainterPath shape;
    shape.addRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    p.fillPath(shape, dark ? s.surfaceContainerLow : s.surface);
    p.setPen(QPen(s.outlineVariant, 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);
    p.save();
    p.setClipPath(shape);
    p.fillRect(QRectF(card.left(), card.top(), kSharePreviewStrip, card.height()), accent);
    p.restore();
    if (_mode == Mode::selectable) {
      const QRectF box = checkboxRect(i);
      const bool on = _selected.contains(_keys[i]);
      QColor boxColor = on ? s.primary : s.outline;
      if (!_interactive) boxColor.setAlphaF(0.45);
      p.setPen(QPen(boxColor, 1.6));
      p.setBrush(on ? QBrush(boxColor) : Qt::NoBrush);
      p.drawRoundedRect(box.adjusted(1, 1, -1, -1), 4, 4);
      if (on) {
        p.setPen(QPen(s.onPrimary, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const QPointF a(box.left() + 4.5, box.center().y()), b(box.left() + 7.8, box.bottom() - 5),
            c(box.right() - 4, box.top() + 5);
        p.drawPolyline(QList<QPointF>{a, b, c});
      }
    }
    const double left = card.left() + textLeft();
    const double right = card.right() - 12;
    double y = card.top() + pad;
    // The title, and the tag at its right.
    const QFont titleFont = uiFont(compact() ? 14 : 15, 700);
    const QFont tagFont = uiFont(11, 700);
    double tagWidth = 0;
    if (!item.tag.isEmpty()) tagWidth = QFontMetricsF(tagFont).horizontalAdvance(item.tag) + 12;
    const double titleLine = compact() ? 18 : 20;
    const double titleWidth = std::max(20.0, right - left - (tagWidth > 0 ? tagWidth + 8 : 0));
    p.setFont(titleFont);
    p.setPen(s.onSurface);
    const QString title = QFontMetricsF(titleFont).elidedText(item.title, Qt::ElideRight, titleWidth);
    p.drawText(QRectF(left, y, titleWidth, titleLine), Qt::AlignLeft | Qt::AlignVCenter, title);
    if (tagWidth > 0) {
      const double titleUsed = QFontMetricsF(titleFont).horizontalAdvance(title);
      const QRectF tag(left + titleUsed + 8, y + (titleLine - 18) / 2, tagWidth, 18);
      QColor tint = accent;
      tint.setAlphaF(dark ? 0.2 : 0.1);
      p.setPen(Qt::NoPen);
      p.setBrush(tint);
      p.drawRoundedRect(tag, 9, 9);
      p.setFont(tagFont);
      p.setPen(accent);
      p.drawText(tag, Qt::AlignCenter, item.tag);
    }
    y += titleLine;
    p.setFont(uiFont(12));
    if (!item.meta.isEmpty()) {
      y += 4;
      p.setPen(s.onSurfaceVariant);
      p.drawText(QRectF(left, y, right - left, 17), Qt::AlignLeft | Qt::AlignVCenter,
                 QFontMetricsF(uiFont(12)).elidedText(item.meta, Qt::ElideRight, right - left));
      y += 17;
    }
    if (!item.notes.isEmpty()) {
      y += 4;
      p.setPen(s.onSurfaceVariant);
      p.drawText(QRectF(left, y, right - left, card.bottom() - pad - y), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                 item.notes);
    }
  }
}

void CalendarSharePreviewList::mouseReleaseEvent(QMouseEvent* e) {
  if (_mode != Mode::selectable || !_interactive || e->button() != Qt::LeftButton) return;
  for (int i = 0; i < _rects.size(); ++i)
    if (_rects[i].contains(e->position())) {
      if (onToggle) onToggle(_items[i], !_selected.contains(_keys[i]));
      return;
    }
}
