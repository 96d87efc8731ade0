#pragma once

#include "calendar/event/event_manager.h"
#include "calendar/ui/calendar_view_registry.h"
#include "time/date_time.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class Engine;
class OvStyledMenu;
class QHBoxLayout;
class QVBoxLayout;
class ShowDateChangeNotifier;
class TodoManager;
class CalendarPage;
class CalendarSliderWidget;

// What the calendar page is made with, besides its engine and event store.
struct CalendarPageOptions {
  bool isPreview = false;
  std::optional<CalendarView> initView;  // none: the remembered view
  std::optional<DateTime> initDate;      // none: now
  std::optional<QList<EventPtr>> initEventList;
  std::optional<double> minMonthHeight;
  // The to-do store of the page's entries; none: the engine's.
  TodoManager* todoManager = nullptr;
  std::function<void(CalendarView)> onSelectCalendarViewCallback;
  std::function<void(bool landscape)> onOrientationChanged;
  std::function<void(bool on)> onShareSelectionModeChanged;
  QList<CalendarView> showViews = {CalendarView::day,   CalendarView::days3, CalendarView::week,
                                   CalendarView::month, CalendarView::year,  CalendarView::list};
};

// The home page's calendar page, reachable by other screens of the window (the
// year view opening a month, the month title, sharing from the home page).
class CalendarPageKey final {
 public:
  explicit CalendarPageKey(Engine&) {}
  QPointer<CalendarPage> page;
};

// The calendar tab: one of six views for one shared shown date, with the
// toolbar (title, view selector, date selector), a filter banner and the
// sidebar. Views are made by the engine's CalendarViewRegistry; a view without
// a page shows an empty body.
class CalendarPage final : public QWidget, public CalendarEntryHandler {
  Q_OBJECT

 public:
  CalendarPage(Engine& engine, EventManager& events, CalendarPageOptions options = {}, QWidget* parent = nullptr);
  ~CalendarPage() override;

  [[nodiscard]] CalendarView currentView() const { return _currentView; }
  [[nodiscard]] ShowDateChangeNotifier& showDateChangeNotifier() const { return *_showDate; }
  [[nodiscard]] bool isPreview() const { return _options.isPreview; }
  [[nodiscard]] bool sidebarCollapsed() const { return _sidebarCollapsed; }
  [[nodiscard]] bool shareSelectionMode() const { return _shareSelectionMode; }
  [[nodiscard]] bool landscapeMode() const { return _landscapeMode; }
  [[nodiscard]] EventManager& eventManager() const { return _events; }
  // The widget of the current view's page; null when the view has no page.
  [[nodiscard]] QWidget* currentViewWidget() const { return _viewWidget; }
  [[nodiscard]] QWidget* toolbar() const { return _toolbar; }
  [[nodiscard]] QWidget* filterBanner() const { return _banner; }
  [[nodiscard]] CalendarSliderWidget* sidebar() const { return _sidebar; }

  // A view selector's choice (also for a view already current).
  void selectView(CalendarView view);
  void showMonthViewForDate(const DateTime& date);
  void showYearViewForDate(const DateTime& date);
  // The toolbar's date commands, on the current view.
  void onToday();
  void onPrevious();
  void onNext();
  // Other screens' requests to show a date (EventManager::navigateToDate).
  void navigateTo(const DateTime& date);
  void setSidebarCollapsed(bool collapsed);

  // Share selection: the agenda list ticks items into the window's share
  // basket while the mode is on.
  // Turns the mode on (or shows the list again) with the agenda list.
  void enterShareSelectionMode();
  // Cancel: empties the basket and leaves the mode.
  void exitShareSelectionMode();
  // Opens the share picker on the selection (nothing for an empty basket).
  void finishShareSelection();
  // The toolbar's share action: the share picker, or the mode for an empty basket.
  void openCalendarShare();
  void openScheduleAudit();
  // The overflow menu of the toolbar's actions.
  void showCalendarActionsMenu();
  [[nodiscard]] OvStyledMenu* actionsMenu() const;  // the open overflow menu, or null
  [[nodiscard]] QWidget* shareButton() const { return _shareButton; }

  // Entry actions the views hand to the page.
  void openEntry(const Event& entry, QWidget* source, QPoint globalAnchor) override;
  void openEntryMenu(const Event& entry, QWidget* source, QPoint globalPos,
                     std::optional<DateTime> day = std::nullopt) override;
  void deleteEntry(const Event& entry, QWidget* source, std::optional<DateTime> day = std::nullopt) override;
  void openDay(const DateTime& day, QWidget* source, QPoint globalAnchor) override;
  void createEntry(const EventPtr& draft, const DateTime& initTime, QWidget* source, QPoint globalAnchor,
                   bool beside = false, double popoverDyOffset = 0) override;


 Q_SIGNALS:
  void viewChanged(CalendarView view);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void restoreRememberedView();
  // Logs "CalendarPage build" once for the rebuild under way.
  void noteBuild();
  void setCurrentView(CalendarView view, std::optional<DateTime> date = std::nullopt);
  void reportSelection(CalendarView view);
  void rebuildToolbar();
  void rebuildViewPage();
  void rebuildBanner();
  void setShareSelectionMode(bool on);
  void onShareBasketChanged();
  void rebuildShareButton();
  void placeShareButton();
  [[nodiscard]] int toolbarActionsForm() const;
  void applyColors();
  // The page's own ground: clear over a picture theme, or in a preview.
  [[nodiscard]] QColor ground() const;
  void onSettingsChanged();
  void checkOrientation();
  [[nodiscard]] bool isPhoneLayout() const;
  [[nodiscard]] CalendarViewPage* viewPageFor(CalendarView view) const;

  Engine& _engine;
  EventManager& _events;
  CalendarPageOptions _options;
  TodoManager* _todos = nullptr;
  CalendarView _currentView = CalendarView::month;
  bool _userChoseView = false;
  bool _sidebarCollapsed = false;
  bool _shareSelectionMode = false;
  bool _landscapeMode = false;
  qint64 _seenCalendarRevision = 0;
  std::unique_ptr<ShowDateChangeNotifier> _showDate;

  QWidget* _sidebarArea = nullptr;
  CalendarSliderWidget* _sidebar = nullptr;
  QWidget* _main = nullptr;
  QVBoxLayout* _mainLayout = nullptr;
  QWidget* _toolbar = nullptr;
  QWidget* _banner = nullptr;
  QWidget* _body = nullptr;
  QVBoxLayout* _bodyLayout = nullptr;
  QPointer<QWidget> _viewWidget;
  CalendarView _viewWidgetKind = CalendarView::month;
  bool _lastPhoneLayout = false;
  int _shareBasketClearGeneration = 0;
  int _lastActionsForm = -1;
  QWidget* _shareButton = nullptr;
  QPointer<QWidget> _actionsMenuAnchor;
  QPointer<OvStyledMenu> _actionsMenu;
  bool _buildLogPending = false;
};
