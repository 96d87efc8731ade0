#include "calendar/account/ui/account_category_list_widget.h"

#include "calendar/event/calendar_account_manager.h"
#include "calendar/event/event_manager.h"
#include "calendar/event/event_store_ports.h"
#include "common/color_ops.h"
#include "common/ui/ov_scroll_bar_style.h"
#include "engine/engine.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace account_list_detail {

// One calendar: its colour as a check box that shows or hides it.
class CategoryRow final : public QAbstractButton {
 public:
  CategoryRow(OvWidget& owner, const QString& name, QColor color, bool enabled, QWidget* parent)
      : QAbstractButton(parent), _owner(owner), _color(color) {
    setText(name);
    setCheckable(true);
    setChecked(enabled);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(32);
    setAccessibleName(name);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& s = _owner.scheme();
    if (underMouse()) {
      p.setPen(Qt::NoPen);
      p.setBrush(colorops::at(s.onSurface, 0.06));
      p.drawRoundedRect(QRectF(rect()), 8, 8);
    }
    const QRectF box(10, (height() - 14) / 2.0, 14, 14);
    p.setPen(QPen(_color, 1.6));
    p.setBrush(isChecked() ? _color : Qt::transparent);
    p.drawRoundedRect(box, 4, 4);
    if (isChecked()) {
      p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.drawPolyline(QPolygonF({box.topLeft() + QPointF(3.2, 7.2), box.topLeft() + QPointF(6, 10),
                                box.topLeft() + QPointF(11, 4.2)}));
    }
    p.setFont(_owner.uiFont(13));
    p.setPen(s.onSurface);
    const QRectF tr(box.right() + 10, 0, width() - box.right() - 16, height());
    p.drawText(tr, Qt::AlignVCenter | Qt::AlignLeft, QFontMetrics(p.font()).elidedText(text(), Qt::ElideRight, int(tr.width())));
  }
  void enterEvent(QEnterEvent* e) override {
    update();
    QAbstractButton::enterEvent(e);
  }
  void leaveEvent(QEvent* e) override {
    update();
    QAbstractButton::leaveEvent(e);
  }

 private:
  OvWidget& _owner;
  QColor _color;
};

}  // namespace account_list_detail

AccountCategoryListWidget::AccountCategoryListWidget(Engine& engine, EventManager& events, QWidget* parent)
    : OvWidget(engine, parent), _events(events) {
  setObjectName(QStringLiteral("account_category_list"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  styleOvScrollBars(engine, scroll);
  scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; } QScrollArea > QWidget > QWidget { background: transparent; }"));
  auto* body = new QWidget;
  _layout = new QVBoxLayout(body);
  _layout->setContentsMargins(0, 0, 0, 0);
  _layout->setSpacing(0);
  scroll->setWidget(body);
  outer->addWidget(scroll);
  connect(&engine.get<AccountCategoryListNotifier>().changes, &ChangeCounter::changed, this, [this] { rebuild(); });
  rebuild();
}

void AccountCategoryListWidget::rebuild() {
  while (QLayoutItem* item = _layout->takeAt(0)) {
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  const ColorScheme& s = scheme();
  const auto& calendars = engine().get<EventStorePorts>().calendars;
  for (const CalendarAccount& account : engine().get<CalendarAccountManager>().accounts()) {
    if (account.calendars.isEmpty()) continue;  // nothing to show or switch
    auto* header = new QLabel(account.displayName);
    header->setObjectName(QStringLiteral("account_header"));
    header->setFont(uiFont(12, 600));
    header->setContentsMargins(10, 10, 10, 4);
    QPalette hp = header->palette();
    hp.setColor(QPalette::WindowText, s.onSurfaceVariant);
    header->setPalette(hp);
    _layout->addWidget(header);
    for (const CalendarCategory& category : account.calendars) {
      const auto info = calendars ? calendars->getCategory(category.id) : std::nullopt;
      const QColor color = info && info->color ? QColor::fromRgba(*info->color) : s.primary;
      const bool enabled = info ? info->isEnabled : category.isEnabled;
      auto* row = new account_list_detail::CategoryRow(*this, category.name, color, enabled, nullptr);
      row->setObjectName(QStringLiteral("category_") + category.id);
      const QString id = category.id;
      connect(row, &QAbstractButton::toggled, this, [this, id](bool on) {
        if (const auto& c = engine().get<EventStorePorts>().calendars) c->setCategoryEnabled(id, on);
        else engine().get<CalendarAccountManager>().setCategoryEnabled(id, on);
      });
      _layout->addWidget(row);
    }
  }
  _layout->addStretch(1);
}
