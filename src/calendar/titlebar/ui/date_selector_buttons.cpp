#include "calendar/titlebar/ui/date_selector_buttons.h"

#include "common/ui/ov_icons.h"
#include "common/ui/ov_paint.h"
#include "common/ui/ov_tooltip.h"
#include "utils/color_ops.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace date_selector_detail {

// One clickable part of the box: a chevron or the "今天" text.
class DateSelectorPart final : public QAbstractButton {
 public:
  enum class Kind { previous, today, next };
  DateSelectorPart(OvWidget& owner, Kind kind, bool compact, QWidget* parent)
      : QAbstractButton(parent), _owner(owner), _kind(kind), _compact(compact) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    ovpaint::trackKeyboardFocus(this);
    if (_kind == Kind::today) setText(QStringLiteral("今天"));
    setAttribute(Qt::WA_Hover);
    // The press shows over 200 ms, and goes the same way on release.
    connect(&_press, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
      _level = v.toDouble();
      update();
    });
    connect(this, &QAbstractButton::pressed, this, [this] { animatePress(1); });
    connect(this, &QAbstractButton::released, this, [this] { animatePress(0); });
  }
  // How far the press feedback is shown (0 … 1).
  [[nodiscard]] double pressLevel() const { return _level; }
  QSize sizeHint() const override {
    // Inside the box's 1-wide outline, which is 32 (24) high in all.
    const int h = (_compact ? 24 : 32) - 2;
    if (_kind == Kind::today) {
      const QFontMetricsF fm(_owner.uiFont(_compact ? 12 : 14));
      return QSize(qCeil(fm.horizontalAdvance(text()) + 16), h);
    }
    const int side = _compact ? 2 : 8;
    return QSize(16 + 2 * side, h);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& s = _owner.scheme();
    const double press = pressLevel();
    if (underMouse() || isDown() || press > 0) {
      QPainterPath path;
      const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
      const double radius = 11.5;
      // Round only the box's outer corners.
      if (_kind == Kind::previous) {
        path.addRoundedRect(r.adjusted(0, 0, radius, 0), radius, radius);
        path = path.intersected([&] {
          QPainterPath clip;
          clip.addRect(r);
          return clip;
        }());
      } else if (_kind == Kind::next) {
        path.addRoundedRect(r.adjusted(-radius, 0, 0, 0), radius, radius);
        path = path.intersected([&] {
          QPainterPath clip;
          clip.addRect(r);
          return clip;
        }());
      } else {
        path.addRect(r);
      }
      p.fillPath(path, colorops::mix(s.surfaceVariant, colorops::at(s.surfaceVariant, 0.9), press));
    }
    ovpaint::focusMark(p, *this, rect(), _kind == Kind::today ? 4 : 8, colorops::at(s.primary, 0.7));
    if (_kind == Kind::today) {
      p.setFont(_owner.uiFont(_compact ? 12 : 14));
      p.setPen(s.onSurface);
      p.drawText(rect(), Qt::AlignCenter, text());
      return;
    }
    const double icon = _compact ? 16 : 18;
    const QRectF ir((width() - icon) / 2, (height() - icon) / 2, icon, icon);
    paintOvIcon(p, _kind == Kind::previous ? OvIcon::chevronLeft : OvIcon::chevronRight, ir, s.onSurface);
  }

 private:
  void animatePress(double to) {
    _press.stop();
    const int ms = _owner.animationMs(200);
    if (ms == 0) {
      _level = to;
      update();
      return;
    }
    _press.setDuration(ms);
    _press.setStartValue(_level);
    _press.setEndValue(to);
    _press.start();
  }

  OvWidget& _owner;
  Kind _kind;
  bool _compact;
  QVariantAnimation _press;
  double _level = 0;
};

}  // namespace date_selector_detail

using date_selector_detail::DateSelectorPart;

DateSelectorButtons::DateSelectorButtons(Engine& engine, std::function<void()> onPrevious,
                                         std::function<void()> onToday, std::function<void()> onNext,
                                         Options options, QWidget* parent)
    : OvWidget(engine, parent), _options(std::move(options)) {
  setObjectName(QStringLiteral("date_selector"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(1, 1, 1, 1);
  row->setSpacing(1);  // the dividing lines
  auto* prev = new DateSelectorPart(*this, DateSelectorPart::Kind::previous, _options.compact, this);
  prev->setObjectName(QStringLiteral("date_previous"));
  prev->setAccessibleName(_options.previousLabel);
  OvTooltip::install(engine, prev, _options.previousLabel);
  connect(prev, &QAbstractButton::clicked, this, [f = std::move(onPrevious)] {
    if (f) f();
  });
  _previous = prev;
  row->addWidget(prev);
  if (_options.middle) {
    auto* holder = new QWidget(this);
    auto* h = new QHBoxLayout(holder);
    h->setContentsMargins(8, 0, 8, 0);
    _options.middle->setParent(holder);
    h->addWidget(_options.middle, 0, Qt::AlignVCenter);
    row->addWidget(holder);
  } else {
    auto* today = new DateSelectorPart(*this, DateSelectorPart::Kind::today, _options.compact, this);
    today->setObjectName(QStringLiteral("date_today"));
    today->setAccessibleName(QStringLiteral("回到今天"));
    OvTooltip::install(engine, today, QStringLiteral("回到今天"));
    connect(today, &QAbstractButton::clicked, this, [f = std::move(onToday)] {
      if (f) f();
    });
    _today = today;
    row->addWidget(today);
  }
  auto* next = new DateSelectorPart(*this, DateSelectorPart::Kind::next, _options.compact, this);
  next->setObjectName(QStringLiteral("date_next"));
  next->setAccessibleName(_options.nextLabel);
  OvTooltip::install(engine, next, _options.nextLabel);
  connect(next, &QAbstractButton::clicked, this, [f = std::move(onNext)] {
    if (f) f();
  });
  _next = next;
  row->addWidget(next);
  setFixedHeight(_options.compact ? 24 : 32);
}

void DateSelectorButtons::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ColorScheme& s = scheme();
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(QPen(s.outlineVariant, 1));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(r, 12, 12);
  // Dividers beside the chevrons.
  for (QAbstractButton* b : {_previous, _next}) {
    const double x = b == _previous ? b->geometry().right() + 1 : b->geometry().left() - 0.5;
    p.drawLine(QPointF(x, r.top() + 1), QPointF(x, r.bottom() - 1));
  }
}
