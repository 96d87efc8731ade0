#pragma once

#include "almanac/almanac_card_config.h"
#include "almanac/almanac_page_host.h"
#include "arrange/arrange_quick_edit.h"
#include "calendar/calendar_manager.h"
#include "remote_config/remote_banner_ad_config.h"

#include <QHash>
#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

#include <memory>
#include <optional>

class AlmanacBannerAdCard;
class AlmanacCardManager;
class AlmanacMonthGrid;
class OvPager;
class Engine;
class EventManager;
class MonthEventWorkQueue;
class QGraphicsOpacityEffect;
class QScrollArea;
class TodoManager;
class YearView;

// The almanac screen of the menu-bar popup window: the month calendar of the
// selected day, under it a horizontally paged column of that day's cards, and a
// one-week strip that fades in when the calendar scrolls out of view. With no
// card enabled it is a pure calendar. Everything that needs the main window
// goes through the host's callbacks; the page writes nothing itself.
//
//   AlmanacPageHost host;
//   host.onPopupCardHeightChanged = [](double h) { … };
//   auto* page = new AlmanacPage(engine, engine.get<EventManager>(), engine.get<TodoManager>(), host);
//
// Put it inside an OvNavigator: cards push their pages onto the nearest one.
class AlmanacPage final : public QWidget {
  Q_OBJECT

 public:
  AlmanacPage(Engine& engine, EventManager& events, TodoManager& todos, AlmanacPageHost host,
              QWidget* parent = nullptr);
  ~AlmanacPage() override;

  [[nodiscard]] const DateTriple& selectedDate() const { return _selected; }
  [[nodiscard]] bool isPureCalendarMode() const { return _pure; }
  [[nodiscard]] bool isYearViewOpen() const { return bool(_yearView); }
  [[nodiscard]] bool isWeekStripVisible() const { return _weekStripVisible; }
  [[nodiscard]] double weekStripProgress() const { return _weekStripProgress; }
  [[nodiscard]] double lastReportedCardHeight() const { return _lastReportedCardHeight; }
  [[nodiscard]] double dayPagerHeight() const { return _dayPagerHeight; }
  [[nodiscard]] QList<AlmanacCardType> enabledCards() const;
  // The card height estimate of a day (the column the popup window sizes itself by).
  [[nodiscard]] double cardPageHeight(const DateTriple& date) const;
  [[nodiscard]] QString title() const;

  [[nodiscard]] OvPager* monthPager() const { return _monthPager; }
  [[nodiscard]] OvPager* dayPager() const { return _dayPager; }
  [[nodiscard]] OvPager* weekPager() const { return _weekPager; }
  [[nodiscard]] QScrollArea* outerScroll() const { return _scroll; }
  [[nodiscard]] QWidget* dayColumn(int index) const;  // 0 the day before, 1 the selected day, 2 the day after
  [[nodiscard]] AlmanacMonthGrid* monthGrid(int index) const;
  [[nodiscard]] YearView* yearView() const;
  // The year view's picture while it fades in or out (none otherwise).
  [[nodiscard]] QWidget* yearViewFade() const { return _yearFade; }
  [[nodiscard]] int cachedMonthCount() const { return int(_monthCache.size()); }
  // The promotion of the selected day's column, when one shows.
  [[nodiscard]] AlmanacBannerAdCard* banner() const;
  // Tells the selected day's banner how much of it is in view.
  void reportBannerVisibility();

  void navigateToDate(const DateTriple& date);
  // Selects today and puts every pager back on its centre page.
  void returnToToday();
  void jumpMonth(int delta);
  // A tap on a day of the month grid of (year, month).
  void onMonthDayTapped(int gridYear, int gridMonth, int year, int month, int day);
  void onWeekDayTapped(int year, int month, int day);
  void toggleYearView();
  void selectYearViewMonth(int year, int month);
  void createEvent();
  void openShareMiniProgram();
  // The outer scroll was let go: settle on the whole calendar or the collapsed strip.
  void snapCalendarScrollIfNeeded();
  [[nodiscard]] double collapsedOffset() const;
  [[nodiscard]] double selectedRowPosition() const;
  [[nodiscard]] double monthRowHeight() const;

 protected:
  void resizeEvent(QResizeEvent*) override;
  void showEvent(QShowEvent*) override;

 private:
  class AppBar;
  class WeekLabels;

  void applySelectedDate(const DateTriple& date);
  void scheduleRebuild();
  void rebuild();
  void rebuildMonthPages();
  void rebuildWeekPages();
  void rebuildDayPages();
  void reportCardHeight();
  void closeYearView();
  void layoutBody();
  [[nodiscard]] QWidget* buildDayCards(const DateTriple& date);
  [[nodiscard]] QWidget* buildCard(AlmanacCardType type, const DateTriple& date);
  [[nodiscard]] AlmanacMonthGrid* monthPage(const DateTriple& date);
  [[nodiscard]] ArrangeEditContext arrangeEditContext() const;
  void onScroll(int offset);
  void updateWeekStrip(double offset);
  void setWeekViewVisible(bool visible);
  void handleDayPageChanged(int index);
  void handleMonthPageChanged(int index);
  void handleWeekPageChanged(int index);
  void clearMonthCache();
  [[nodiscard]] DateTriple today() const;

  Engine& _engine;
  EventManager& _events;
  TodoManager& _todos;
  AlmanacPageHost _host;
  AlmanacCardManager& _cards;
  std::unique_ptr<MonthEventWorkQueue> _monthQueue;

  DateTriple _selected;
  std::optional<DateTriple> _pendingMonthTarget;
  bool _monthAnimating = false;
  bool _pure = false;
  bool _rebuildScheduled = false;

  AppBar* _appBar = nullptr;
  QWidget* _body = nullptr;
  WeekLabels* _weekLabels = nullptr;
  QScrollArea* _scroll = nullptr;
  QWidget* _content = nullptr;
  QWidget* _calendarBox = nullptr;
  OvPager* _monthPager = nullptr;
  OvPager* _dayPager = nullptr;
  QWidget* _weekStrip = nullptr;
  WeekLabels* _weekStripLabels = nullptr;
  OvPager* _weekPager = nullptr;
  QGraphicsOpacityEffect* _weekStripOpacity = nullptr;
  QPointer<QWidget> _yearView;  // a YearView while open
  QPointer<QWidget> _yearFade;  // its picture while it fades in or out
  int _yearViewYear = 0;

  RemoteBannerAdConfig _bannerAd;
  QHash<int, AlmanacMonthGrid*> _monthCache;  // year × 12 + month − 1
  std::array<QPointer<QWidget>, 3> _dayPages;
  std::array<QPointer<QWidget>, 3> _weekPages;
  double _dayPagerHeight = 0;
  std::optional<double> _bannerHeight;  // the banner's height in the column, when one shows
  double _lastReportedCardHeight = -1;
  bool _heightReportQueued = false;

  // Outer scroll and the sticky strip.
  double _lastOuterOffset = 0;
  bool _lastScrollForward = false;
  bool _snapping = false;
  QTimer _snapIdle;
  QVariantAnimation _snapAnimation;
  bool _weekStripVisible = false;
  double _weekStripProgress = 0;
};
