#include "calendar/titlebar/ui/calendar_title_bar.h"

#include "common/ui/ov_paint.h"

#include "app/theme/theme_provider.h"
#include "calendar/show_date_change_notifier.h"
#include "calendar/titlebar/view_model.h"
#include "engine/engine.h"
#include "utils/color_ops.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

CalendarTitleBar::CalendarTitleBar(Engine& engine, CalendarView view, bool compact, ShowDateChangeNotifier& notifier,
                                   std::function<void(const DateTime&)> openYear, QWidget* parent)
    : QAbstractButton(parent),
      _engine(engine),
      _view(view),
      _compact(compact),
      _notifier(&notifier),
      _openYear(std::move(openYear)) {
  setObjectName(QStringLiteral("calendar_title"));
  setText(calendarTitleText(_view, notifier.value()));
  setFocusPolicy(isClickable() ? Qt::TabFocus : Qt::NoFocus);
  ovpaint::trackKeyboardFocus(this);
  setCursor(isClickable() ? Qt::PointingHandCursor : Qt::ArrowCursor);
  connect(&notifier, &ShowDateChangeNotifier::changed, this, [this](const DateTime& date) {
    setText(calendarTitleText(_view, date));
    updateGeometry();
    update();
  });
  connect(&_engine.get<ThemeProvider>(), &ThemeProvider::themeChanged, this, [this] { update(); });
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (!isClickable() || !_notifier) return;
    _openYear(_notifier->value());
  });
}

QFont CalendarTitleBar::titleFont() const { return _engine.get<ThemeProvider>().font(_compact ? 14 : 18, 600); }

QSize CalendarTitleBar::sizeHint() const {
  const QFontMetricsF fm(titleFont());
  return QSize(qCeil(fm.horizontalAdvance(text()) + 12), qCeil(fm.height() + 8));
}

void CalendarTitleBar::enterEvent(QEnterEvent* event) {
  _hovered = true;
  update();
  QAbstractButton::enterEvent(event);
}

void CalendarTitleBar::leaveEvent(QEvent* event) {
  _hovered = false;
  update();
  QAbstractButton::leaveEvent(event);
}

void CalendarTitleBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ColorScheme& s = _engine.get<ThemeProvider>().scheme();
  const QFontMetricsF fm(titleFont());
  const QRectF textRect(0, (height() - fm.height() - 8) / 2, fm.horizontalAdvance(text()) + 12, fm.height() + 8);
  if (isClickable() && (_hovered || isDown())) {
    QPainterPath path;
    path.addRoundedRect(textRect, 6, 6);
    p.fillPath(path, colorops::at(s.onSurface, isDown() ? 0.12 : 0.08));
  }
  ovpaint::focusMark(p, *this, textRect, 6, colorops::at(s.primary, 0.7));
  p.setFont(titleFont());
  p.setPen(s.onSurface);
  p.drawText(textRect, Qt::AlignCenter, text());
}
