#include "desktop/ui/almanac_popup_app.h"
#include "app/theme/ui/theme_palette.h"

#include "almanac/almanac_card_manager.h"
#include "almanac/almanac_page_host.h"
#include "almanac/ui/almanac_page.h"
#include "almanac/ui/card_edit_page.h"
#include "app/theme/theme_provider.h"
#include "app/theme/ui/image_theme_background.h"
#include "app/theme/ui/image_theme_material.h"
#include "calendar/event/event_manager.h"
#include "common/image_blur.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/arrow_key_group.h"
#include "common/ui/material_icon.h"
#include "common/ui/ov_navigator.h"
#include "common/ui/ov_side_scroll_area.h"
#include "common/ui/ov_tween.h"
#include "common/ui/ov_paint.h"
#include "desktop/popup_window_geometry.h"
#include "engine/engine.h"
#include "settings/settings_manager.h"
#include "todo/todo_manager.h"
#include "utils/color_ops.h"

#include <QApplication>
#include <QEasingCurve>
#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVariantAnimation>


namespace almanac_popup_detail {

// The bar's own surface: the theme's surface, a little see-through over a
// blurred copy of the content behind it, with a hairline along its top. The
// copy is painted at a quarter of the size and blurred there (sigma 14 on
// screen), so it costs a strip of about 90 × 18 pixels a frame. Under a
// picture theme the surface is opaque and nothing is blurred.
class StatusBarSurface final : public QWidget {
 public:
  StatusBarSurface(Engine& engine, QWidget* parent) : QWidget(parent), _engine(engine) {}

  // The widget whose pixels lie behind the bar (a sibling below it).
  void setBackdrop(QWidget* backdrop) { _backdrop = backdrop; }
  [[nodiscard]] const QImage& lastBackdrop() const { return _lastBackdrop; }

 protected:
  void paintEvent(QPaintEvent*) override {
    const ThemeProvider& theme = _engine.get<ThemeProvider>();
    const ColorScheme& scheme = theme.scheme();
    QPainter p(this);
    const QColor surface =
        ImageThemeMaterial::chromeSurface(this, colorops::at(scheme.surface, theme.isDark() ? 0.72 : 0.78));
    if (surface.alpha() < 255) paintBlurredBackdrop(p);
    p.fillRect(rect(), surface);
    p.setPen(QPen(colorops::at(scheme.outline, theme.isDark() ? 0.25 : 0.18), 1));
    p.drawLine(QPointF(0, 0.5), QPointF(width(), 0.5));
  }

 private:
  static constexpr double kSigma = 14;
  static constexpr double kScale = 0.25;

  void paintBlurredBackdrop(QPainter& p) {
    _lastBackdrop = {};
    if (!_backdrop || !_backdrop->isVisible() || _backdrop->parentWidget() != parentWidget()) return;
    // The strip behind the bar and, above it, what the blur pulls in.
    const int reach = int(2 * kSigma);
    const QRect behind = geometry().adjusted(0, -reach, 0, 0).intersected(_backdrop->geometry());
    if (behind.isEmpty()) return;
    const QRect source = behind.translated(-_backdrop->pos());
    QImage small(QSize(std::max(1, int(std::ceil(behind.width() * kScale))), std::max(1, int(std::ceil(behind.height() * kScale)))),
                 QImage::Format_ARGB32_Premultiplied);
    small.fill(_engine.get<ThemeProvider>().scheme().surface);
    {
      QPainter sp(&small);
      sp.setRenderHint(QPainter::SmoothPixmapTransform);
      sp.scale(kScale, kScale);
      _backdrop->render(&sp, QPoint(), QRegion(source), QWidget::DrawChildren);
    }
    _lastBackdrop = blurredImage(small, kSigma * kScale);
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(behind.translated(-pos())), _lastBackdrop);
    p.restore();
  }

  Engine& _engine;
  QPointer<QWidget> _backdrop;
  QImage _lastBackdrop;
};

}  // namespace almanac_popup_detail

// --- PopupBarButton --------------------------------------------------------------

PopupBarButton::PopupBarButton(Engine& engine, QString icon, QString tooltip, int size, int iconSize, QWidget* parent)
    : QAbstractButton(parent), _engine(engine), _icon(std::move(icon)), _tooltip(std::move(tooltip)), _size(size),
      _iconSize(iconSize) {
  setFixedSize(size, size);
  setCursor(Qt::PointingHandCursor);
  setAccessibleName(_tooltip);
  setFocusPolicy(Qt::StrongFocus);
  _hoverAmount = new OvTween(this, [this] { update(); });
  _fillAmount = new OvTween(this, [this] { update(); });
  ovpaint::trackKeyboardFocus(this);
  _tooltipTimer.setSingleShot(true);
  _tooltipTimer.setInterval(tooltipDelayMs);
  connect(&_tooltipTimer, &QTimer::timeout, this, [this] {
    if (_hovered) showTooltip();
  });
}

void PopupBarButton::setIcon(const QString& icon) {
  _icon = icon;
  update();
}

void PopupBarButton::setTooltipText(const QString& text) {
  _tooltip = text;
  setAccessibleName(text);
  if (_shownTooltip) _shownTooltip->setText(text);
}

void PopupBarButton::setFilled(bool filled) {
  if (filled == _filled) return;
  _filled = filled;
  _fillAmount->animateTo(filled ? 1 : 0, changeMs);
}

void PopupBarButton::paintEvent(QPaintEvent*) {
  const ColorScheme& scheme = _engine.get<ThemeProvider>().scheme();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Plain: clear, the neutral colour at 9 % hovered; filled: the accent at 12 %,
  // 22 % hovered; glyph neutral or accent.
  const double hover = _hoverAmount->value();
  const double fill = _fillAmount->value();
  const QColor plain = colorops::at(scheme.onSurface, 0.09 * hover);
  const QColor selected = colorops::at(scheme.primary, 0.12 + 0.10 * hover);
  const QColor background = fill <= 0 ? plain : fill >= 1 ? selected : colorops::mix(plain, selected, fill);
  p.setPen(Qt::NoPen);
  p.setBrush(background);
  p.drawEllipse(QRectF(rect()));
  ovpaint::focusMark(p, *this, QRectF(rect()), height() / 2.0, scheme.primary);
  const QColor glyph = fill <= 0 ? scheme.onSurface : fill >= 1 ? scheme.primary : colorops::mix(scheme.onSurface, scheme.primary, fill);
  if (paintMaterialIcon(p, _icon, QRectF(rect()), _iconSize, glyph)) return;
  // Some catalogue names differ from the set's by their style suffix.
  QString other = _icon;
  if (other.endsWith(QLatin1String("_outline")))
    other += u'd';
  else if (other.endsWith(QLatin1String("_outlined")))
    other.chop(int(qstrlen("_outlined")));
  paintMaterialIcon(p, other, QRectF(rect()), _iconSize, glyph);
}

void PopupBarButton::enterEvent(QEnterEvent* event) {
  _hovered = true;
  _tooltipTimer.start();  // a pending one starts again
  _hoverAmount->animateTo(1, changeMs);
  QAbstractButton::enterEvent(event);
}

void PopupBarButton::leaveEvent(QEvent* event) {
  _hovered = false;
  _tooltipTimer.stop();
  removeTooltip();
  _hoverAmount->animateTo(0, changeMs);
  QAbstractButton::leaveEvent(event);
}

void PopupBarButton::mousePressEvent(QMouseEvent* event) {
  // The tooltip goes before the action runs.
  _tooltipTimer.stop();
  removeTooltip();
  QAbstractButton::mousePressEvent(event);
}

void PopupBarButton::hideEvent(QHideEvent* event) {
  _tooltipTimer.stop();
  removeTooltip();
  QAbstractButton::hideEvent(event);
}

void PopupBarButton::showTooltip() {
  removeTooltip();
  QWidget* overlay = window();
  auto* tip = new QLabel(_tooltip, overlay);
  tip->setAttribute(Qt::WA_TransparentForMouseEvents);
  tip->setStyleSheet(QStringLiteral("QLabel { color: white; background: rgba(20, 20, 20, 222); border-radius: 5px;"
                                    " padding: 3px 7px; font-size: 12px; }"));
  tip->adjustSize();
  // Its bottom centre 6 above the button's top centre, kept inside the window.
  const QPoint top = mapTo(overlay, QPoint(width() / 2, 0));
  int x = top.x() - tip->width() / 2;
  x = std::clamp(x, 2, std::max(2, overlay->width() - tip->width() - 2));
  tip->move(x, top.y() - 6 - tip->height());
  tip->show();
  tip->raise();
  _shownTooltip = tip;
}

void PopupBarButton::removeTooltip() {
  if (_shownTooltip) _shownTooltip->deleteLater();
  _shownTooltip = nullptr;
}

// --- AlmanacPopupApp --------------------------------------------------------------

AlmanacPopupApp::AlmanacPopupApp(Engine& engine, QWidget* parent)
    : QWidget(parent), _engine(engine), _state(engine.get<AlmanacPopupState>()) {
  setMouseTracking(true);
  setAttribute(Qt::WA_Hover);
  followThemePalette(engine, this);
  buildStatusBar();
  _reveal = new QVariantAnimation(this);
  _reveal->setDuration(200);
  _reveal->setEasingCurve(QEasingCurve::OutCubic);
  connect(_reveal, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    _revealValue = v.toDouble();
    layoutChildren();
  });
  _fade = new QVariantAnimation(this);
  _fade->setDuration(200);
  connect(_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    _fadeValue = v.toDouble();
    layoutChildren();
  });
  connect(&_state, &AlmanacPopupState::stateChanged, this, &AlmanacPopupApp::updateBar);
  // Start on the next turn: the host links this engine's channels after making the root.
  QPointer<AlmanacPopupApp> self(this);
  QTimer::singleShot(0, this, [self] {
    if (!self) return;
    if (QWidget* w = self->window(); w != self) {
      self->_watchedWindow = w;
      w->installEventFilter(self);
    }
    self->_state.initialize(self);
  });
}

AlmanacPopupApp::~AlmanacPopupApp() {
  if (_watchedWindow) _watchedWindow->removeEventFilter(this);
}

void AlmanacPopupApp::buildStatusBar() {
  _bar = new almanac_popup_detail::StatusBarSurface(_engine, this);
  _bar->setObjectName(QStringLiteral("popupStatusBar"));
  auto* row = new QHBoxLayout(_bar);
  row->setContentsMargins(12, 0, 12, 0);
  row->setSpacing(6);
  _pin = new PopupBarButton(_engine, QStringLiteral("push_pin_outlined"), QStringLiteral("固定窗口"), 32, 15, _bar);
  connect(_pin, &QAbstractButton::clicked, this, [this] { _state.setPinned(!_state.pinned()); });
  row->addWidget(_pin);

  // The tabs, centred and scrollable sideways when they do not fit.
  // A plain wheel turn moves them sideways.
  auto* scroll = new OvSideScrollArea(_bar);
  scroll->setObjectName(QStringLiteral("popupTabRow"));
  scroll->setFocusPolicy(Qt::NoFocus);
  scroll->setWidgetResizable(false);
  scroll->setAlignment(Qt::AlignCenter);
  scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  auto* pill = new QWidget;
  pill->setObjectName(QStringLiteral("popupTabPill"));
  const bool dark = _engine.get<ThemeProvider>().isDark();
  const QColor pillColor = colorops::at(_engine.get<ThemeProvider>().scheme().onSurface, dark ? 0.07 : 0.05);
  pill->setStyleSheet(QStringLiteral("#popupTabPill { background: %1; border-radius: 16px; }").arg(pillColor.name(QColor::HexArgb)));
  auto* tabsRow = new QHBoxLayout(pill);
  tabsRow->setContentsMargins(2, 2, 2, 2);
  tabsRow->setSpacing(2);
  for (const PopupNavTab& tab : popupNavigationTabs(_engine.get<SettingsManager>().mobileNavTabs())) {
    auto* button = new PopupBarButton(_engine, tab.icon, tab.label, 28, 14, pill);
    button->setObjectName(tab.id);
    connect(button, &QAbstractButton::clicked, this, [this, id = tab.id] { _state.openMainCalendarWithTabId(id); });
    tabsRow->addWidget(button);
    _tabButtons << button;
  }
  pill->adjustSize();
  scroll->setWidget(pill);
  scroll->setFixedHeight(36);
  row->addWidget(scroll, 1);

  _cards = new PopupBarButton(_engine, QStringLiteral("dashboard_customize_outlined"), QStringLiteral("卡片管理"), 32, 15,
                              _bar);
  connect(_cards, &QAbstractButton::clicked, this, [this] { openCardEditPage(); });
  row->addWidget(_cards);
  _settings = new PopupBarButton(_engine, QStringLiteral("settings_outlined"), QStringLiteral("设置"), 32, 15, _bar);
  connect(_settings, &QAbstractButton::clicked, this, [this] { _state.openMainCalendarThenSettings(); });
  row->addWidget(_settings);
  // The bar's buttons are one row for the arrows; the bar shows while one has the keys.
  QList<QWidget*> buttons{_pin};
  for (PopupBarButton* tab : _tabButtons) buttons << tab;
  buttons << _cards << _settings;
  new ArrowKeyGroup(_bar, buttons);
  for (QWidget* button : buttons) button->installEventFilter(this);
  updateBar();
}

bool AlmanacPopupApp::barHasFocus() const {
  const QWidget* focus = QApplication::focusWidget();
  return focus && _bar && _bar->isAncestorOf(focus);
}

QWidget* AlmanacPopupApp::statusBar() const { return _bar; }

QImage AlmanacPopupApp::statusBarBackdrop() const { return _bar->lastBackdrop(); }

bool AlmanacPopupApp::statusBarRevealed() const {
  return _state.cardHeight() != 0 || (_revealValue > 0.999 && _fadeValue > 0.999);
}

void AlmanacPopupApp::updateBar() {
  // Unpinned an outlined pin; pinned a solid one on its filled disc.
  _pin->setFilled(_state.pinned());
  _pin->setIcon(_state.pinned() ? QStringLiteral("push_pin_filled") : QStringLiteral("push_pin_outlined"));
  _pin->setTooltipText(_state.pinned() ? QStringLiteral("取消固定") : QStringLiteral("固定窗口"));
  // With cards the bar always shows; without, only while the pointer is inside
  // or the keys are on one of its buttons.
  const double want =
      _state.cardHeight() != 0 || ((_state.hovering() || barHasFocus()) && _state.popupVisible()) ? 1.0 : 0.0;
  if (_state.cardHeight() != 0) {
    _reveal->stop();
    _fade->stop();
    _revealValue = 1;
    _fadeValue = 1;
    layoutChildren();
  } else if (want != _revealValue &&
             (_reveal->state() != QAbstractAnimation::Running || _reveal->endValue().toDouble() != want)) {
    // It slides (easing out) and fades (linearly) together.
    for (auto [animation, from] : {std::pair{_reveal, _revealValue}, std::pair{_fade, _fadeValue}}) {
      animation->stop();
      animation->setStartValue(from);
      animation->setEndValue(want);
      animation->start();
    }
  }
  // A hidden popup draws nothing.
  setUpdatesEnabled(_state.popupVisible() || !_state.contentMounted());
  update();
}

void AlmanacPopupApp::layoutChildren() {
  if (_background) _background->setGeometry(rect());
  const int y = height() - int(std::round(statusBarHeight * _revealValue));
  _bar->setGeometry(0, y, width(), statusBarHeight);
  _bar->setVisible(_revealValue > 0.001);
  // Drawn through an opacity effect only while it fades: a bar in view draws as it is.
  auto* effect = qobject_cast<QGraphicsOpacityEffect*>(_bar->graphicsEffect());
  if (_fadeValue < 0.999 && _bar->isVisible()) {
    if (!effect) {
      effect = new QGraphicsOpacityEffect(_bar);
      _bar->setGraphicsEffect(effect);
    }
    effect->setOpacity(_fadeValue);
  } else if (effect) {
    _bar->setGraphicsEffect(nullptr);
  }
  _bar->raise();
  _bar->update();
}

void AlmanacPopupApp::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutChildren();
}

void AlmanacPopupApp::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), _engine.get<ThemeProvider>().scheme().surface);
}

bool AlmanacPopupApp::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _watchedWindow && event->type() == QEvent::WindowDeactivate) _state.onWindowBlur();
  if ((event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) && qobject_cast<PopupBarButton*>(watched)) {
    // A tab the keys reach beyond the row's fold comes into sight.
    if (event->type() == QEvent::FocusIn)
      for (QWidget* w = static_cast<QWidget*>(watched)->parentWidget(); w && w != _bar; w = w->parentWidget())
        if (auto* scroll = qobject_cast<QScrollArea*>(w)) scroll->ensureWidgetVisible(static_cast<QWidget*>(watched), 4, 0);
    updateBar();
  }
  return QWidget::eventFilter(watched, event);
}

void AlmanacPopupApp::enterEvent(QEnterEvent* event) {
  _state.setHovering(true);
  QWidget::enterEvent(event);
}

void AlmanacPopupApp::leaveEvent(QEvent* event) {
  _state.setHovering(false);
  QWidget::leaveEvent(event);
}

// --- PopupWindowSurface -------------------------------------------------------------

void AlmanacPopupApp::moveWindow(const QPointF& topLeft) { window()->move(topLeft.toPoint()); }

QPointF AlmanacPopupApp::windowPosition() const { return window()->pos(); }

void AlmanacPopupApp::setWindowHeight(double height) {
  window()->resize(int(popup_window_geometry::width), int(std::round(height)));
}

double AlmanacPopupApp::windowHeight() const { return window()->height(); }

bool AlmanacPopupApp::windowVisible() const { return window()->isVisible(); }

void AlmanacPopupApp::setAlwaysOnTop(bool on) {
  // The host keeps the popup above other windows whether pinned or not; a
  // pinned popup differs only in staying up when the user turns elsewhere.
  Q_UNUSED(on);
}

void AlmanacPopupApp::hideWindow() { window()->hide(); }

void AlmanacPopupApp::mountContent(std::function<void()> ready) {
  if (!_page) {
    // The almanac screen; everything it would change is asked of the main window.
    QPointer<AlmanacPopupState> state(&_state);
    const auto withState = [state](auto f) {
      return [state, f](auto&&... args) {
        if (state) f(*state, std::forward<decltype(args)>(args)...);
      };
    };
    AlmanacPageHost host;
    host.onOpenMainCalendar = withState([](AlmanacPopupState& s) { s.openMainCalendar(); });
    host.onNotifyMainRefresh = withState([](AlmanacPopupState& s) { s.notifyMainRefresh(); });
    host.onOpenMainCalendarThenCreate = withState([](AlmanacPopupState& s) { s.openMainCalendarThenCreate(); });
    host.onPopupCardHeightChanged = withState([](AlmanacPopupState& s, double h) { s.onPopupCardHeightChanged(h); });
    host.onPopupWeekViewChanged = withState([](AlmanacPopupState& s, bool week) { s.onPopupWeekViewChanged(week); });
    host.onOpenUserPanel = withState([](AlmanacPopupState& s) { s.openUserPanel(); });
    host.onShowEventInMainWindow = withState([](AlmanacPopupState& s, const QString& id, int y, int m, int d) {
      s.showEventInMainWindow(id, y, m, d);
    });
    host.onShowTodoInMainWindow = withState([](AlmanacPopupState& s, const QString& id) { s.showTodoInMainWindow(id); });
    host.onOpenDeepLink = [state](const QString& link, std::function<void(bool)> handled) {
      if (!state) return handled(false);
      state->openDeepLinkInMainWindow(link, std::move(handled));
    };
    host.onWeatherLogin = withState([](AlmanacPopupState& s) { s.weatherLoginInMainWindow(); });
    host.onWeatherRequestLocation = withState([](AlmanacPopupState& s) { s.weatherRequestLocationInMainWindow(); });
    host.onNeedOpenToolPage = withState([](AlmanacPopupState& s, const QString& page) { s.openToolPageInMainWindow(page); });
    host.onNeedSetArrangeCustomDate = [state](qint64 arrangeId, int year, int month, int day,
                                              std::optional<qint64> workId, std::function<void(bool)> done) {
      if (!state) return done(false);
      state->setArrangeCustomDateInMainWindow(arrangeId, year, month, day, workId, std::move(done));
    };
    _page = new AlmanacPage(_engine, _engine.get<EventManager>(), _engine.get<TodoManager>(), std::move(host));
    _navigator = new OvNavigator(_page);
    // The picture of an image theme fills the popup, stretched to its shape.
    _background = new ImageThemeBackground(_engine, _navigator, true, ImageThemeFit::fill, this);
    _background->lower();
    _bar->setBackdrop(_background);
    _background->show();
    layoutChildren();
  }
  // After its first frame.
  QTimer::singleShot(0, this, [ready = std::move(ready)] { ready(); });
}

void AlmanacPopupApp::openCardEditPage() {
  if (_cardEditOpen || !_navigator) return;
  _cardEditOpen = true;
  auto* page = new CardEditPage(_engine);
  // Closed: the main window gets the cards; with every card off the screen
  // becomes the calendar alone and says so.
  connect(page, &QObject::destroyed, this, [this] {
    _cardEditOpen = false;
    _state.notifyMainRefresh();
    if (!_engine.get<AlmanacCardManager>().getEnabledCards().isEmpty()) return;
    _state.onPopupCardHeightChanged(0);
    _engine.get<AdaptiveOperationFeedback>().show(this, QStringLiteral("已进入纯日历模式"),
                                                  AdaptiveOperationFeedbackType::info, 2000);
    QTimer::singleShot(300, this, [this] {
      if (_page) _page->returnToToday();
    });
  });
  _navigator->push(page);
}

void AlmanacPopupApp::rebuild() {
  updateBar();
  if (_page) _page->update();
}

void AlmanacPopupApp::returnToToday() {
  if (_page) _page->returnToToday();
}
