#include "almanac/ui/almanac_page.h"
#include "common/ui/ov_scale_fade.h"

#include "almanac/almanac_card_manager.h"
#include "almanac/almanac_page_geometry.h"
#include "almanac/ui/almanac_month_grid.h"
#include "almanac/ui/cards/almanac_banner_ad_card.h"
#include "almanac/ui/cards/almanac_card_container.h"
#include "almanac/ui/cards/almanac_detail_card.h"
#include "almanac/ui/cards/date_info_card.h"
#include "almanac/ui/cards/schedule_card.h"
#include "almanac/ui/cards/tools_card.h"
#include "almanac/ui/cards/upcoming_events_card.h"
#include "almanac/ui/cards/weather_card.h"
#include "app/theme/theme_provider.h"
#include "app/theme/ui/image_theme_material.h"
#include "calendar/create_schedule_port.h"
#include "calendar/event/event_manager.h"
#include "calendar/month_view/month_event_work_queue.h"
#include "calendar/month_view/month_grid_notifiers.h"
#include "calendar/ui/month_view/single_week_widget.h"
#include "calendar/ui/year_view/year_view.h"
#include "common/ov_panel_colors.h"
#include "common/ui/material_icon.h"
#include "common/ui/ov_app_bar_action_button.h"
#include "common/ui/ov_pager.h"
#include "engine/engine.h"
#include "remote_config/remote_config_manager.h"
#include "settings/settings_manager.h"
#include "todo/todo_manager.h"
#include "user/network_image_cache.h"
#include "user/user_manager.h"
#include "utils/color_ops.h"
#include "utils/utils_app.h"
#include "weather/weather_manager.h"

#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace G = AlmanacPageGeometry;

namespace {

constexpr double kAlmanacAppBarHeight = 50;
constexpr int kAlmanacSnapIdleMs = 150;

DateTime almanacDateTime(const DateTriple& d) { return DateTime::local(d.year, d.month, d.day); }

int almanacMonthKey(const DateTriple& d) { return d.year * 12 + d.month - 1; }

}  // namespace

namespace {

// A plain box that paints a background with rounded lower corners.
class AlmanacRoundedBox final : public QWidget {
 public:
  explicit AlmanacRoundedBox(std::function<QColor(const QWidget*)> color) : _color(std::move(color)) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    const QColor c = _color(this);
    // Square above, rounded below.
    p.fillRect(QRectF(r.left(), r.top(), r.width(), std::max(0.0, r.height() - 16)), c);
    QPainterPath lower;
    lower.addRoundedRect(QRectF(r.left(), std::max(r.top(), r.bottom() - 32), r.width(), std::min(32.0, r.height())), 16, 16);
    p.fillPath(lower, c);
  }

 private:
  std::function<QColor(const QWidget*)> _color;
};

QColor almanacPanelColor(Engine& engine, const QWidget* ctx) {
  const ColorScheme& s = engine.get<ThemeProvider>().scheme();
  return ImageThemeMaterial::pageBackground(ctx, s.isDark() ? OvPanelColors::desktopMainPanel(s) : s.surface);
}

// The scrolling content: the page background behind the calendar and the cards.
class AlmanacPageContent final : public QWidget {
 public:
  explicit AlmanacPageContent(Engine& engine) : _engine(engine) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), almanacPanelColor(_engine, this));
  }

 private:
  Engine& _engine;
};

}  // namespace

// The weekday labels: seven equal cells in the order of the week-start setting.
class AlmanacPage::WeekLabels final : public QWidget {
 public:
  explicit WeekLabels(Engine& engine) : _engine(engine) { setFixedHeight(int(G::kWeekLabelsHeight)); }

 protected:
  void paintEvent(QPaintEvent*) override {
    const auto& theme = _engine.get<ThemeProvider>();
    QPainter p(this);
    p.fillRect(rect(), almanacPanelColor(_engine, this));
    p.setFont(theme.font(12));
    p.setPen(colorops::at(theme.scheme().onSurface, 0.6));
    const QStringList labels = _engine.get<SettingsManager>().getWeekList();
    const double w = width() / 7.0;
    for (int i = 0; i < labels.size() && i < 7; ++i)
      p.drawText(QRectF(i * w, 0, w, height()), Qt::AlignCenter, labels[i]);
  }

 private:
  Engine& _engine;
};

// The popup's app bar: the avatar, the month title between its arrows, and
// the return-to-today and new-event buttons.
class AlmanacPage::AppBar final : public QWidget {
 public:
  AppBar(Engine& engine, AlmanacPage* page) : QWidget(page), _engine(engine), _page(page) {
    setFixedHeight(int(kAlmanacAppBarHeight));
    setMouseTracking(true);
    auto button = [&](const QString& icon, double iconSize, bool filled, std::function<void()> action,
                      const QString& tooltip) {
      auto* b = OvAppBarActionButton::icon(engine, OvIconSource(icon), [action] {
        Utils::playVibration();
        action();
      }, tooltip, buttonOptions(iconSize, filled), this);
      _styles.push_back({b, iconSize, filled});
      return b;
    };
    _prev = button(QStringLiteral("chevron_left"), 18, false, [page] { page->jumpMonth(-1); }, QStringLiteral("上月"));
    _next = button(QStringLiteral("chevron_right"), 18, false, [page] { page->jumpMonth(1); }, QStringLiteral("下月"));
    _today = button(QStringLiteral("reply"), 16, true, [page] { page->returnToToday(); }, QStringLiteral("返回今天"));
    _add = button(QStringLiteral("add"), 18, false, [page] { page->createEvent(); }, QStringLiteral("新建日程"));
    // The buttons' colours come from the theme: a change restyles them at once.
    connect(&engine.get<ThemeProvider>(), &ThemeProvider::themeChanged, this, [this] {
      for (const ButtonStyle& style : _styles) style.button->setOptions(buttonOptions(style.iconSize, style.filled));
    });
    _prev->setObjectName(QStringLiteral("almanac_prev_month"));
    _next->setObjectName(QStringLiteral("almanac_next_month"));
    _today->setObjectName(QStringLiteral("almanac_return_today"));
    _add->setObjectName(QStringLiteral("almanac_new_event"));
    connect(&engine.get<NetworkImageCache>(), &NetworkImageCache::imageLoaded, this, qOverload<>(&QWidget::update));
  }

  void refresh() {
    const bool yearOpen = _page->isYearViewOpen();
    _prev->setVisible(!yearOpen);
    _next->setVisible(!yearOpen);
    _today->setVisible(!yearOpen && !(_page->selectedDate() == _page->today()));
    relayout();
    update();
  }

  [[nodiscard]] QRectF titleRect() const {
    const QFont f = _engine.get<ThemeProvider>().font(15, 600);
    const double w = QFontMetricsF(f).horizontalAdvance(_page->title()) + 12;
    return QRectF((width() - w) / 2, (height() - 28) / 2.0, w, 28);
  }
  [[nodiscard]] QRectF avatarRect() const { return QRectF(12, (height() - 28) / 2.0, 28, 28); }

  [[nodiscard]] OvAppBarActionOptions buttonOptions(double iconSize, bool filled) const {
    const ColorScheme& s = _engine.get<ThemeProvider>().scheme();
    OvAppBarActionOptions o;
    o.buttonSize = 28;
    o.iconSize = iconSize;
    if (filled) {
      o.backgroundColor = colorops::at(s.primary, 0.12);
      o.foregroundColor = s.primary;
    } else {
      o.foregroundColor = s.onSurface;
    }
    o.hoverColor = s.surfaceVariant.isValid() ? s.surfaceVariant : s.surface;
    return o;
  }

 protected:
  void resizeEvent(QResizeEvent*) override { relayout(); }

  void paintEvent(QPaintEvent*) override {
    const auto& theme = _engine.get<ThemeProvider>();
    const ColorScheme& s = theme.scheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), almanacPanelColor(_engine, this));
    p.setFont(theme.font(15, 600));
    p.setPen(s.onSurface);
    p.drawText(titleRect(), Qt::AlignCenter, _page->title());
    // The avatar: the user's picture, else a person (outlined when not signed in).
    const QRectF avatar = avatarRect();
    p.setPen(Qt::NoPen);
    p.setBrush(colorops::at(s.primary, 0.10));
    p.drawEllipse(avatar);
    const auto& users = _engine.get<UserManager>();
    QImage picture;
    if (users.currentUser && !users.currentUser->headUrl.isEmpty())
      picture = _engine.get<NetworkImageCache>().image(users.currentUser->headUrl);
    if (!picture.isNull()) {
      QPainterPath clip;
      clip.addEllipse(avatar);
      p.save();
      p.setClipPath(clip);
      const QSizeF size = QSizeF(picture.size()).scaled(avatar.size(), Qt::KeepAspectRatioByExpanding);
      p.drawImage(QRectF(avatar.center() - QPointF(size.width() / 2, size.height() / 2), size), picture);
      p.restore();
    } else {
      const bool outlined = !users.currentUser || users.isSessionExpired ||
                            (!users.isDemoSession && !(users.token && !users.token->isEmpty()));
      paintMaterialIcon(p, outlined ? QStringLiteral("person_outline") : QStringLiteral("person"), avatar, 17.36,
                        s.primary);
    }
  }

  void mouseMoveEvent(QMouseEvent* e) override {
    const bool over = titleRect().contains(e->position()) || avatarRect().contains(e->position());
    setCursor(over ? Qt::PointingHandCursor : Qt::ArrowCursor);
  }

  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() != Qt::LeftButton) return;
    if (titleRect().contains(e->position())) {
      Utils::playVibration();
      _page->toggleYearView();
    } else if (avatarRect().contains(e->position())) {
      Utils::playVibration();
      AlmanacPageHost::call(_page->_host.onOpenUserPanel);
    }
  }

 private:
  void relayout() {
    const int y = (height() - 28) / 2;
    const QRectF title = titleRect();
    _prev->move(int(title.left()) - 28, y);
    _next->move(int(title.right()), y);
    int x = width() - 8 - 28;
    _add->move(x, y);
    x -= 28;
    _today->move(x, y);
  }

  Engine& _engine;
  AlmanacPage* _page;
  OvAppBarActionButton* _prev;
  OvAppBarActionButton* _next;
  OvAppBarActionButton* _today;
  OvAppBarActionButton* _add;
  struct ButtonStyle {
    OvAppBarActionButton* button;
    double iconSize;
    bool filled;
  };
  std::vector<ButtonStyle> _styles;
};

AlmanacPage::AlmanacPage(Engine& engine, EventManager& events, TodoManager& todos, AlmanacPageHost host,
                         QWidget* parent)
    : QWidget(parent),
      _engine(engine),
      _events(events),
      _todos(todos),
      _host(std::move(host)),
      _cards(engine.get<AlmanacCardManager>()),
      _monthQueue(std::make_unique<MonthEventWorkQueue>()),
      _selected(today()) {
  setObjectName(QStringLiteral("almanac_page"));
  _appBar = new AppBar(engine, this);
  _body = new QWidget(this);
  _weekLabels = new WeekLabels(engine);
  _weekLabels->setParent(_body);

  _scroll = new QScrollArea(_body);
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _scroll->setWidgetResizable(false);
  _content = new AlmanacPageContent(engine);
  _scroll->setWidget(_content);
  _calendarBox = new AlmanacRoundedBox([&engine](const QWidget* w) { return almanacPanelColor(engine, w); });
  _calendarBox->setParent(_content);
  _monthPager = new OvPager(_calendarBox);
  _dayPager = new OvPager(_content);

  _weekStrip = new AlmanacRoundedBox([&engine](const QWidget* w) {
    return ImageThemeMaterial::stickyWeekSurface(w, engine.get<ThemeProvider>().scheme().surface);
  });
  _weekStrip->setParent(_body);
  _weekStripLabels = new WeekLabels(engine);
  _weekStripLabels->setParent(_weekStrip);
  _weekPager = new OvPager(_weekStrip);
  _weekStripOpacity = new QGraphicsOpacityEffect(_weekStrip);
  _weekStripOpacity->setOpacity(0);
  _weekStrip->setGraphicsEffect(_weekStripOpacity);
  _weekStrip->setAttribute(Qt::WA_TransparentForMouseEvents, true);
  _weekStrip->hide();

  // Each pager holds the unit before, the current one and the one after: it rests on the middle.
  for (OvPager* pager : {_monthPager, _dayPager, _weekPager}) pager->jumpTo(1);
  connect(_dayPager, &OvPager::scrollEnded, this, &AlmanacPage::handleDayPageChanged);
  connect(_monthPager, &OvPager::scrollStarted, this, [this] {
    _monthQueue->beginScroll();
    _monthQueue->deferForScroll();
  });
  connect(_monthPager, &OvPager::scrollUpdated, this, [this] { _monthQueue->deferForScroll(); });
  connect(_monthPager, &OvPager::scrollEnded, this, [this](int index) {
    _monthQueue->endScroll();
    handleMonthPageChanged(index);
  });
  connect(_weekPager, &OvPager::scrollEnded, this, &AlmanacPage::handleWeekPageChanged);

  // The outer scroll: track direction and the strip, snap when let go.
  _snapIdle.setSingleShot(true);
  _snapIdle.setInterval(kAlmanacSnapIdleMs);
  connect(&_snapIdle, &QTimer::timeout, this, [this] {
    if (QGuiApplication::mouseButtons() != Qt::NoButton) return _snapIdle.start();
    snapCalendarScrollIfNeeded();
  });
  _snapAnimation.setDuration(350);
  _snapAnimation.setEasingCurve(QEasingCurve::OutCubic);
  connect(&_snapAnimation, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& v) { _scroll->verticalScrollBar()->setValue(int(std::lround(v.toDouble()))); });
  connect(&_snapAnimation, &QVariantAnimation::finished, this, [this] {
    _snapping = false;
    // The settled offset is the last one (the direction stays as it was).
    _lastOuterOffset = _scroll->verticalScrollBar()->value();
  });
  connect(_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &AlmanacPage::onScroll);

  // Observers: every one does nothing once the page is gone (Qt disconnects it).
  connect(&events, &EventManager::changeCounterChanged, this, &AlmanacPage::scheduleRebuild);
  connect(&todos.changeCounter, &ChangeCounter::changed, this, [this] {
    _events.clearDayCache();
    scheduleRebuild();
  });
  connect(&engine.get<SettingsManager>(), &SettingsManager::changed, this, [this] {
    clearMonthCache();
    scheduleRebuild();
  });
  connect(&engine.get<UserManager>().authStateVersion, &ChangeCounter::changed, this, [this] {
    clearMonthCache();
    scheduleRebuild();
  });
  connect(&_cards.changeCounter, &ChangeCounter::changed, this, &AlmanacPage::scheduleRebuild);
  connect(&engine.get<RemoteConfigManager>(), &RemoteConfigManager::changed, this, &AlmanacPage::scheduleRebuild);
  connect(&engine.get<WeatherManager>(), &WeatherManager::weatherRevisionChanged, this, &AlmanacPage::scheduleRebuild);
  connect(&engine.get<ThemeProvider>(), &ThemeProvider::themeChanged, this, [this] {
    clearMonthCache();
    scheduleRebuild();
  });

  engine.get<MonthGridNotifiers>().setSelectedDay(almanacDateTime(_selected));
  rebuild();
}

AlmanacPage::~AlmanacPage() {
  _monthQueue->dispose();
  // The grids hold the queue: they go first, those waiting for a later delete too.
  _monthCache.clear();
  qDeleteAll(findChildren<AlmanacMonthGrid*>());
}

DateTriple AlmanacPage::today() const {
  const DateTime now = DateTime::now(_engine.clock());
  return {now.year(), now.month(), now.day()};
}

QString AlmanacPage::title() const {
  if (_yearView) return QStringLiteral("%1年").arg(_yearViewYear);
  return QStringLiteral("%1年%2月").arg(_selected.year).arg(_selected.month);
}

QList<AlmanacCardType> AlmanacPage::enabledCards() const {
  QList<AlmanacCardType> types;
  for (const AlmanacCardConfig& c : _cards.getEnabledCards()) types << c.type;
  return types;
}

double AlmanacPage::cardPageHeight(const DateTriple& date) const {
  const QList<AlmanacCardType> types = enabledCards();
  G::DayFacts facts;
  if (types.contains(AlmanacCardType::schedule))
    facts.scheduleItems = int(_events.getEventsForDay(almanacDateTime(date)).size());
  if (types.contains(AlmanacCardType::weather))
    facts.hasWeather = _engine.get<WeatherManager>().getWeatherForDate(almanacDateTime(date)).has_value();
  if (types.contains(AlmanacCardType::tools)) facts.toolTiles = int(ToolsCard::offeredTools(_engine).size());
  return G::cardPageHeight(types, facts, window() ? window()->width() : width(), _bannerHeight);
}

AlmanacBannerAdCard* AlmanacPage::banner() const {
  return _dayPages[1] ? _dayPages[1]->findChild<AlmanacBannerAdCard*>() : nullptr;
}

void AlmanacPage::reportBannerVisibility() {
  AlmanacBannerAdCard* card = banner();
  if (!card || _pure || card->height() <= 0) return;
  const QRect viewport(_scroll->viewport()->mapToGlobal(QPoint(0, 0)), _scroll->viewport()->size());
  const QRect box(card->mapToGlobal(QPoint(0, 0)), card->size());
  const QRect seen = viewport.intersected(box);
  card->reportVisibleFraction(seen.isEmpty() ? 0 : double(seen.height()) / box.height());
}

double AlmanacPage::monthRowHeight() const {
  const auto& settings = _engine.get<SettingsManager>();
  return G::monthRowHeight(
      G::displayedMonthRowCount(_selected.year, _selected.month, settings.get(Setting::weekStart), settings.get(Setting::showOtherMonthDates)));
}

double AlmanacPage::selectedRowPosition() const {
  return G::selectedRowPosition(_selected, _engine.get<SettingsManager>().get(Setting::weekStart), monthRowHeight());
}

double AlmanacPage::collapsedOffset() const {
  return G::collapsedCalendarOffset(G::kCalendarHeight, monthRowHeight(), selectedRowPosition(),
                                    _scroll->verticalScrollBar()->maximum());
}

YearView* AlmanacPage::yearView() const { return static_cast<YearView*>(_yearView.data()); }

QWidget* AlmanacPage::dayColumn(int index) const { return _dayPages[size_t(index)]; }

AlmanacMonthGrid* AlmanacPage::monthGrid(int index) const {
  return qobject_cast<AlmanacMonthGrid*>(_monthPager->page(index));
}

// --- Selection --------------------------------------------------------------

void AlmanacPage::applySelectedDate(const DateTriple& date) {
  if (date == _selected) return;
  _selected = date;
  _engine.get<MonthGridNotifiers>().setSelectedDay(almanacDateTime(date));
  rebuild();
}

void AlmanacPage::navigateToDate(const DateTriple& date) { applySelectedDate(date); }

void AlmanacPage::returnToToday() {
  _pendingMonthTarget.reset();
  applySelectedDate(today());
  _monthAnimating = false;
  _monthPager->jumpTo(1);
  _dayPager->jumpTo(1);
  _weekPager->jumpTo(1);
  _appBar->refresh();
}

void AlmanacPage::jumpMonth(int delta) {
  if (_monthAnimating) return;
  if (!_monthPager->isVisible()) {
    applySelectedDate(G::shiftMonth(_selected, delta));
    _dayPager->jumpTo(1);
    return;
  }
  _monthAnimating = true;
  _monthPager->animateTo(delta < 0 ? 0 : 2, _engine.get<ThemeProvider>().animationsEnabled() ? 260 : 1);
}

void AlmanacPage::onMonthDayTapped(int gridYear, int gridMonth, int year, int month, int day) {
  if (year == gridYear && month == gridMonth) {
    applySelectedDate({year, month, day});
    return;
  }
  if (_monthAnimating) return;
  _pendingMonthTarget = DateTriple{year, month, day};
  _monthAnimating = true;
  const bool before = DateTime::daysFromCivil(year, month, day) < DateTime::daysFromCivil(gridYear, gridMonth, 1);
  _monthPager->animateTo(before ? 0 : 2, _engine.get<ThemeProvider>().animationsEnabled() ? 260 : 1);
}

void AlmanacPage::onWeekDayTapped(int year, int month, int day) {
  _weekPager->jumpTo(1);
  applySelectedDate({year, month, day});
}

void AlmanacPage::handleDayPageChanged(int index) {
  if (index == 1) return;
  const DateTriple next = G::shiftDay(_selected, index == 0 ? -1 : 1);
  _dayPager->jumpTo(1);
  applySelectedDate(next);
}

void AlmanacPage::handleMonthPageChanged(int index) {
  _monthAnimating = false;
  if (index == 1) {
    _pendingMonthTarget.reset();
    return;
  }
  const DateTriple next = _pendingMonthTarget.value_or(G::shiftMonth(_selected, index == 0 ? -1 : 1));
  _pendingMonthTarget.reset();
  _monthPager->jumpTo(1);
  applySelectedDate(next);
}

void AlmanacPage::handleWeekPageChanged(int index) {
  if (index == 1) return;
  const int weekStart = _engine.get<SettingsManager>().get(Setting::weekStart);
  // The first day of the neighbouring week, not the same weekday.
  const DateTriple next = G::shiftDay(G::weekStartDate(_selected, weekStart), index == 0 ? -7 : 7);
  _weekPager->jumpTo(1);
  applySelectedDate(next);
}

// --- Building ---------------------------------------------------------------

void AlmanacPage::scheduleRebuild() {
  if (_rebuildScheduled) return;
  _rebuildScheduled = true;
  QMetaObject::invokeMethod(this, [this] {
    _rebuildScheduled = false;
    rebuild();
  }, Qt::QueuedConnection);
}

void AlmanacPage::clearMonthCache() {
  for (AlmanacMonthGrid* grid : std::as_const(_monthCache)) grid->deleteLater();
  _monthCache.clear();
}

ArrangeEditContext AlmanacPage::arrangeEditContext() const {
  // The popup window holds copies of the plans: its shift changes go to the main window.
  return ArrangeEditContext{.isDesktopPopup = _engine.kind() == EngineKind::almanacPopup,
                            .onNeedOpenToolPage = _host.onNeedOpenToolPage,
                            .onNeedSetArrangeCustomDate = _host.onNeedSetArrangeCustomDate};
}

AlmanacMonthGrid* AlmanacPage::monthPage(const DateTriple& date) {
  const int key = almanacMonthKey(date);
  if (auto* grid = _monthCache.value(key)) return grid;
  auto* grid = new AlmanacMonthGrid(_engine, _events, date.year, date.month, _monthQueue.get(), _monthPager);
  grid->arrangeEdit = arrangeEditContext();
  const int y = date.year, m = date.month;
  grid->onDaySelect = [this, y, m](int year, int month, int day) { onMonthDayTapped(y, m, year, month, day); };
  _monthCache.insert(key, grid);
  return grid;
}

void AlmanacPage::rebuildMonthPages() {
  const int selectedKey = almanacMonthKey(_selected);
  for (auto it = _monthCache.begin(); it != _monthCache.end();) {
    if (std::abs(it.key() - selectedKey) > 1) {
      it.value()->deleteLater();
      it = _monthCache.erase(it);
    } else {
      ++it;
    }
  }
  _monthPager->setPages(monthPage(G::shiftMonth(_selected, -1)), monthPage(_selected), monthPage(G::shiftMonth(_selected, 1)));
}

void AlmanacPage::rebuildWeekPages() {
  const auto& settings = _engine.get<SettingsManager>();
  const double rowHeight = monthRowHeight();
  for (auto& page : _weekPages)
    if (page) page->deleteLater();
  for (int i = 0; i < 3; ++i) {
    const DateTriple start = G::shiftWeek(_selected, i - 1, settings.get(Setting::weekStart));
    auto* strip = new SingleWeekWidget(_engine, _events, almanacDateTime(start), rowHeight,
                                       settings.get(Setting::dayFontSize), settings.get(Setting::lunarFontSize), _weekPager);
    strip->setObjectName(QStringLiteral("week_%1_%2_%3").arg(start.year).arg(start.month).arg(start.day));
    strip->arrangeEdit = arrangeEditContext();
    connect(strip, &SingleWeekWidget::daySelected, this, &AlmanacPage::onWeekDayTapped);
    _weekPages[size_t(i)] = strip;
  }
  _weekPager->setPages(_weekPages[0], _weekPages[1], _weekPages[2]);
}

QWidget* AlmanacPage::buildCard(AlmanacCardType type, const DateTriple& date) {
  switch (type) {
    case AlmanacCardType::date: return new DateInfoCard(_engine, date, _events, _host.onOpenUserPanel);
    case AlmanacCardType::schedule: return new ScheduleCard(_engine, date, _events, _todos, _host);
    case AlmanacCardType::almanac: return new AlmanacDetailCard(_engine, date);
    case AlmanacCardType::upcomingEvents: return new UpcomingEventsCard(_engine, _events, _todos, _host);
    case AlmanacCardType::weather: return new WeatherCard(_engine, almanacDateTime(date), _host);
    case AlmanacCardType::tools:
      return new ToolsCard(_engine, _events, _todos, _host, [this] { openShareMiniProgram(); });
  }
  return nullptr;
}

QWidget* AlmanacPage::buildDayCards(const DateTriple& date) {
  auto* column = new AlmanacCardColumn(_engine);
  column->setObjectName(QStringLiteral("cards_%1_%2_%3").arg(date.year).arg(date.month).arg(date.day));
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(12, 0, 12, 24);
  layout->setSpacing(0);
  const QList<AlmanacCardType> types = enabledCards();
  // The banner goes after the first card, or first when there is none.
  auto addBanner = [&] {
    if (!_bannerAd.enabled) return;
    layout->addWidget(new AlmanacBannerAdCard(_engine, _bannerAd, _host));
    layout->addSpacing(10);
  };
  if (types.isEmpty()) addBanner();
  for (int i = 0; i < types.size(); ++i) {
    if (QWidget* card = buildCard(types[i], date)) {
      layout->addWidget(card);
      layout->addSpacing(10);
    }
    if (i == 0) addBanner();
  }
  layout->addStretch(1);
  return column;
}

void AlmanacPage::rebuildDayPages() {
  for (auto& page : _dayPages)
    if (page) page->deleteLater();
  for (int i = 0; i < 3; ++i) _dayPages[size_t(i)] = buildDayCards(G::shiftDay(_selected, i - 1));
  _dayPager->setPages(_dayPages[0], _dayPages[1], _dayPages[2]);
}

void AlmanacPage::reportCardHeight() {
  if (_heightReportQueued) return;
  _heightReportQueued = true;
  // After the frame, and only while the page is still there: the height as it
  // stands then, so the changes of one turn (a build, a resize) make one report.
  QPointer<AlmanacPage> self(this);
  QMetaObject::invokeMethod(this, [self] {
    if (!self) return;
    self->_heightReportQueued = false;
    const double height = self->_pure ? 0 : self->cardPageHeight(self->_selected);
    if (height == self->_lastReportedCardHeight) return;
    self->_lastReportedCardHeight = height;
    AlmanacPageHost::call(self->_host.onPopupCardHeightChanged, height);
  }, Qt::QueuedConnection);
}

void AlmanacPage::rebuild() {
  _pure = _cards.getEnabledCards().isEmpty();
  const auto& users = _engine.get<UserManager>();
  _bannerAd = _engine.get<RemoteConfigManager>().resolveAlmanacBannerAd(
      users.currentUser ? std::optional<qint64>(users.currentUser->id) : std::nullopt);
  _bannerHeight.reset();
  if (_bannerAd.enabled && !_pure) {
    // The column is cut at its estimate: the banner is counted in it.
    AlmanacBannerAdCard measure(_engine, _bannerAd, {});
    _bannerHeight = measure.heightForWidth(std::max(0, width() - 24));
  }
  rebuildMonthPages();
  if (_pure) {
    for (auto& page : _dayPages)
      if (page) page->deleteLater();
    _dayPages = {};
    reportCardHeight();
    if (_weekStripVisible) {
      QPointer<AlmanacPage> self(this);
      QMetaObject::invokeMethod(this, [self] {
        if (!self || !self->_weekStripVisible) return;
        self->_weekStripProgress = 0;
        self->setWeekViewVisible(false);
        self->layoutBody();
      }, Qt::QueuedConnection);
    }
  } else {
    rebuildDayPages();
    rebuildWeekPages();
    _dayPagerHeight = std::max({cardPageHeight(G::shiftDay(_selected, -1)), cardPageHeight(_selected),
                                cardPageHeight(G::shiftDay(_selected, 1))});
    reportCardHeight();
  }
  _appBar->refresh();
  layoutBody();
  QPointer<AlmanacPage> self(this);
  QMetaObject::invokeMethod(this, [self] {
    if (self) self->reportBannerVisibility();
  }, Qt::QueuedConnection);
}

// --- Geometry and scrolling -------------------------------------------------

void AlmanacPage::resizeEvent(QResizeEvent*) {
  _appBar->setGeometry(0, 0, width(), int(kAlmanacAppBarHeight));
  _body->setGeometry(0, int(kAlmanacAppBarHeight), width(), std::max(0, height() - int(kAlmanacAppBarHeight)));
  // The tools card's estimate follows the window's width.
  if (!_pure) {
    const double h = std::max({cardPageHeight(G::shiftDay(_selected, -1)), cardPageHeight(_selected),
                               cardPageHeight(G::shiftDay(_selected, 1))});
    if (h != _dayPagerHeight) {
      _dayPagerHeight = h;
      reportCardHeight();
    }
  }
  layoutBody();
}

void AlmanacPage::showEvent(QShowEvent*) { layoutBody(); }

void AlmanacPage::layoutBody() {
  const int w = _body->width();
  const int h = _body->height();
  _weekLabels->setGeometry(0, 0, w, int(G::kWeekLabelsHeight));
  const int below = int(G::kWeekLabelsHeight);
  if (_pure) {
    _scroll->hide();
    _weekStrip->hide();
    if (_calendarBox->parentWidget() != _body) _calendarBox->setParent(_body);
    _calendarBox->setGeometry(0, below, w, std::max(0, h - below));
    _calendarBox->show();
  } else {
    if (_calendarBox->parentWidget() != _content) _calendarBox->setParent(_content);
    _scroll->setGeometry(0, below, w, std::max(0, h - below));
    _scroll->show();
    _content->resize(w, int(G::kCalendarHeight + G::kCalendarGap + _dayPagerHeight));
    _calendarBox->setGeometry(0, 0, w, int(G::kCalendarHeight));
    _calendarBox->show();
    _dayPager->setGeometry(0, int(G::kCalendarHeight + G::kCalendarGap), w, int(_dayPagerHeight));
    const int rowHeight = int(std::lround(monthRowHeight()));
    _weekStrip->setGeometry(0, 0, w, int(G::kWeekLabelsHeight) + rowHeight);
    _weekStripLabels->setGeometry(0, 0, w, int(G::kWeekLabelsHeight));
    _weekPager->setGeometry(0, int(G::kWeekLabelsHeight), w, rowHeight);
    _weekStrip->raise();
  }
  // The grid keeps 12 px above its rows (the calendar's top padding).
  _monthPager->setGeometry(0, 12, w, std::max(0, _calendarBox->height() - 12));
  if (_yearView) {
    _yearView->setGeometry(0, 0, w, h);
    _yearView->raise();
  }
  if (_yearFade) {
    _yearFade->setGeometry(0, 0, w, h);
    _yearFade->raise();
  }
  updateWeekStrip(_scroll->verticalScrollBar()->value());
}

void AlmanacPage::onScroll(int offset) {
  if (offset != _lastOuterOffset && !_snapping) {
    _lastScrollForward = offset > _lastOuterOffset;
    _lastOuterOffset = offset;
  }
  updateWeekStrip(offset);
  reportBannerVisibility();
  if (!_snapping) _snapIdle.start();
}

void AlmanacPage::updateWeekStrip(double offset) {
  if (_pure) return;
  _weekStripProgress = G::weekStripProgress(offset, selectedRowPosition());
  _weekStripOpacity->setOpacity(_weekStripProgress);
  // The effect draws the strip through a picture: only while it fades.
  _weekStripOpacity->setEnabled(_weekStripProgress < 1);
  _weekStrip->setVisible(_weekStripProgress > 0);
  _weekStrip->setAttribute(Qt::WA_TransparentForMouseEvents, _weekStripProgress < 1);
  setWeekViewVisible(_weekStripProgress >= 1);
}

void AlmanacPage::setWeekViewVisible(bool visible) {
  if (visible == _weekStripVisible) return;
  _weekStripVisible = visible;
  AlmanacPageHost::call(_host.onPopupWeekViewChanged, visible);
  if (visible) _weekPager->jumpTo(1);
}

void AlmanacPage::snapCalendarScrollIfNeeded() {
  if (_snapping || _pure) return;
  const double offset = _scroll->verticalScrollBar()->value();
  const auto target = G::snapTarget(offset, _lastScrollForward, collapsedOffset());
  if (!target) return;
  if (!_engine.get<ThemeProvider>().animationsEnabled()) {
    _snapping = true;
    _scroll->verticalScrollBar()->setValue(int(std::lround(*target)));
    _snapping = false;
    _lastOuterOffset = _scroll->verticalScrollBar()->value();
    return;
  }
  _snapping = true;
  _snapAnimation.stop();
  _snapAnimation.setStartValue(offset);
  _snapAnimation.setEndValue(*target);
  _snapAnimation.start();
}

// --- The year view, creation and share --------------------------------------

void AlmanacPage::closeYearView() {
  if (!_yearView) return;
  if (_yearFade) delete _yearFade.data();
  if (_engine.get<ThemeProvider>().animationsEnabled() && _yearView->isVisible()) {
    // Out: the view's picture fades while it shrinks (200 ms, ease-in cubic).
    auto* fade = new OvScaleFade(_yearView->grab(), false, 200, QEasingCurve::InCubic, {}, _body);
    fade->setObjectName(QStringLiteral("almanacYearFade"));
    fade->setGeometry(_yearView->geometry());
    fade->show();
    fade->raise();
    _yearFade = fade;
  }
  _yearView->deleteLater();
  _yearView = nullptr;
}

void AlmanacPage::toggleYearView() {
  if (_yearView) {
    closeYearView();
  } else {
    _yearViewYear = _selected.year;
    YearView::Options options;
    options.initialDate = almanacDateTime(_selected);
    options.isDesktop = false;
    options.onYearChanged = [this](int year) {
      _yearViewYear = year;
      _appBar->update();
    };
    options.onSelect = [this](int year, int month) { selectYearViewMonth(year, month); };
    auto* view = new YearView(_engine, options, _body);
    view->setObjectName(QStringLiteral("yearView"));
    _yearView = view;
    if (_yearFade) delete _yearFade.data();
    view->show();
    if (_engine.get<ThemeProvider>().animationsEnabled()) {
      // Shown unseen for one turn, so that it lays out and scrolls to its year;
      // then its picture fades in, and the view itself shows when that is done.
      auto* unseen = new QGraphicsOpacityEffect(view);
      unseen->setOpacity(0);
      view->setGraphicsEffect(unseen);
      QPointer<QWidget> shown(view);
      QTimer::singleShot(0, this, [this, shown] {
        if (!shown || shown != _yearView) return;
        shown->setGraphicsEffect(nullptr);
        const QPixmap picture = shown->grab();
        shown->hide();
        // In: its picture fades in while it grows (260 ms, ease-out cubic).
        auto* fade = new OvScaleFade(picture, true, 260, QEasingCurve::OutCubic, [shown] {
          if (shown) {
            shown->show();
            shown->raise();
          }
        }, _body);
        fade->setObjectName(QStringLiteral("almanacYearFade"));
        fade->setGeometry(shown->geometry());
        fade->show();
        fade->raise();
        _yearFade = fade;
      });
    }
  }
  _appBar->refresh();
  layoutBody();
}

void AlmanacPage::selectYearViewMonth(int year, int month) {
  const int day = std::clamp(_selected.day, 1, CalendarManager::getMonthDays(year, month));
  closeYearView();
  applySelectedDate({year, month, day});
  _appBar->refresh();
  layoutBody();
}

void AlmanacPage::createEvent() {
  if (_pure) return AlmanacPageHost::call(_host.onOpenMainCalendarThenCreate);
  CreateScheduleOptions options;
  options.style = ShowStyle::bottom;
  options.initTime = CreateSchedulePort::resolveSuggestedInitTime(almanacDateTime(_selected), DateTime::now(_engine.clock()));
  options.showSpecialTabs = true;
  QPointer<AlmanacPage> self(this);
  const AlmanacPageHost host = _host;
  options.onClosed = [self, host] {
    AlmanacPageHost::call(host.onNotifyMainRefresh);
    if (self) self->scheduleRebuild();
  };
  _engine.get<CreateSchedulePort>().show(this, std::move(options));
}

void AlmanacPage::openShareMiniProgram() { AlmanacPageHost::call(_host.onNeedOpenToolPage, QStringLiteral("share_manager")); }
