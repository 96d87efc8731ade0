#pragma once

// What a person sees wrong on a screen, found from its widgets and its painted
// pixels: a control cut by its own box or its parent's, a row that runs past its
// viewport with no way to scroll it, two controls over each other or a control
// over painted text, a control off the screen, and text under 3:1 on the ground
// painted under it, and a rounded dialog card with square corners painted over it.
// Used by the page walk (page_walker.h) and by any test that
// wants one screen looked at.

#include "common/ui/common_dialog.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringList>
#include <QTextEdit>
#include <QPlainTextEdit>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <vector>

namespace screen_checks {

// WCAG 2.1 relative luminance and contrast ratio.
inline double luminance(QRgb c) {
  const auto channel = [](int v) {
    const double s = v / 255.0;
    return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}
inline double contrast(QRgb a, QRgb b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// One run of text as it was painted: where (device pixels), in what colour (its
// alpha with the painter's opacity), and what it said.
struct PaintedText {
  QRectF rect;  // as it shows, clipped
  QRectF full;  // all of it, unclipped
  QColor color;
  QString text;
  QWidget* painter = nullptr;  // the widget whose paint event drew it
};

// Which widget is painting: paint events pass the application's filters.
class PaintTracker final : public QObject {
 public:
  PaintTracker() { QCoreApplication::instance()->installEventFilter(this); }
  ~PaintTracker() override { QCoreApplication::instance()->removeEventFilter(this); }
  QWidget* current = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && watched->isWidgetType()) current = static_cast<QWidget*>(watched);
    return false;
  }
};

// A paint engine that paints what it is given into an image through a plain
// painter, leaving out the text when asked (and noting where each text went), so
// that the same widgets rendered twice give the picture with its text and the
// ground under it.
class GroundEngine final : public QPaintEngine {
 public:
  GroundEngine(QImage* image, bool withText, std::vector<PaintedText>* texts, const PaintTracker* tracker)
      : QPaintEngine(QPaintEngine::AllFeatures), _image(image), _withText(withText), _texts(texts), _tracker(tracker) {}
  bool begin(QPaintDevice*) override {
    _painter.begin(_image);
    return true;
  }
  bool end() override {
    _painter.end();
    return true;
  }
  Type type() const override { return QPaintEngine::User; }
  void updateState(const QPaintEngineState& s) override {
    const DirtyFlags f = s.state();
    if (f & DirtyTransform) _painter.setTransform(s.transform());
    if (f & DirtyPen) _painter.setPen(s.pen());
    if (f & DirtyBrush) _painter.setBrush(s.brush());
    if (f & DirtyBrushOrigin) _painter.setBrushOrigin(s.brushOrigin());
    if (f & DirtyFont) _painter.setFont(s.font());
    if (f & DirtyBackground) _painter.setBackground(s.backgroundBrush());
    if (f & DirtyBackgroundMode) _painter.setBackgroundMode(s.backgroundMode());
    if (f & DirtyHints) _painter.setRenderHints(s.renderHints());
    if (f & DirtyCompositionMode) _painter.setCompositionMode(s.compositionMode());
    if (f & DirtyOpacity) _painter.setOpacity(s.opacity());
    if (f & DirtyClipPath) _painter.setClipPath(s.clipPath(), s.clipOperation());
    if (f & DirtyClipRegion) _painter.setClipRegion(s.clipRegion(), s.clipOperation());
    if (f & DirtyClipEnabled) _painter.setClipping(s.isClipEnabled());
  }
  void drawPath(const QPainterPath& path) override {
    within([&] { _painter.drawPath(path); });
  }
  void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override {
    within([&] {
      if (mode == PolylineMode)
        _painter.drawPolyline(points, count);
      else
        _painter.drawPolygon(points, count, mode == OddEvenMode ? Qt::OddEvenFill : Qt::WindingFill);
    });
  }
  void drawPixmap(const QRectF& r, const QPixmap& pm, const QRectF& sr) override {
    within([&] { _painter.drawPixmap(r, pm, sr); });
  }
  void drawImage(const QRectF& r, const QImage& image, const QRectF& sr, Qt::ImageConversionFlags flags) override {
    within([&] { _painter.drawImage(r, image, sr, flags); });
  }
  void drawTiledPixmap(const QRectF& r, const QPixmap& pm, const QPointF& p) override {
    within([&] { _painter.drawTiledPixmap(r, pm, p); });
  }
  void drawTextItem(const QPointF& p, const QTextItem& item) override {
    if (_withText) return within([&] { _painter.drawTextItem(p, item); });
    QColor c = _painter.pen().color();
    c.setAlphaF(float(c.alphaF() * _painter.opacity()));
    const QRectF box(p.x(), p.y() - item.ascent(), item.width(), item.ascent() + item.descent());
    QRegion clip = systemClip();
    const QRectF full = _painter.transform().mapRect(box);
    QRectF device = full;
    if (_painter.hasClipping()) device &= _painter.transform().mapRect(_painter.clipBoundingRect());
    if (!clip.isEmpty()) device &= QRectF(clip.boundingRect());
    if (!device.isEmpty()) _texts->push_back({device, full, c, item.text(), _tracker ? _tracker->current : nullptr});
  }

 private:
  // Paints inside the clip the widget painting now was given.
  template <class F>
  void within(F&& paint) {
    const QRegion clip = systemClip();
    if (clip.isEmpty()) return paint();
    _painter.save();
    const QTransform t = _painter.transform();
    _painter.resetTransform();
    _painter.setClipRegion(clip, _painter.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    _painter.setTransform(t);
    paint();
    _painter.restore();
  }

  QImage* _image;
  bool _withText;
  std::vector<PaintedText>* _texts;
  const PaintTracker* _tracker;
  QPainter _painter;
};

// A device that paints through a GroundEngine at a widget's size and pixel ratio.
class GroundDevice final : public QPaintDevice {
 public:
  GroundDevice(QSize logical, qreal dpr, bool withText, std::vector<PaintedText>* texts,
               const PaintTracker* tracker = nullptr)
      : _logical(logical), _dpr(dpr),
        _image(QSize(int(std::ceil(logical.width() * dpr)), int(std::ceil(logical.height() * dpr))),
               QImage::Format_ARGB32_Premultiplied),
        _engine(&_image, withText, texts, tracker) {
    _image.fill(Qt::transparent);
  }
  QPaintEngine* paintEngine() const override { return const_cast<GroundEngine*>(&_engine); }
  [[nodiscard]] const QImage& image() const { return _image; }

 protected:
  int metric(PaintDeviceMetric m) const override {
    switch (m) {
      case PdmWidth: return _logical.width();
      case PdmHeight: return _logical.height();
      case PdmWidthMM: return int(_logical.width() * 25.4 / 96);
      case PdmHeightMM: return int(_logical.height() * 25.4 / 96);
      case PdmNumColors: return 0xffffff;
      case PdmDepth: return 32;
      case PdmDpiX:
      case PdmDpiY:
      case PdmPhysicalDpiX:
      case PdmPhysicalDpiY: return 96;
      case PdmDevicePixelRatio: return int(std::lround(_dpr));
      case PdmDevicePixelRatioScaled: return int(std::lround(_dpr * devicePixelRatioFScale()));
    }
    return 0;
  }

 private:
  QSize _logical;
  qreal _dpr;
  QImage _image;
  GroundEngine _engine;
};

struct Finding {
  QString kind;  // "cut", "row", "overlap", "off-screen", "contrast", "corner"
  QString what;
  [[nodiscard]] QString line() const { return kind + QStringLiteral(": ") + what; }
};

// "Class#objectName" up to three ancestors, to tell a finding's widget.
inline QString describe(const QWidget* w) {
  QStringList parts;
  for (int i = 0; w && i < 4; ++i, w = w->parentWidget()) {
    QString part = QString::fromLatin1(w->metaObject()->className());
    if (!w->objectName().isEmpty()) part += QLatin1Char('#') + w->objectName();
    if (auto* b = qobject_cast<const QAbstractButton*>(w); b && !b->text().isEmpty()) part += QStringLiteral("[%1]").arg(b->text());
    if (auto* l = qobject_cast<const QLabel*>(w); l && !l->text().isEmpty()) part += QStringLiteral("[%1]").arg(l->text().left(16));
    parts << part;
  }
  return parts.join(QStringLiteral(" < "));
}

// A widget a user clicks or types into: a standard control, or a painted one of
// ours that Tab reaches and that holds no widgets of its own.
inline bool isControl(const QWidget* w) {
  // (Not a whole view, which scrolls, nor a handle dragged along an edge.)
  const Qt::CursorShape cursor = w->cursor().shape();
  const bool handle = cursor == Qt::SplitHCursor || cursor == Qt::SplitVCursor || cursor == Qt::SizeHorCursor ||
                      cursor == Qt::SizeVerCursor;
  if ((w->focusPolicy() & Qt::TabFocus) && !QByteArray(w->metaObject()->className()).startsWith('Q') &&
      !qobject_cast<const QAbstractScrollArea*>(w) && !handle) {
    const QList<QWidget*> inside = w->findChildren<QWidget*>();
    if (std::none_of(inside.begin(), inside.end(), [](const QWidget* c) { return c->focusPolicy() & Qt::TabFocus; }))
      return true;
  }
  return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLineEdit*>(w) ||
         qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
         (qobject_cast<const QAbstractSlider*>(w) && !qobject_cast<const QScrollBar*>(w)) ||
         qobject_cast<const QTextEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w);
}

// Visible to the user: shown, with every ancestor shown, up to `top`.
// A window of its own inside it (a dialog) and a pop-over drawn over it are looked
// at on their own.
inline bool shownIn(const QWidget* w, const QWidget* top) {
  for (; w && w != top; w = w->parentWidget())
    if (!w->isVisible() || w->isHidden() || w->isWindow() || w->inherits("OvAnchoredPopover")) return false;
  return w == top;
}

// The part of `w` (in `top`'s coordinates) that its ancestors let show.
inline QRect visiblePart(const QWidget* w, const QWidget* top) {
  QRect r(w->mapTo(top, QPoint(0, 0)), w->size());
  for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
    r &= QRect(p->mapTo(top, QPoint(0, 0)), p->size());
    if (p == top) break;
  }
  return r;
}

// The scroll area whose viewport holds `w` (or is `w`) and has something to
// scroll, if any, below `top`.
inline const QAbstractScrollArea* scrolledBy(const QWidget* w, const QWidget* top) {
  for (const QWidget* p = w; p && p != top; p = p->parentWidget())
    if (auto* area = qobject_cast<const QAbstractScrollArea*>(p->parentWidget());
        area && area->viewport() == p &&
        (area->verticalScrollBar()->maximum() > 0 || area->horizontalScrollBar()->maximum() > 0))
      return area;
  return nullptr;
}

// Whether less of `box` shows (`seen`) than there is, on an axis where no scroll
// area around it can bring the rest into view: by more than `slackX` across or
// `slackY` down.
inline bool hiddenPastReach(const QAbstractScrollArea* scroller, const QRect& seen, const QRect& box, double slackX,
                            double slackY = -1) {
  if (slackY < 0) slackY = slackX;
  const bool acrossHidden = seen.width() < box.width() - slackX;
  const bool downHidden = seen.height() < box.height() - slackY;
  if (!scroller) return acrossHidden || downHidden;
  return (acrossHidden && scroller->horizontalScrollBar()->maximum() == 0) ||
         (downHidden && scroller->verticalScrollBar()->maximum() == 0);
}

// Whether a row that runs past this area's viewport can be brought into view.
// A scroll bar shows it, or a control of the area's own beside its viewport (a
// strip's edge buttons) does.
inline bool showsOwnControl(const QAbstractScrollArea* area) {
  for (const QObject* child : area->children())
    if (auto* w = qobject_cast<const QWidget*>(child); w && w != area->viewport() && isControl(w) && w->isVisible()) return true;
  return false;
}
inline bool scrollsSideways(const QAbstractScrollArea* area) {
  return area->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff || showsOwnControl(area);
}
inline bool scrollsDown(const QAbstractScrollArea* area) {
  return area->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff || showsOwnControl(area);
}

// A scroll area's own control (an edge button) over what scrolls in its viewport.
inline bool overItsOwnViewport(const QWidget* a, const QWidget* b) {
  const auto* area = qobject_cast<const QAbstractScrollArea*>(a->parentWidget());
  return area && a != area->viewport() && area->viewport()->isAncestorOf(b);
}

// Whether `upper` is painted after (over) `lower`: inside it, or in a later
// branch under their common ancestor.
inline bool stackedAbove(const QWidget* upper, const QWidget* lower) {
  if (lower->isAncestorOf(upper)) return true;
  if (upper->isAncestorOf(lower)) return false;
  for (const QWidget* a = upper; a; a = a->parentWidget()) {
    const QWidget* common = a->parentWidget();
    if (!common || !common->isAncestorOf(lower)) continue;
    const QWidget* b = lower;
    while (b->parentWidget() != common) b = b->parentWidget();
    const QObjectList& order = common->children();
    return order.indexOf(const_cast<QWidget*>(a)) > order.indexOf(const_cast<QWidget*>(b));
  }
  return false;
}

// Renders `top` twice through the ground engine: the picture as shown, and the
// ground with no text (with where each text went).
struct TwoPasses {
  QImage shown;
  QImage ground;
  std::vector<PaintedText> texts;
  qreal dpr = 1;
};
inline TwoPasses renderTwice(QWidget* top) {
  TwoPasses out;
  out.dpr = top->devicePixelRatioF();
  std::vector<PaintedText> ignored;
  GroundDevice shown(top->size(), out.dpr, true, &ignored);
  top->render(&shown);
  PaintTracker tracker;
  GroundDevice ground(top->size(), out.dpr, false, &out.texts, &tracker);
  top->render(&ground);
  out.shown = shown.image();
  out.ground = ground.image();
  return out;
}

// Colour over ground, both premultiplied-free.
inline QRgb over(const QColor& c, QRgb ground) {
  const double a = c.alphaF();
  const auto mix = [a](int f, int g) { return int(std::lround(f * a + g * (1 - a))); };
  return qRgb(mix(c.red(), qRed(ground)), mix(c.green(), qGreen(ground)), mix(c.blue(), qBlue(ground)));
}

struct Options {
  // The screen's area in global coordinates; none: the screen of `top`.
  QRect screenArea;
  double minimumContrast = 3.0;
};

// Everything wrong on the top-level widget `top` as it is now.
inline std::vector<Finding> check(QWidget* top, const Options& options = {}) {
  std::vector<Finding> found;
  const auto add = [&](const QString& kind, const QString& what) {
    for (const Finding& f : found)
      if (f.kind == kind && f.what == what) return;
    found.push_back({kind, what});
  };
  // A part of a window (a card looked at alone) is not held to the screen unless asked.
  const QRect area = options.screenArea.isValid()
                         ? options.screenArea
                         : (top->isWindow() && top->screen() ? top->screen()->availableGeometry() : QRect());
  // Off the screen: the window (with its frame), then each control.
  if (area.isValid() && top->isWindow() && !area.contains(top->frameGeometry()))
    add(QStringLiteral("off-screen"), QStringLiteral("window %1 frame (%2,%3 %4x%5) outside the screen's area (%6,%7 %8x%9)")
                                          .arg(describe(top))
                                          .arg(top->frameGeometry().x()).arg(top->frameGeometry().y())
                                          .arg(top->frameGeometry().width()).arg(top->frameGeometry().height())
                                          .arg(area.x()).arg(area.y()).arg(area.width()).arg(area.height()));

  QList<QWidget*> widgets = top->findChildren<QWidget*>();
  std::vector<std::pair<QWidget*, QRect>> controls;
  for (QWidget* w : widgets) {
    if (!shownIn(w, top) || w->inherits("QLineEditIconButton")) continue;
    const QRect box(w->mapTo(top, QPoint(0, 0)), w->size());
    const QRect seen = visiblePart(w, top);
    const QAbstractScrollArea* scroller = scrolledBy(w, top);
    // (a) cut: a button or a label of one line narrower or shorter than its text,
    // a wrapped label shorter than its lines, anything smaller than its minimum.
    const QSize hint = w->sizeHint();
    const QSize minimum = w->minimumSizeHint();
    bool cut = false;
    if (auto* label = qobject_cast<QLabel*>(w); label && !label->text().isEmpty()) {
      if (label->wordWrap())
        cut = label->heightForWidth(label->width()) > label->height() + 1;
      else
        cut = hint.isValid() && (hint.width() > w->width() + 4 || hint.height() > w->height() + 4);
    } else if (qobject_cast<QAbstractButton*>(w) && !w->inherits("QLineEditIconButton")) {
      cut = hint.isValid() && (hint.width() > w->width() + 4 || hint.height() > w->height() + 4);
    } else if (!qobject_cast<QAbstractScrollArea*>(w) && w->layout() == nullptr) {
      // A painted control of ours says by its size hint what it paints.
      const bool ours = !QByteArray(w->metaObject()->className()).startsWith('Q');
      const QSize wants = ours && hint.isValid() ? hint.expandedTo(minimum) : minimum;
      cut = wants.isValid() && (wants.width() > w->width() + 4 || wants.height() > w->height() + 4);
    }
    if (cut && w->width() > 0 && w->height() > 0)
      add(QStringLiteral("cut"), QStringLiteral("%1 is %2x%3, wants %4x%5")
                                     .arg(describe(w)).arg(w->width()).arg(w->height())
                                     .arg(hint.width()).arg(hint.height()));
    // (a) cut by its parent: a control partly outside what holds it, outside a scroll area.
    if (!seen.isEmpty() && hiddenPastReach(scroller, seen, box, 2))
      add(QStringLiteral("cut"), QStringLiteral("%1 shows %2x%3 of its %4x%5")
                                     .arg(describe(w)).arg(seen.width()).arg(seen.height()).arg(box.width()).arg(box.height()));
    // (b) a row past its viewport that nothing scrolls.
    if (auto* sa = qobject_cast<QScrollArea*>(w); sa && sa->widget()) {
      const QWidget* content = sa->widget();
      if (content->width() > sa->viewport()->width() + 1 && !scrollsSideways(sa))
        add(QStringLiteral("row"), QStringLiteral("%1 holds %2 px in %3 px and does not scroll sideways")
                                       .arg(describe(sa)).arg(content->width()).arg(sa->viewport()->width()));
      if (content->height() > sa->viewport()->height() + 1 && !scrollsDown(sa))
        add(QStringLiteral("row"), QStringLiteral("%1 holds %2 px in %3 px and does not scroll down")
                                       .arg(describe(sa)).arg(content->height()).arg(sa->viewport()->height()));
    }
    // (d) a control off the screen.
    if (isControl(w) && area.isValid() && !seen.isEmpty()) {
      const QRect global(top->mapToGlobal(seen.topLeft()), seen.size());
      if (!area.contains(global))
        add(QStringLiteral("off-screen"), QStringLiteral("%1 at (%2,%3 %4x%5)")
                                              .arg(describe(w)).arg(global.x()).arg(global.y()).arg(global.width()).arg(global.height()));
    }
    if (isControl(w) && !seen.isEmpty()) controls.emplace_back(w, seen);
  }
  // (c) two controls over each other (neither inside the other).
  for (std::size_t i = 0; i < controls.size(); ++i)
    for (std::size_t j = i + 1; j < controls.size(); ++j) {
      QWidget* a = controls[i].first;
      QWidget* b = controls[j].first;
      if (a->isAncestorOf(b) || b->isAncestorOf(a) || overItsOwnViewport(a, b) || overItsOwnViewport(b, a)) continue;
      // One floats over a list that can still scroll the other out from under it.
      const auto movable = [&](const QWidget* inList, const QWidget* floating) {
        const QAbstractScrollArea* list = scrolledBy(inList, top);
        return list && list->verticalScrollBar()->value() < list->verticalScrollBar()->maximum() &&
               !list->viewport()->isAncestorOf(floating);
      };
      if (movable(a, b) || movable(b, a)) continue;
      const QRect both = controls[i].second & controls[j].second;
      if (both.width() > 2 && both.height() > 2)
        add(QStringLiteral("overlap"), QStringLiteral("%1 and %2 share %3x%4")
                                           .arg(describe(a)).arg(describe(b)).arg(both.width()).arg(both.height()));
    }

  // (c) and (e) from the pixels: a control over painted text, and text on its ground.
  const TwoPasses passes = renderTwice(top);
  const qreal dpr = passes.dpr;
  // Which text was painted last at each pixel: a text painted over another (a
  // selected day's copy over its cell) owns the pixels it covers.
  std::vector<int> owner(size_t(passes.ground.width()) * size_t(passes.ground.height()), -1);
  for (int i = 0; i < int(passes.texts.size()); ++i) {
    const QRect r = passes.texts[size_t(i)].rect.toAlignedRect() & passes.ground.rect();
    for (int y = r.top(); y <= r.bottom(); ++y)
      std::fill_n(owner.begin() + std::ptrdiff_t(y) * passes.ground.width() + r.left(), r.width(), i);
  }
  for (int index = 0; index < int(passes.texts.size()); ++index) {
    const PaintedText& t = passes.texts[size_t(index)];
    const QRect r = t.rect.toAlignedRect() & passes.ground.rect();
    if (r.isEmpty() || t.text.trimmed().isEmpty()) continue;
    if (t.painter && (!t.painter->isEnabled() || !shownIn(t.painter, top))) continue;  // inactive text is not held to it
    std::vector<QRect> coveredBy;  // device pixels of controls stacked over this text
    if (t.painter) {
      // Text that runs past the box of the widget painting it, outside a scroll area
      // (where the rest scrolls into view).
      const QRectF own(QPointF(t.painter->mapTo(top, QPoint(0, 0))) * dpr, QSizeF(t.painter->size()) * dpr);
      const QRectF full = t.full;
      const bool pastAcross = full.left() < own.left() - 2 * dpr || full.right() > own.right() + 2 * dpr;
      const bool pastDown = full.top() < own.top() - full.height() * 0.25 || full.bottom() > own.bottom() + full.height() * 0.25;
      if (const QAbstractScrollArea* area = scrolledBy(t.painter, top);
          (pastAcross && (!area || area->horizontalScrollBar()->maximum() == 0)) ||
          (pastDown && (!area || area->verticalScrollBar()->maximum() == 0)))
        add(QStringLiteral("cut"), QStringLiteral("the text \"%1\" runs past the box of %2")
                                       .arg(t.text.left(24)).arg(describe(t.painter)));
      // A control stacked over this text, which another widget painted, unless the
      // text can be scrolled out from under it.
      const QAbstractScrollArea* textScroller = scrolledBy(t.painter, top);
      const bool scrollsFree = textScroller && textScroller->verticalScrollBar()->value() < textScroller->verticalScrollBar()->maximum();
      const QRect text(QPoint(int(r.left() / dpr), int(r.top() / dpr)), QSize(int(r.width() / dpr), int(r.height() / dpr)));
      for (const auto& [control, seen] : controls) {
        const QRect shared = text & seen;
        if (shared.width() < 3 || shared.height() < 3) continue;
        if (control == t.painter || control->isAncestorOf(t.painter)) continue;  // its own text
        if (overItsOwnViewport(control, t.painter)) continue;
        // Pixels under a control stacked above are that control's, not the text's (its
        // antialiased rim blends with the text's strokes): contrast is read beside it.
        if (stackedAbove(control, t.painter))
          coveredBy.push_back(QRectF(QPointF(seen.topLeft()) * dpr, QSizeF(seen.size()) * dpr).toAlignedRect().adjusted(-1, -1, 1, 1));
        // A control floating over a list the text can still be scrolled out from under.
        if (scrollsFree && !textScroller->viewport()->isAncestorOf(control)) continue;
        if (!stackedAbove(control, t.painter)) continue;
        add(QStringLiteral("overlap"), QStringLiteral("%1 covers the text \"%2\" of %3 (%4x%5)")
                                           .arg(describe(control)).arg(t.text.left(24)).arg(describe(t.painter))
                                           .arg(shared.width()).arg(shared.height()));
      }
    }
    std::vector<double> ratios;
    for (int y = r.top(); y <= r.bottom(); ++y) {
      const auto* a = reinterpret_cast<const QRgb*>(passes.shown.constScanLine(y));
      const auto* g = reinterpret_cast<const QRgb*>(passes.ground.constScanLine(y));
      for (int x = r.left(); x <= r.right(); ++x) {
        if (owner[size_t(y) * size_t(passes.ground.width()) + size_t(x)] != index) continue;
        if (std::any_of(coveredBy.begin(), coveredBy.end(), [&](const QRect& c) { return c.contains(x, y); })) continue;
        const QRgb sa = a[x], sg = g[x];
        if (std::max({std::abs(qRed(sa) - qRed(sg)), std::abs(qGreen(sa) - qGreen(sg)), std::abs(qBlue(sa) - qBlue(sg))}) < 40)
          continue;
        const QRgb groundPixel = qUnpremultiply(sg);
        ratios.push_back(contrast(over(t.color, groundPixel), groundPixel));
      }
    }
    if (ratios.size() < 4) continue;  // covered, clipped away or a stray dot
    std::sort(ratios.begin(), ratios.end());
    const double low = ratios[ratios.size() / 20];
    if (low < options.minimumContrast)
      add(QStringLiteral("contrast"), QStringLiteral("\"%1\" %2 at %3:1 on its ground at (%4,%5) in %6")
                                          .arg(t.text.left(24)).arg(t.color.name(QColor::HexArgb))
                                          .arg(low, 0, 'f', 2).arg(int(r.x() / dpr)).arg(int(r.y() / dpr))
                                          .arg(t.painter ? describe(t.painter) : QStringLiteral("?")));
  }
  // (g) a rounded dialog card whose content paints square corners over it: the pixel
  // in the card's corner is the card's inside, not what lies around the card.
  const QImage& shown = passes.shown;
  const auto shownAt = [&](const QPoint& p) -> std::optional<QRgb> {
    const QPoint px = (QPointF(p) * dpr).toPoint();
    if (!shown.rect().contains(px)) return std::nullopt;
    return shown.pixel(px);
  };
  const auto apart = [](QRgb a, QRgb b) {
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
  };
  for (const OvDialogCard* card : top->findChildren<OvDialogCard*>()) {
    // A dialog of its own is a window of its own, looked at apart.
    if (!card->isVisible() || card->window() != top->window() || card->radius() < 8) continue;
    const int r = int(card->radius());
    const auto corner = shownAt(card->mapTo(top, QPoint(1, 1)));
    const auto outside = shownAt(card->mapTo(top, QPoint(-2, -2)));
    const auto inside = shownAt(card->mapTo(top, QPoint(r + 2, r + 2)));
    if (corner && outside && inside && apart(*corner, *inside) < 10 && apart(*corner, *outside) > 24)
      add(QStringLiteral("corner"), QStringLiteral("%1 is painted square over its corners of %2")
                                        .arg(describe(card)).arg(r));
  }
  return found;
}

}  // namespace screen_checks
