#include "settings/ui/subscribed_calendars_body.h"
#include "common/ui/ov_scroll_bar_style.h"

#include "accounts/kinds/calendar_kind_facts.h"
#include "calendar/event/calendar_account.h"
#include "calendar/event/calendar_registry.h"
#include "calendar/event/event_manager.h"
#include "common/ui/ov_paint.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/material_icon.h"
#include "common/ui/ov_ripple.h"
#include "common/ui/ov_tween.h"
#include "common/ui/setting_rows.h"
#include "engine/engine.h"
#include "home_widgets/widget_manager.h"
#include "utils/color_ops.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace subscribed_calendars_detail {

constexpr int kHeaderHeight = 42;
constexpr int kRowHeight = 38;

QColor calendarColor(const CalendarCategory& c, const ColorScheme& s) {
  return c.color ? QColor::fromRgba(c.color) : s.primary;
}

void paintCheckBox(QPainter& p, const QRectF& box, std::optional<bool> value, const QColor& fill, const QColor& border) {
  QPainterPath path;
  path.addRoundedRect(box.adjusted(3.75, 3.75, -3.75, -3.75), 4, 4);
  if (value != false) p.fillPath(path, fill);
  p.setPen(QPen(value != false ? fill : border, 1.5));
  p.setBrush(Qt::NoBrush);
  p.drawPath(path);
  if (value == true) {
    paintOvIcon(p, OvIcon::check, box.adjusted(6, 6, -6, -6), Qt::white);
  } else if (!value) {
    p.fillRect(QRectF(box.center().x() - 5, box.center().y() - 1, 10, 2), Qt::white);
  }
}

// The account header's tint and splash: the card's top edge, its top corners
// rounded; a calendar row's: square, the last one's bottom corners rounded (the
// card's bottom edge).
QPainterPath headerShape(const QRectF& r) { return ovpaint::roundedCornersPath(r.adjusted(1, 1, -1, 0), 10, 10, 0, 0); }
QPainterPath rowShape(const QRectF& r, bool last) {
  return last ? ovpaint::roundedCornersPath(r.adjusted(1, 0, -1, -1), 0, 0, 10, 10)
              : ovpaint::roundedCornersPath(r.adjusted(1, 0, -1, 0), 0, 0, 0, 0);
}

// A tappable, hoverable strip; `paint` draws it.
class HoverRow final : public OvWidget {
 public:
  HoverRow(Engine& engine, int height, std::function<void(QPainter&, HoverRow&)> paint, std::function<void()> onTap,
           std::function<void(bool)> onHover)
      : OvWidget(engine), _paint(std::move(paint)), _onTap(std::move(onTap)), _onHover(std::move(onHover)),
        _hover(this, [this] { update(); }) {
    setFixedHeight(height);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    // A row that switches something is reached by Tab and switched with Space or Return.
    if (_onTap) setFocusPolicy(Qt::StrongFocus);
  }
  // How far the hover tint has come in (0 … 1): it eases over 120 ms.
  [[nodiscard]] double hover() const { return _hover.value(); }
  // A tap then spreads a splash of `color` clipped to `shape` (in the row's coordinates).
  void setSplash(QColor color, std::function<QPainterPath(const QRectF&)> shape) {
    _splashColor = color;
    _splashShape = std::move(shape);
    if (!_splash) _splash = new OvRipple(this);
  }
  [[nodiscard]] bool splashing() const { return _splash && _splash->isActive(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    _paint(p, *this);
    if (splashing()) _splash->paint(p, _splashShape(QRectF(rect())), _splashColor);
    if (showFocusRing()) {
      p.setPen(QPen(colorops::at(scheme().primary, 0.5), 1.2));
      p.setBrush(Qt::NoBrush);
      p.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 8, 8);
    }
  }
  void keyPressEvent(QKeyEvent* e) override {
    const bool press = e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    if (!press || !_onTap || e->modifiers() & ~Qt::KeypadModifier) return OvWidget::keyPressEvent(e);
    if (!e->isAutoRepeat()) _onTap();
  }
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && _splash) _splash->press(e->position());
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    const bool tap = e->button() == Qt::LeftButton && rect().contains(e->position().toPoint());
    if (_splash) tap ? _splash->release() : _splash->cancel();
    if (tap && _onTap) _onTap();
  }
  void enterEvent(QEnterEvent*) override {
    _hover.animateTo(1, animationMs(120));
    if (_onHover) _onHover(true);
  }
  void leaveEvent(QEvent*) override {
    _hover.animateTo(0, animationMs(120));
    if (_onHover) _onHover(false);
  }

 private:
  std::function<void(QPainter&, HoverRow&)> _paint;
  std::function<void()> _onTap;
  std::function<void(bool)> _onHover;
  OvTween _hover;
  OvRipple* _splash = nullptr;
  QColor _splashColor;
  std::function<QPainterPath(const QRectF&)> _splashShape;
};

// Repaints the rows of `body` once the event at hand is over. A row's enter can
// come from the destruction of a sibling under the pointer, while a rebuild
// deletes the cards: their children are not to be walked then. HoverRow has no
// meta-object of its own, so the rows are picked by their dynamic type.
void repaintRowsLater(QWidget* body) {
  QTimer::singleShot(0, body, [body] {
    for (auto* w : body->findChildren<QWidget*>())
      if (dynamic_cast<HoverRow*>(w)) w->update();
  });
}

// The card around one account's header and calendars.
class AccountCard final : public OvWidget {
 public:
  explicit AccountCard(Engine& engine) : OvWidget(engine) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    const ColorScheme& s = scheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    const bool dark = s.isDark();
    p.fillPath(path, dark ? colorops::over(QColor(255, 255, 255, int(0.035 * 255)), s.surface)
                          : (s.surfaceContainerLow.isValid() ? s.surfaceContainerLow : s.surface));
    p.setPen(QPen(colorops::at(s.outlineVariant, dark ? 0.24 : 0.42), 1));
    p.drawPath(path);
  }
};

// Tells every view that calendars were switched: the day cache and all
// calendar views (the list back at today), and the desktop widgets. The
// account lists follow the store's own change.
void refreshCalendarViews(Engine& e) {
  e.get<EventManager>().queryInputsChanged(true);
  if (auto* widgets = e.find<WidgetManager>()) widgets->updateForChange(std::nullopt);
}

// Stores the switched calendars one after another, each waiting for the one before,
// then refreshes the views; `done` gets the first error. It needs no dialog: closing
// it meanwhile still completes the stores and the refresh.
void storeInTurn(Engine& e, QList<std::pair<QString, bool>> changes, std::function<void(const QString&)> done) {
  if (changes.isEmpty()) {
    refreshCalendarViews(e);
    return done({});
  }
  auto& accounts = calendarRegistry(e);
  const auto [id, enabled] = changes.takeFirst();
  const auto registered = accounts.getCategory(id);
  if (!registered) return storeInTurn(e, changes, std::move(done));
  CalendarCategory category = *registered;
  const bool previous = category.isEnabled;
  category.isEnabled = enabled;
  Engine* engine = &e;
  auto next = [engine, changes, done](const QString& error) {
    if (!error.isEmpty()) {
      // The registry has put the flag back in memory; later calendars are not stored.
      refreshCalendarViews(*engine);
      return done(error);
    }
    storeInTurn(*engine, changes, done);
  };
  // A calendar whose account the registry no longer knows is not stored; the switch goes on.
  if (!accounts.updateCategory(category, previous, next)) next({});
}

}  // namespace subscribed_calendars_detail

namespace scd = subscribed_calendars_detail;

SubscribedCalendarsBody::SubscribedCalendarsBody(Engine& engine, QWidget* parent) : OvWidget(engine, parent) {
  setObjectName(QStringLiteral("subscribed_calendars"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* content = new QWidget;
  _list = new QVBoxLayout(content);
  _list->setContentsMargins(8, 0, 8, 2);
  _list->setSpacing(0);
  outer->addWidget(makeSettingsScroll(engine, content));
  rebuild();
}

int SubscribedCalendarsBody::bodyHeight(int accounts, int calendars, int windowHeight) {
  const int content = accounts == 0 ? 180 : accounts * 52 + calendars * 38 + 4;
  const int limit = std::clamp(int(windowHeight * 0.58), 280, 480);
  return std::clamp(content, 180, limit);
}

bool SubscribedCalendarsBody::thumbAlwaysShown(int accounts, int calendars, int windowHeight) {
  const int content = accounts == 0 ? 180 : accounts * 52 + calendars * 38 + 4;
  return content > windowHeight * 0.58;
}

QList<CalendarAccount> SubscribedCalendarsBody::_accounts() const {
  QList<CalendarAccount> out;
  for (const auto& a : calendarRegistry(engine()).accounts())
    if (a.id != u"default_account" && a.id != u"special_account" && !a.calendars.isEmpty()) out << a;
  return out;
}

QString SubscribedCalendarsBody::accountIcon(const CalendarAccount& account) {
  return calendarKindFacts(account.type).readsFeed ? QStringLiteral("cloud_outlined")
                                                    : QStringLiteral("account_circle_outlined");
}

std::optional<bool> SubscribedCalendarsBody::_accountValue(const CalendarAccount& account) {
  if (account.calendars.isEmpty()) return false;
  const auto on = std::count_if(account.calendars.begin(), account.calendars.end(),
                                [](const CalendarCategory& c) { return c.isEnabled; });
  if (on == account.calendars.size()) return true;
  if (on == 0) return false;
  return std::nullopt;
}

void SubscribedCalendarsBody::rebuild() {
  clearSettingRows(_list);
  Engine& e = engine();
  const QList<CalendarAccount> accounts = _accounts();
  int calendars = 0;
  for (const auto& a : accounts) calendars += int(a.calendars.size());
  _listedAccounts = int(accounts.size());
  _listedCalendars = calendars;
  applyHeight();

  if (accounts.isEmpty()) {
    auto* empty = new OvWidget(e);
    empty->setObjectName(QStringLiteral("subscribed_empty"));
    auto* column = new QVBoxLayout(empty);
    // Centred by stretches above and below: the texts take the body's width
    // (a layout aligned as a whole shrinks to its content and wraps the hint early).
    column->addStretch(1);
    auto* title = new QLabel(QStringLiteral("还没有已订阅的日历"));
    title->setFont(uiFont(15, 600));
    title->setAlignment(Qt::AlignCenter);
    auto* hint = new QLabel(QStringLiteral("你可以先通过关联账号、网址订阅或文件导入添加日历。"));
    hint->setFont(uiFont(12));
    hint->setWordWrap(true);
    hint->setAlignment(Qt::AlignCenter);
    QPalette hp = hint->palette();
    hp.setColor(QPalette::WindowText, scheme().onSurfaceVariant);
    hint->setPalette(hp);
    auto* icon = new scd::HoverRow(
        e, 54,
        [this](QPainter& p, scd::HoverRow& w) {
          paintMaterialIcon(p, QStringLiteral("calendar_month_outlined"), QRectF((w.width() - 42) / 2.0, 6, 42, 42),
                            colorops::at(scheme().onSurfaceVariant, 0.45));
        },
        {}, {});
    icon->setCursor(Qt::ArrowCursor);
    column->addWidget(icon);
    column->addSpacing(6);
    column->addWidget(title);
    column->addSpacing(6);
    column->addWidget(hint);
    column->addStretch(1);
    _list->addWidget(empty, 1);
    return;
  }

  for (const CalendarAccount& account : accounts) {
    auto* card = new scd::AccountCard(e);
    card->setAccessibleDescription(account.id);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const QString accountId = account.id;
    const std::optional<bool> value = _accountValue(account);
    const QString icon = accountIcon(account);
    const QString name = account.displayName;
    const int count = int(account.calendars.size());
    auto* header = new scd::HoverRow(
        e, scd::kHeaderHeight,
        [this, accountId, value, icon, name, count](QPainter& p, scd::HoverRow& w) {
          const ColorScheme& s = scheme();
          const bool dark = s.isDark();
          if (_hoveredAccountId == accountId && !w.splashing())
            p.fillPath(scd::headerShape(QRectF(w.rect())), colorops::at(s.primary, dark ? 0.10 : 0.055));
          scd::paintCheckBox(p, QRectF(10, (w.height() - 24) / 2.0, 24, 24), value, s.primary,
                             colorops::at(s.onSurface, 0.42));
          paintMaterialIcon(p, icon,
                            QRectF(42, (w.height() - 18) / 2.0, 18, 18), colorops::at(s.onSurfaceVariant, dark ? 0.78 : 0.68));
          p.setFont(uiFont(12));
          const QString countText = QString::number(count) + QStringLiteral(" 个日历");
          const int countWidth = p.fontMetrics().horizontalAdvance(countText);
          p.setPen(s.onSurfaceVariant);
          p.drawText(QRectF(w.width() - 12 - countWidth, 0, countWidth, w.height()), Qt::AlignVCenter, countText);
          p.setFont(uiFont(14, 700));
          p.setPen(s.onSurface);
          const int nameWidth = w.width() - 68 - countWidth - 20;
          p.drawText(QRectF(68, 0, nameWidth, w.height()), Qt::AlignVCenter | Qt::AlignLeft,
                     p.fontMetrics().elidedText(name, Qt::ElideRight, nameWidth));
        },
        [this, accountId] { _toggleAccount(accountId); },
        [this, accountId](bool in) {
          if (in) _hoveredAccountId = accountId;
          else if (_hoveredAccountId == accountId) _hoveredAccountId.clear();
          update();
          scd::repaintRowsLater(this);
        });
    header->setObjectName(QStringLiteral("subscribed_account_") + accountId);
    header->setSplash(colorops::at(scheme().primary, 0.08), scd::headerShape);
    column->addWidget(header);
    auto* hairline = new scd::HoverRow(
        e, 1,
        [this](QPainter& p, scd::HoverRow& w) {
          p.fillRect(QRectF(12, 0.25, w.width() - 24, 0.5),
                     colorops::at(scheme().outlineVariant, scheme().isDark() ? 0.16 : 0.32));
        },
        {}, {});
    hairline->setCursor(Qt::ArrowCursor);
    column->addWidget(hairline);
    for (int i = 0; i < count; ++i) {
      const CalendarCategory c = account.calendars[i];
      const bool last = i == count - 1;
      auto* row = new scd::HoverRow(
          e, scd::kRowHeight,
          [this, c, last](QPainter& p, scd::HoverRow& w) {
            const ColorScheme& s = scheme();
            const QColor color = scd::calendarColor(c, s);
            if (w.hover() > 0)
              p.fillPath(scd::rowShape(QRectF(w.rect()), last),
                         colorops::at(s.primary, (s.isDark() ? 0.07 : 0.04) * w.hover()));
            scd::paintCheckBox(p, QRectF(10, (w.height() - 24) / 2.0, 24, 24), c.isEnabled, color, color);
            QPainterPath bar;
            bar.addRoundedRect(QRectF(50, (w.height() - 18) / 2.0, 5, 18), 2.5, 2.5);
            p.fillPath(bar, color);
            p.setFont(uiFont(13, 600));
            p.setPen(c.isEnabled ? s.onSurface : colorops::at(s.onSurfaceVariant, 0.72));
            const int nameWidth = w.width() - 63 - 12;
            p.drawText(QRectF(63, 0, nameWidth, w.height()), Qt::AlignVCenter | Qt::AlignLeft,
                       p.fontMetrics().elidedText(c.name, Qt::ElideRight, nameWidth));
          },
          [this, id = c.id] {
            if (!_busy) _toggleCategory(id);
          },
          [this, id = c.id](bool in) {
            if (in) _hoveredCategoryId = id;
            else if (_hoveredCategoryId == id) _hoveredCategoryId.clear();
            scd::repaintRowsLater(this);
          });
      row->setObjectName(QStringLiteral("subscribed_calendar_") + c.id);
      // A tap spreads a splash of the calendar's own colour.
      row->setSplash(colorops::at(scd::calendarColor(c, scheme()), 0.08),
                     [last](const QRectF& r) { return scd::rowShape(r, last); });
      column->addWidget(row);
    }
    _list->addWidget(card);
    _list->addSpacing(8);
  }
  _list->addStretch(1);
}

int SubscribedCalendarsBody::hostWindowHeight() const {
  // Made before its dialog places it, the body is a window of its own at first:
  // its height is no measure then.
  const QWidget* host = window();
  if (host == this || !host) return 800;
  return host->height();
}

void SubscribedCalendarsBody::applyHeight() {
  const int windowHeight = hostWindowHeight();
  setFixedHeight(bodyHeight(_listedAccounts, _listedCalendars, windowHeight));
  if (auto* scroll = findChild<QScrollArea*>()) {
    const bool always = thumbAlwaysShown(_listedAccounts, _listedCalendars, windowHeight);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    showScrollThumbOnlyWhileScrolling(scroll->verticalScrollBar(), !always);
  }
}

bool SubscribedCalendarsBody::event(QEvent* e) {
  if (e->type() == QEvent::ParentChange || e->type() == QEvent::Show) {
    // The window it now stands in decides its height, also as that window is resized.
    QWidget* host = window();
    if (host != _watchedWindow) {
      if (_watchedWindow) _watchedWindow->removeEventFilter(this);
      _watchedWindow = host != this ? host : nullptr;
      if (_watchedWindow) _watchedWindow->installEventFilter(this);
    }
    applyHeight();
  }
  return OvWidget::event(e);
}

bool SubscribedCalendarsBody::eventFilter(QObject* watched, QEvent* e) {
  if (watched == _watchedWindow && e->type() == QEvent::Resize) applyHeight();
  return OvWidget::eventFilter(watched, e);
}

void SubscribedCalendarsBody::_toggleCategory(const QString& categoryId) {
  if (_busy) return;
  auto category = calendarRegistry(engine()).getCategory(categoryId);
  if (!category) return;
  _busy = true;
  scd::storeInTurn(engine(), {{categoryId, !category->isEnabled}}, [self = QPointer(this)](const QString& error) {
    if (self) self->finishSwitch(error);
  });
  rebuild();
}

void SubscribedCalendarsBody::_toggleAccount(const QString& accountId) {
  if (_busy) return;
  const auto account = calendarRegistry(engine()).getAccount(accountId);
  if (!account || account->calendars.isEmpty()) return;
  // A partly or fully switched-off account goes fully on; a fully on one fully off.
  const bool target = _accountValue(*account) != true;
  QList<std::pair<QString, bool>> changes;
  for (const auto& c : account->calendars)
    if (c.isEnabled != target) changes.push_back({c.id, target});
  _busy = true;
  scd::storeInTurn(engine(), changes, [self = QPointer(this)](const QString& error) {
    if (self) self->finishSwitch(error);
  });
  rebuild();
}

void SubscribedCalendarsBody::finishSwitch(const QString& error) {
  _busy = false;
  if (!error.isEmpty()) engine().get<AdaptiveOperationFeedback>().error(this, QStringLiteral("日历开关未能保存：") + error);
  rebuild();
}

void SubscribedCalendarsBody::_refreshCalendarViews() { scd::refreshCalendarViews(engine()); }
