#include "calendar/titlebar/ui/view_mode_selector.h"

#include "calendar/calendar_view_names.h"
#include "calendar/event/event_store_ports.h"
#include "calendar/titlebar/view_model.h"
#include "common/ui/context_menu_helper.h"
#include "common/ui/material_icon.h"
#include "common/ui/ov_icons.h"
#include "common/ui/ov_nav_bar_selector.h"
#include "engine/engine.h"
#include "utils/color_ops.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>

namespace view_mode_detail {

// The compact form: the current view's icon and label with a drop-down arrow.
// The menu opens on the press, at the press point.
class ViewModePill final : public QAbstractButton {
 public:
  ViewModePill(ViewModeSelector& owner, CalendarView view, bool compact)
      : QAbstractButton(&owner), _owner(owner), _view(view), _compact(compact) {
    setObjectName(QStringLiteral("view_mode_pill"));
    setText(viewsList(view).label);
    setAccessibleName(text());
    setCursor(Qt::PointingHandCursor);
  }
  QSize sizeHint() const override {
    const QFontMetricsF fm(_owner.uiFont(_compact ? 12 : 13));
    const double icon = _compact ? 14 : 16;
    const double side = _compact ? 4 : 10;
    return QSize(qCeil(side + icon + 4 + fm.horizontalAdvance(text()) + 2 + 20 + side), _compact ? 24 : 28);
  }

 protected:
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton) {
      _owner.openMenu(e->globalPosition().toPoint());
      e->accept();
      return;
    }
    QAbstractButton::mousePressEvent(e);
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& s = _owner.scheme();
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(s.outline, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r, 16, 16);
    const double icon = _compact ? 14 : 16;
    double x = _compact ? 4 : 10;
    paintMaterialIcon(p, viewsList(_view).icon, QRectF(x, (height() - icon) / 2, icon, icon), s.primary);
    x += icon + 4;
    const QFont f = _owner.uiFont(_compact ? 12 : 13);
    const QFontMetricsF fm(f);
    p.setFont(f);
    p.setPen(s.onSurface);
    const double textWidth = std::max(0.0, width() - x - 2 - 20 - (_compact ? 4 : 10));
    p.drawText(QRectF(x, 0, textWidth, height()), Qt::AlignVCenter | Qt::AlignLeft,
               fm.elidedText(text(), Qt::ElideRight, textWidth));
    paintOvIcon(p, OvIcon::chevronDown, QRectF(width() - (_compact ? 4 : 10) - 20, (height() - 20) / 2.0, 20, 20),
                s.onSurfaceVariant);
  }

 private:
  ViewModeSelector& _owner;
  CalendarView _view;
  bool _compact;
};

}  // namespace view_mode_detail

ViewModeSelector::ViewModeSelector(Engine& engine, CalendarView current, std::function<void(CalendarView)> onSelect,
                                   Options options, QWidget* parent)
    : OvWidget(engine, parent), _current(current), _onSelect(std::move(onSelect)), _options(std::move(options)) {
  setObjectName(QStringLiteral("view_mode_selector"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  if (_options.desktop) {
    QList<OvNavBarOption> opts;
    for (CalendarView v : _options.views) opts.append(OvNavBarOption{int(v), viewsList(v).label, OvIcon::none});
    OvNavBarSelector::Options so;
    so.height = _options.compact ? 24 : (_options.adaptive ? 42 : 32);
    so.fontSize = _options.compact ? 12 : 13;
    so.iconSize = _options.compact ? 14 : 15;
    so.spacing = 2;
    so.itemPadding = _options.compact ? 8 : 10;
    so.adaptive = _options.adaptive;
    so.notifyReselect = true;
    const QVariant value = _options.views.contains(current) ? QVariant(int(current))
                                                            : QVariant(_options.views.isEmpty() ? 0 : int(_options.views.first()));
    _segments = new OvNavBarSelector(
        engine, opts, value, [this](const QVariant& v) { choose(CalendarView(v.toInt())); }, so, this);
    _segments->setObjectName(QStringLiteral("view_mode_segments"));
    row->addWidget(_segments);
  } else {
    _pill = new view_mode_detail::ViewModePill(*this, current, _options.compact);
    row->addWidget(_pill);
  }
}

void ViewModeSelector::choose(CalendarView view) {
  if (auto& usage = engine().get<EventStorePorts>().usage)
    usage->reportEvent(QStringLiteral("switch_calendar_view"), Json{{"view", calendarViewName(view).toStdString()}});
  if (_onSelect) _onSelect(view);
}

void ViewModeSelector::openMenu(QPoint globalPos) {
  OvMenuSection section;
  for (CalendarView v : _options.views) {
    OvMenuItem item;
    item.value = int(v);
    item.label = viewsList(v).label;
    item.checked = v == _current;
    item.height = 40;
    section.items.append(item);
  }
  OvStyledMenu::Options mo;
  mo.width = 140;
  _menu = ContextMenuHelper::showStyledMenu(engine(), this, {section}, globalPos,
                                            [this](std::optional<QVariant> chosen) {
                                              _menu = nullptr;
                                              if (!chosen) return;
                                              const auto view = CalendarView(chosen->toInt());
                                              if (view == _current) return;
                                              choose(view);
                                            },
                                            mo);
}
