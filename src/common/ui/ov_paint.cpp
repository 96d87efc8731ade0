#include "common/ui/ov_paint.h"

#include "app/theme/theme_provider.h"
#include "common/ui/ov_widget.h"
#include "engine/engine.h"
#include "utils/color_ops.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QFocusEvent>
#include <QPointer>
#include <QWidget>

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <QPainterPath>
#include <QPolygon>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace ovpaint {

void roundedRect(QPainter& p, const QRectF& r, double radius, const QColor& fill, const QColor& border,
                 double borderWidth) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const bool hasBorder = border.isValid() && border.alpha() > 0 && borderWidth > 0;
  const QRectF inner = hasBorder ? r.adjusted(borderWidth / 2, borderWidth / 2, -borderWidth / 2, -borderWidth / 2) : r;
  const double rad = std::max(0.0, std::min(radius, std::min(inner.width(), inner.height()) / 2));
  p.setPen(hasBorder ? QPen(border, borderWidth) : QPen(Qt::NoPen));
  p.setBrush(fill.isValid() ? QBrush(fill) : QBrush(Qt::NoBrush));
  p.drawRoundedRect(inner, rad, rad);
  p.restore();
}

QPainterPath roundedCornersPath(const QRectF& r, double topLeft, double topRight, double bottomRight,
                                double bottomLeft) {
  const double limit = std::max(0.0, std::min(r.width(), r.height()) / 2);
  const auto clamp = [limit](double radius) { return std::clamp(radius, 0.0, limit); };
  const double tl = clamp(topLeft), tr = clamp(topRight), br = clamp(bottomRight), bl = clamp(bottomLeft);
  QPainterPath path;
  path.moveTo(r.left() + tl, r.top());
  path.lineTo(r.right() - tr, r.top());
  if (tr > 0) path.arcTo(QRectF(r.right() - 2 * tr, r.top(), 2 * tr, 2 * tr), 90, -90);
  path.lineTo(r.right(), r.bottom() - br);
  if (br > 0) path.arcTo(QRectF(r.right() - 2 * br, r.bottom() - 2 * br, 2 * br, 2 * br), 0, -90);
  path.lineTo(r.left() + bl, r.bottom());
  if (bl > 0) path.arcTo(QRectF(r.left(), r.bottom() - 2 * bl, 2 * bl, 2 * bl), 270, -90);
  path.lineTo(r.left(), r.top() + tl);
  if (tl > 0) path.arcTo(QRectF(r.left(), r.top(), 2 * tl, 2 * tl), 180, -90);
  path.closeSubpath();
  return path;
}

void shadow(QPainter& p, const QRectF& r, double radius, const QColor& color, double offsetY, double blur) {
  if (!color.isValid() || color.alpha() == 0) return;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  const int layers = 5;
  for (int i = layers; i >= 1; --i) {
    QColor c = color;
    c.setAlphaF(color.alphaF() / layers);
    p.setBrush(c);
    const double grow = blur * i / (2.0 * layers);
    p.drawRoundedRect(r.translated(0, offsetY).adjusted(-grow, -grow, grow, grow), radius + grow, radius + grow);
  }
  p.restore();
}

QRegion roundedRegion(const QRect& r, double radius) {
  QPainterPath path;
  path.addRoundedRect(QRectF(r), radius, radius);
  return QRegion(path.toFillPolygon().toPolygon(), Qt::WindingFill);
}

double textWidth(const QFont& font, const QString& text) {
  if (text.isEmpty()) return 0;
  return QFontMetricsF(font).horizontalAdvance(text);
}

QString elided(const QFont& font, const QString& text, double width) {
  return QFontMetricsF(font).elidedText(text, Qt::ElideRight, width);
}

QStringList wrappedLines(const QString& given, const QFont& font, qreal width, int maxLines, QTextOption::WrapMode wrap) {
  QStringList out;
  // A line break of the text breaks its line: the layout takes only the Unicode separator.
  QString text = given;
  text.replace(QLatin1Char('\n'), QChar::LineSeparator);
  QTextLayout layout(text, font);
  QTextOption option;
  option.setWrapMode(wrap);
  layout.setTextOption(option);
  layout.beginLayout();
  while (out.size() < maxLines) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    QString part = text.mid(line.textStart(), line.textLength());
    if (out.size() == maxLines - 1 && line.textStart() + line.textLength() < text.size()) {
      // The rest of its own paragraph, or the line itself when the text goes on
      // after a break: an ellipsis ends it either way.
      const QString rest = text.mid(line.textStart());
      const qsizetype brk = rest.indexOf(QChar::LineSeparator);
      const QString shown = brk < 0 ? rest.simplified() : rest.left(brk).simplified() + QChar(0x2026);
      part = QFontMetrics(font).elidedText(shown, Qt::ElideRight, int(width));
    }
    out << part.trimmed();
  }
  layout.endLayout();
  return out;
}

}  // namespace ovpaint

namespace ovpaint {

namespace {

constexpr const char* kKeyboardFocus = "ovKeyboardFocus";

class KeyboardFocusTracker final : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
      const Qt::FocusReason r = static_cast<QFocusEvent*>(event)->reason();
      const bool keyboard = event->type() == QEvent::FocusIn &&
                            (r == Qt::TabFocusReason || r == Qt::BacktabFocusReason || r == Qt::ShortcutFocusReason);
      watched->setProperty(kKeyboardFocus, keyboard);
      static_cast<QWidget*>(watched)->update();
      // A painted grid draws on its viewport.
      if (auto* area = qobject_cast<QAbstractScrollArea*>(watched)) area->viewport()->update();
    }
    return false;
  }
};

class RoundedCornerClip final : public QObject {
 public:
  RoundedCornerClip(QWidget* widget, double radius) : QObject(widget), _radius(radius) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Resize) {
      auto* w = static_cast<QWidget*>(watched);
      w->setMask(roundedRegion(w->rect(), _radius));
    }
    return false;
  }

 private:
  double _radius;
};

}  // namespace

void clipToRoundedCorners(QWidget* widget, double radius) {
  widget->installEventFilter(new RoundedCornerClip(widget, radius));
  if (!widget->size().isEmpty()) widget->setMask(roundedRegion(widget->rect(), radius));
}

void trackKeyboardFocus(QWidget* button) {
  button->setProperty(kKeyboardFocus, false);  // also tells that the button draws its own mark
  button->installEventFilter(new KeyboardFocusTracker(button));
}

namespace {

// The outline over a control; it takes neither the pointer nor the focus.
class FocusMarkOverlay final : public QWidget {
 public:
  FocusMarkOverlay() {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setObjectName(QStringLiteral("focus_mark"));
  }
  QColor color;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    roundedRect(p, QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 6, QColor(), color, 1.5);
  }
};

bool drawsOwnFocusMark(const QWidget* w) {
  return w->property(kKeyboardFocus).isValid() || qobject_cast<const OvWidget*>(w) ||
         w->styleSheet().contains(QLatin1String(":focus"));
}

class FocusMarkFallback final : public QObject {
 public:
  using QObject::QObject;
  // The filter sees every event of every object, among them objects of libraries
  // built without type information and objects in the middle of their destruction:
  // it reads nothing of `watched` but its address, and only the focused widget (the
  // application's own pointer) and the marked one (alive while it is marked) are used.
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::FocusIn: {
        QWidget* w = QApplication::focusWidget();
        if (!w || w != watched) break;  // a window's or a scene item's focus
        const Qt::FocusReason r = static_cast<QFocusEvent*>(event)->reason();
        const bool keyboard = r == Qt::TabFocusReason || r == Qt::BacktabFocusReason || r == Qt::ShortcutFocusReason;
        if (keyboard && w->parentWidget() && !drawsOwnFocusMark(w)) mark(w);
        else if (_target != w) clear();
        break;
      }
      case QEvent::FocusOut:
      case QEvent::Hide:
        if (_target && watched == _target.data()) clear();
        break;
      case QEvent::Move:
      case QEvent::Resize:
        if (_target && watched == _target.data()) place();
        break;
      default: break;
    }
    return false;
  }

 private:
  void mark(QWidget* w) {
    if (!_overlay) _overlay = new FocusMarkOverlay;
    _target = w;
    Engine* engine = OvWidget::engineOf(w);
    _overlay->color = engine ? colorops::at(engine->get<ThemeProvider>().scheme().primary, 0.8)
                             : w->palette().color(QPalette::Highlight);
    _overlay->setParent(w->parentWidget());
    place();
    _overlay->show();
    _overlay->raise();
    _overlay->update();
  }
  void place() {
    if (_overlay && _target) _overlay->setGeometry(_target->geometry());
  }
  void clear() {
    _target = nullptr;
    if (_overlay) _overlay->hide();
  }

  QPointer<FocusMarkOverlay> _overlay;
  QPointer<QWidget> _target;
};

}  // namespace

void installFocusMarkFallback() {
  static std::once_flag installed;  // a one-time registration, no state
  std::call_once(installed, [] { qApp->installEventFilter(new FocusMarkFallback(qApp)); });
}

bool hasKeyboardFocus(const QWidget& button) { return button.hasFocus() && button.property(kKeyboardFocus).toBool(); }

void focusMark(QPainter& p, const QWidget& button, const QRectF& r, double radius, const QColor& color) {
  if (!hasKeyboardFocus(button)) return;
  roundedRect(p, r.adjusted(1, 1, -1, -1), radius, QColor(), color, 1.5);
}

namespace {
double widestDigit(const QFontMetricsF& fm) {
  double widest = 0;
  for (char16_t d = u'0'; d <= u'9'; ++d) widest = std::max(widest, fm.horizontalAdvance(QChar(d)));
  return widest;
}
// Whether every digit of the font already takes the same advance.
bool figuresOfEqualWidth(const QFontMetricsF& fm) {
  const double one = fm.horizontalAdvance(QChar(u'0'));
  for (char16_t d = u'1'; d <= u'9'; ++d)
    if (std::abs(fm.horizontalAdvance(QChar(d)) - one) > 0.01) return false;
  return true;
}
}  // namespace

double tabularTextWidth(const QFont& font, const QString& text) {
  const QFontMetricsF fm(font);
  const double digit = widestDigit(fm);
  double width = 0;
  for (const QChar c : text) width += c.isDigit() ? digit : fm.horizontalAdvance(c);
  return width;
}

void drawTabularText(QPainter& p, const QRectF& r, const QString& text, bool alignRight) {
  const QFont& font = p.font();
  const QFontMetricsF fm(font);
  const double digit = widestDigit(fm);
  double x = alignRight ? r.right() - tabularTextWidth(font, text) : r.left();
  if (figuresOfEqualWidth(fm)) {  // as the font sets it: its figures stand in their cells already
    p.drawText(QRectF(x, r.top(), std::max(r.width(), r.right() - x), r.height()), Qt::AlignLeft | Qt::AlignVCenter, text);
    return;
  }
  for (const QChar c : text) {
    const double advance = c.isDigit() ? digit : fm.horizontalAdvance(c);
    p.drawText(QRectF(x, r.top(), advance, r.height()), Qt::AlignHCenter | Qt::AlignVCenter, QString(c));
    x += advance;
  }
}

QString tabularElided(const QFont& font, const QString& text, double width) {
  if (tabularTextWidth(font, text) <= width) return text;
  const QString ellipsis(QChar(0x2026));
  const double room = width - QFontMetricsF(font).horizontalAdvance(ellipsis);
  qsizetype n = text.size();
  while (n > 0 && tabularTextWidth(font, text.left(n)) > room) --n;
  return n > 0 ? text.left(n) + ellipsis : room >= 0 ? ellipsis : QString();
}

}  // namespace ovpaint
