#include "settings/ui/home_widget_settings_widget.h"

#include "common/ui/material_icon.h"
#include "common/ui/ov_bool_control.h"
#include "common/ui/ov_paint.h"
#include "common/ui/ov_picker_button.h"
#include "common/ui/ov_tween.h"
#include "common/ui/setting_rows.h"
#include "common/ui/styled_tab_bar.h"
#include "engine/engine.h"
#include "home_widgets/ui/home_widget_catalog_gallery.h"
#include "home_widgets/widget_manager.h"
#include "settings/settings_manager.h"
#include "settings/ui/settings_phone_menu.h"
#include "utils/color_ops.h"
#include "utils/utils_app.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QSlider>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace home_widget_settings_detail {

constexpr WidgetTheme kThemes[] = {WidgetTheme::system, WidgetTheme::light, WidgetTheme::dark,
                                   WidgetTheme::frost,  WidgetTheme::nightBlue, WidgetTheme::mint};

// The theme cards in centred rows that wrap, 10 apart both ways; three to a row where they fit.
class ThemeSelector final : public QWidget {
 public:
  explicit ThemeSelector(QList<HomeWidgetThemeCard*> cards) : _cards(std::move(cards)) {
    for (auto* c : _cards) c->setParent(this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }
  static double cardWidth(double available) { return std::clamp((available - 20) / 3, 80.0, 120.0); }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override {
    const int perRow = perRowFor(w);
    const int rows = int((_cards.size() + perRow - 1) / perRow);
    return rows * 80 + (rows - 1) * 10 + 4;
  }
  QSize sizeHint() const override { return {400, heightForWidth(400)}; }
  // Never squeezed below the rows it holds at its width, so the next row starts under them.
  QSize minimumSizeHint() const override { return {80, heightForWidth(width() > 0 ? width() : 400)}; }

 protected:
  void resizeEvent(QResizeEvent*) override {
    // The rows wrap with the width; the column must give them the height they take.
    if (minimumHeight() != heightForWidth(width())) setMinimumHeight(heightForWidth(width()));
    const double cw = cardWidth(width());
    const int perRow = perRowFor(width());
    for (int i = 0; i < _cards.size(); ++i) {
      const int row = i / perRow, col = i % perRow;
      const int inRow = std::min<int>(perRow, int(_cards.size()) - row * perRow);
      const double rowWidth = inRow * cw + (inRow - 1) * 10;
      const double x = (width() - rowWidth) / 2 + col * (cw + 10);
      _cards[i]->setGeometry(QRectF(x, 2 + row * 90, cw, 80).toRect());
    }
  }

 private:
  int perRowFor(int w) const {
    const double cw = cardWidth(w);
    return std::max(1, int((w + 10) / (cw + 10)));
  }
  QList<HomeWidgetThemeCard*> _cards;
};

// The rounded note at the bottom of the settings tab.
class NoteBox final : public OvWidget {
 public:
  explicit NoteBox(Engine& engine) : OvWidget(engine) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(36, 12, 14, 12);
    auto* label = homeWidgetLabel(engine, QStringLiteral("所选主题将统一应用到所有桌面小组件。修改后小组件会在数秒内自动刷新。"), 12, 400,
                       colorops::at(scheme().onSurface, 0.5));
    label->setWordWrap(true);
    row->addWidget(label);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 12, 12);
    p.fillPath(path, colorops::at(scheme().primary, 0.06));
    paintMaterialIcon(p, QStringLiteral("info_outlined"), QRectF(12, 12, 18, 18), 16, colorops::at(scheme().onSurface, 0.5));
  }
};

}  // namespace home_widget_settings_detail

namespace hws = home_widget_settings_detail;

// ---- Theme card ----

HomeWidgetThemeCard::HomeWidgetThemeCard(Engine& engine, WidgetTheme theme, QWidget* parent)
    : QAbstractButton(parent), _engine(engine), _theme(theme) {
  setCheckable(true);
  setText(widgetThemeLabel(theme));
  setAccessibleName(widgetThemeLabel(theme));
  setObjectName(QStringLiteral("widget_theme_") + widgetThemeKey(theme));
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  ovpaint::trackKeyboardFocus(this);  // its ring shows for the keyboard's focus only
  _selection = new OvTween(this, [this] { update(); }, QEasingCurve::InOutCubic);
  connect(this, &QAbstractButton::toggled, this, [this](bool on) {
    const bool animate = _engine.get<ThemeProvider>().animationsEnabled() && isVisible();
    _selection->animateTo(on ? 1 : 0, animate ? kSelectionMs : 0);
  });
}

double HomeWidgetThemeCard::selection() const { return _selection->value(); }

bool HomeWidgetThemeCard::cardIsDark() const {
  return widgetThemeIsDarkForSystem(_theme, _engine.get<ThemeProvider>().systemDark());
}

void HomeWidgetThemeCard::paintEvent(QPaintEvent*) {
  const ColorScheme& s = _engine.get<ThemeProvider>().scheme();
  const bool dark = cardIsDark();
  QColor background = QColor::fromRgba(dark ? 0xFF212837 : 0xFFFAFAFA);
  QColor ink = QColor::fromRgba(dark ? 0xFFEEEEEE : 0xFF1A1A1A);
  if (_theme == WidgetTheme::frost) background.setAlphaF(0.75f);
  if (_theme == WidgetTheme::nightBlue) background = QColor::fromRgba(0xFF0D1540), ink = QColor::fromRgba(0xFFD4DCFA);
  if (_theme == WidgetTheme::mint) background = QColor::fromRgba(0xFFDFF5E6), ink = QColor::fromRgba(0xFF0F2A1B);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF card = QRectF(rect()).adjusted(2, 2, -2, -2);
  // Border and shadow between their unselected and selected looks.
  const double t = std::clamp(_selection->value(), 0.0, 1.0);
  const QColor shadow = colorops::mix(colorops::at(Qt::black, 0.04), colorops::at(s.primary, 0.18), t);
  const double blur = 6 + 2 * t;
  // The shadow: rings fading outwards over the blur, a little below the card.
  p.setPen(Qt::NoPen);
  constexpr int kRings = 4;
  for (int i = kRings; i >= 1; --i) {
    const double spread = blur / 4 * i / kRings;
    QColor ring = shadow;
    ring.setAlphaF(shadow.alphaF() * 2 / kRings);
    p.setBrush(ring);
    p.drawRoundedRect(card.translated(0, 1.5).adjusted(-spread, -spread, spread, spread), 14 + spread, 14 + spread);
  }
  p.setBrush(background);
  p.setPen(QPen(colorops::mix(colorops::at(s.outlineVariant, 0.4), s.primary, t), 1 + 1.5 * t));
  p.drawRoundedRect(card, 14, 14);
  // A sketch of a widget: a dot and a bar, a row of two shorter bars, the label.
  p.setPen(Qt::NoPen);
  const double x = card.left() + 12, y = card.top() + 14;
  p.setBrush(ink);
  p.drawEllipse(QRectF(x, y, 8, 8));
  p.fillRect(QRectF(x + 12, y + 2, 24, 4), colorops::at(ink, 0.4));
  p.fillRect(QRectF(x, y + 16, 16, 3), colorops::at(ink, 0.2));
  p.fillRect(QRectF(x + 20, y + 16, 10, 3), colorops::at(ink, 0.15));
  p.setFont(_engine.get<ThemeProvider>().font(11, isChecked() ? 600 : 400));
  p.setPen(isChecked() ? ink : colorops::at(ink, 0.7));
  p.drawText(QRectF(x, card.bottom() - 26, card.width() - 24, 18), Qt::AlignLeft | Qt::AlignVCenter, text());
  if (ovpaint::hasKeyboardFocus(*this)) {
    p.setPen(QPen(colorops::at(s.primary, 0.6), 1, Qt::DotLine));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(card.adjusted(3, 3, -3, -3), 11, 11);
  }
}

// ---- Settings widget ----

const QSet<QString>& HomeWidgetSettingsWidget::upcomingKinds() {
  static const QSet<QString> kinds = {QStringLiteral("UpcomingEventWidget"), QStringLiteral("UpcomingEventWidgetSmall"),
                                      QStringLiteral("UpcomingEventWidgetMedium"), QStringLiteral("UpcomingEventWidgetLarge")};
  return kinds;
}

const QSet<QString>& HomeWidgetSettingsWidget::calendarKinds() {
  static const QSet<QString> kinds = {
      QStringLiteral("CalendarWidget"),         QStringLiteral("CalendarWidgetMedium"), QStringLiteral("TodayCalendarWidget"),
      QStringLiteral("MiniCalendarWidget"),     QStringLiteral("ThreeDayScheduleWidget"), QStringLiteral("WeekScheduleWidget"),
      QStringLiteral("MonthAgendaWidget"),      QStringLiteral("MonthScheduleWidget"),  QStringLiteral("OverviewWidget")};
  return kinds;
}

HomeWidgetSettingsWidget::HomeWidgetSettingsWidget(Engine& engine, bool asPage, QWidget* parent)
    : OvWidget(engine, parent), _asPage(asPage) {
  setObjectName(QStringLiteral("home_widget_settings"));
  // Started, not awaited: the pipeline queues a reload asked for during another.
  _reload = [&engine](const Kinds& kinds) { engine.get<WidgetManager>().updateWidgetNow(kinds); };
  auto& appearance = engine.get<WidgetAppearanceManager>();
  auto& settings = engine.get<SettingsManager>();
  _theme = appearance.theme();
  _opacity = appearance.opacity();
  _showOtherMonth = appearance.showOtherMonth;
  _upcomingDays = settings.get(Setting::upcomingWidgetDays);
  _infoShowQuickActions = settings.get(Setting::infoWidgetShowQuickActions);
  _widgetShowSeconds = settings.get(Setting::widgetShowSeconds);

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, asPage ? 8 : 16, 0, 0);
  root->setSpacing(8);
  _tabs = new OvTabController(2, 0, this);
  auto* bar = new StyledTabBar(engine, _tabs, {QStringLiteral("添加小组件"), QStringLiteral("外观与设置")});
  bar->setFixedWidth(260);
  bar->setObjectName(QStringLiteral("home_widget_tabs"));
  root->addWidget(bar, 0, Qt::AlignHCenter);
  _stack = new QStackedWidget;
  _gallery = new HomeWidgetCatalogGallery(engine, _theme, _opacity, previewIsDark(), asPage);
  _stack->addWidget(_gallery);
  _stack->addWidget(buildSettingsTab(asPage));
  root->addWidget(_stack, 1);
  connect(_tabs, &OvTabController::indexChanged, _stack, &QStackedWidget::setCurrentIndex);
  // The system's appearance is read again when it changes: the "跟随系统" card and the previews follow.
  connect(&engine.get<ThemeProvider>(), &ThemeProvider::themeChanged, this, [this] {
    _gallery->setAppearance(_theme, _opacity, previewIsDark());
    for (auto* card : _cards) card->update();
  });
}

void HomeWidgetSettingsWidget::showTab(int index) { _tabs->setIndex(index); }

bool HomeWidgetSettingsWidget::previewIsDark() const {
  return widgetThemeIsDarkForSystem(_theme, engine().get<ThemeProvider>().systemDark());
}

HomeWidgetThemeCard* HomeWidgetSettingsWidget::themeCard(WidgetTheme theme) const {
  for (auto* c : _cards)
    if (c->widgetTheme() == theme) return c;
  return nullptr;
}

QWidget* HomeWidgetSettingsWidget::buildSettingsTab(bool asPage) {
  Engine& e = engine();
  auto* tab = new QWidget;
  auto* outer = new QVBoxLayout(tab);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* content = new QWidget;
  outer->addWidget(makeSettingsScroll(e, content));
  auto* centring = new QHBoxLayout(content);
  const int side = asPage ? 20 : 24;
  centring->setContentsMargins(side, 16, side, 16);
  auto* holder = new QWidget;
  holder->setObjectName(QStringLiteral("home_widget_settings_column"));
  if (!asPage) holder->setMaximumWidth(520);
  // The column never gives up height to a short window: the page scrolls instead of
  // pressing its rows onto one another.
  holder->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
  centring->addWidget(holder, 1, Qt::AlignTop | (asPage ? Qt::Alignment() : Qt::AlignHCenter));
  auto* column = new QVBoxLayout(holder);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  const QColor ink = scheme().onSurface;

  column->addWidget(homeWidgetLabel(e, QStringLiteral("主题风格"), 14, 600, ink));
  auto* group = new QButtonGroup(holder);
  group->setExclusive(true);
  for (WidgetTheme t : hws::kThemes) {
    auto* card = new HomeWidgetThemeCard(e, t);
    card->setChecked(t == _theme);
    group->addButton(card);
    connect(card, &QAbstractButton::clicked, this, [this, t] { chooseTheme(t); });
    _cards << card;
  }
  column->addWidget(new hws::ThemeSelector(_cards));
  column->addSpacing(8);

  auto* opacityRow = new QHBoxLayout;
  opacityRow->addWidget(homeWidgetLabel(e, QStringLiteral("背景不透明度"), 14, 600, ink));
  opacityRow->addStretch(1);
  _percent = homeWidgetLabel(e, QString(), 14, 600, scheme().primary);
  _percent->setObjectName(QStringLiteral("widget_opacity_percent"));
  opacityRow->addWidget(_percent);
  column->addLayout(opacityRow);
  _slider = new QSlider(Qt::Horizontal);
  _slider->setObjectName(QStringLiteral("widget_opacity_slider"));
  _slider->setRange(0, 20);  // steps of 0.05
  _slider->setSingleStep(1);
  _slider->setPageStep(1);
  _slider->setAccessibleName(QStringLiteral("背景不透明度"));
  _slider->setMinimumHeight(24);  // the 16-pixel thumb stands out of the 3-pixel track
  _slider->setStyleSheet(QStringLiteral("QSlider::groove:horizontal { height: 3px; background: %1; border-radius: 1px; }"
                                        "QSlider::sub-page:horizontal { background: %2; border-radius: 1px; }"
                                        "QSlider::handle:horizontal { width: 16px; height: 16px; margin: -7px 0;"
                                        " border-radius: 8px; background: %2; }")
                             .arg(colorops::at(scheme().primary, 0.25).name(QColor::HexArgb), scheme().primary.name()));
  connect(_slider, &QSlider::valueChanged, this, &HomeWidgetSettingsWidget::onSliderValue);
  connect(_slider, &QSlider::sliderReleased, this, [this] { save(); });
  column->addWidget(_slider);
  showOpacity();
  auto* hint = homeWidgetLabel(e, QStringLiteral("透明度由读取数据的桌面小组件程序应用，效果取决于该程序。"), 11, 400,
                         colorops::at(ink, 0.4));
  hint->setObjectName(QStringLiteral("widget_opacity_hint"));
  hint->setWordWrap(true);
  column->addWidget(hint);

  QList<OvPickerItem> days;
  for (int d = 1; d <= 30; ++d) days << OvPickerItem{QString::number(d), QString::number(d) + QStringLiteral("天")};
  _picker = makeSettingPicker(e, QString::number(_upcomingDays) + QStringLiteral("天"), days,
                              QString::number(_upcomingDays), [this](const QString& key) { chooseUpcomingDays(key); });
  _picker->setObjectName(QStringLiteral("widget_upcoming_days"));
  // The rows: a 13 title over an 11 subtitle in the ink at 0.45.
  SettingRowStyle rowLook;
  rowLook.titleSize = 13;
  rowLook.subtitleSize = 11;
  rowLook.subtitleColor = colorops::at(ink, 0.45);
  column->addWidget(new SettingOptionTile(e, QStringLiteral("最近事件范围"), QStringLiteral("控制最近事件小组件展示的天数（1-30 天）"),
                                          _picker, {}, rowLook));
  auto* other = new SettingSwitchTile(e, QStringLiteral("日历显示其他月份"), QStringLiteral("日历小组件是否显示非当前月份的日期"),
                                      _showOtherMonth, [this](bool on) { setShowOtherMonth(on); }, rowLook);
  _otherMonth = other->control();
  column->addWidget(other);
  auto* seconds = new SettingSwitchTile(e, QStringLiteral("聚合小组件显示秒"),
                                        QStringLiteral("同时控制超大号聚合和中号聚合信息的时钟；开启后由系统更新秒数"),
                                        _widgetShowSeconds, [this](bool on) { setShowSeconds(on); }, rowLook);
  _seconds = seconds->control();
  column->addWidget(seconds);
  auto* quick = new SettingSwitchTile(e, QStringLiteral("信息组件快捷导航"), QStringLiteral("聚合信息小组件底部的快捷操作按钮"),
                                      _infoShowQuickActions, [this](bool on) { setShowQuickActions(on); }, rowLook);
  _quickActions = quick->control();
  column->addWidget(quick);
  column->addSpacing(6);
  column->addWidget(new hws::NoteBox(e));
  column->addStretch(1);
  return tab;
}

void HomeWidgetSettingsWidget::showOpacity() {
  const QSignalBlocker block(_slider);
  _slider->setValue(int(std::lround(_opacity * 20)));
  _percent->setText(QString::number(std::lround(_opacity * 100)) + u'%');
}

void HomeWidgetSettingsWidget::onSliderValue(int value) {
  _opacity = std::clamp(value / 20.0, 0.0, 1.0);
  _percent->setText(QString::number(std::lround(_opacity * 100)) + u'%');
  _gallery->setAppearance(_theme, _opacity, previewIsDark());
  // A drag stores on release; a key or wheel step has no release, so it stores at once.
  if (!_slider->isSliderDown()) save();
}

void HomeWidgetSettingsWidget::chooseTheme(WidgetTheme theme) {
  Utils::playVibration();
  _theme = theme;
  if (theme == WidgetTheme::frost) _opacity = 0.75;
  else if (_opacity < 1.0) _opacity = 1.0;
  if (auto* card = themeCard(theme)) card->setChecked(true);
  showOpacity();
  _gallery->setAppearance(_theme, _opacity, previewIsDark());
  save();
}

void HomeWidgetSettingsWidget::chooseUpcomingDays(const QString& key) {
  bool ok = false;
  const int days = key.toInt(&ok);
  _upcomingDays = std::clamp(ok ? days : 14, 1, 30);
  _picker->setLabel(QString::number(_upcomingDays) + QStringLiteral("天"), QString::number(_upcomingDays));
  engine().get<SettingsManager>().set(Setting::upcomingWidgetDays, _upcomingDays);
  save(upcomingKinds());
}

void HomeWidgetSettingsWidget::setShowOtherMonth(bool on) {
  _showOtherMonth = on;
  _otherMonth->setValue(on);
  save(calendarKinds());
}

void HomeWidgetSettingsWidget::setShowSeconds(bool on) {
  _widgetShowSeconds = on;
  _seconds->setValue(on);
  engine().get<SettingsManager>().set(Setting::widgetShowSeconds, on);
  save(QSet<QString>{QStringLiteral("InfoWidget"), QStringLiteral("OverviewWidget")});
}

void HomeWidgetSettingsWidget::setShowQuickActions(bool on) {
  _infoShowQuickActions = on;
  _quickActions->setValue(on);
  auto& settings = engine().get<SettingsManager>();
  (void)settings.set(Setting::infoWidgetShowQuickActions, on);
  save(QSet<QString>{QStringLiteral("InfoWidget")});
}

void HomeWidgetSettingsWidget::save(const Kinds& kinds) {
  auto& appearance = engine().get<WidgetAppearanceManager>();
  appearance.setTheme(_theme);
  appearance.setOpacity(_opacity);
  appearance.showOtherMonth = _showOtherMonth;
  engine().get<SettingsManager>().notifyChanged();
  if (_reload) _reload(kinds);
}

QWidget* HomeWidgetSettingsPage::create(Engine& engine) {
  return makeSettingsPhonePage(engine, QStringLiteral("桌面小组件"), new HomeWidgetSettingsWidget(engine, true));
}
