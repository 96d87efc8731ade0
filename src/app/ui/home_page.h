#pragma once

#include "app/home_tabs.h"
#include "app/shell_screens.h"
#include "time/date_time.h"

#include "common/ui/ov_anchored_popover.h"

#include <functional>
#include <vector>

#include <QHash>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <optional>

class Engine;
class DesktopPageStack;
class OvNavigator;
class DesktopRailButton;
class ImageThemeBackground;
class QAbstractButton;
class QWindow;
class HomeRail;
struct ToolEntry;

// The main window's shell once the splash is done: a 64 px navigation rail, the
// six tab pages kept alive in a page stack (each made when its tab first opens),
// the round new-event button over the calendar, and the commands the rail, the
// shortcuts and the home-page hooks run (search, tools, settings, creation). Its
// tab is stored as the last tab.
class CalendarItem;
class HomePage final : public QWidget {
  Q_OBJECT

 public:
  explicit HomePage(Engine& engine, QWidget* parent = nullptr);
  ~HomePage() override;

  // Builds the page without starting it: it takes no hooks and serves no opens
  // until `start()`. The root builds it so while the splash is still up.
  static HomePage* prepare(Engine& engine, QWidget* parent = nullptr);
  // Takes the home-page hooks and serves the opens that waited for a home page;
  // the constructor does this itself. Once only.
  void start();
  [[nodiscard]] bool started() const { return _started; }

  [[nodiscard]] int selectedTab() const { return _selectedTab; }
  // Selects a tab (0 … 5, clamped), shows it and stores it as the last tab.
  void selectTab(int index);
  // By id: empty does nothing; an unknown id gives the overview.
  void switchTab(const QString& tabId);

  // The search command: dashboard quick input, calendar search page, or the
  // one-line search box beside the rail's search button.
  void openDesktopSearchBox();
  void openToolsPopover();
  void openToolPage(const QString& id, const std::optional<DateTime>& initialDate = std::nullopt,
                    std::optional<int> arrangePlanId = std::nullopt);
  // `closed` runs once the settings dialog has closed again (or could not open).
  void openSettingsDialog(int initialIndex = 0, std::function<void()> closed = {});
  void openSettingsDialogAtTrayClockTab();
  void openCreateScheduleDesktop(int initTabIndex = 0);
  void createCalendarEventDesktop();
  // The start a new entry suggests: the selected day at the next hour.
  [[nodiscard]] DateTime suggestedStart() const;
  // Closes every dialog and popover over the window.
  void dismissWidgetDialogs();
  // What the home-page hooks open: a date in the calendar, the creation sheet
  // (from the menu or a link), an event's detail.
  void openCalculatedDate(const DateTime& date);
  void openCreateEvent();
  void openCreateTodo();
  void openCreateFromLink(const QString& kind);
  // A new to-do preset by the to-do tab's filter.
  void createTodo();
  void showEventDetail(const QString& eventId, int year, int month, int day);
  // The global hotkey: hides the window when it is in front, else brings it forward.
  void toggleMainWindow();
  // The calendar tab in share-selection mode (the list, schedules to tick).
  void startCalendarShareSelection();
  // Opens an entry as a tap on it in the calendar would: its popover, or its
  // own editor for special days, lessons, notes and records.
  void openEntry(const CalendarItem& item);

  // A tab's page, made now if the tab has not been opened yet.
  [[nodiscard]] QWidget* page(int index) const;
  [[nodiscard]] DesktopPageStack* pageStack() const { return _stack; }
  [[nodiscard]] OvNavigator* navigator() const { return _navigator; }
  [[nodiscard]] DesktopRailButton* railButton(const QString& key) const;
  [[nodiscard]] QAbstractButton* createFab() const;
  [[nodiscard]] const QString& desktopSearchText() const { return _searchText; }
  [[nodiscard]] bool desktopSearchActive() const { return !_searchText.isEmpty(); }
  [[nodiscard]] bool settingsDialogOpen() const { return _settingsDialogOpen; }
  [[nodiscard]] int settingsDialogIndex() const { return _settingsDialogIndex; }
  [[nodiscard]] bool createScheduleOpen() const { return _createScheduleOpen; }
  [[nodiscard]] QLineEdit* searchField() const { return _searchField; }
  // The search box's hint on the current tab.
  [[nodiscard]] QString searchHint() const;
  // Sets the search text as typing would (the rail button and the tab's target follow).
  void setDesktopSearchText(const QString& text);
  void submitDesktopSearch();
  void clearDesktopSearch();

  // The calendar page reports its share-selection mode.
  void handleCalendarShareSelectionModeChanged(bool on);
  [[nodiscard]] bool calendarShareSelectionMode() const { return _calendarShareSelectionMode; }
  void setAiEnabled(bool on);

  // A press in the title strip (the top 32 px of the workspace); two within
  // 300 ms toggle the window's maximised state.
  void onTitleBarPress(Qt::MouseButtons buttons, double y, qint64 atMillis);

  // The start-up promotion: asked for after the first frame and on every change
  // of the remote configuration, shown at most once a run.
  void scheduleStartupPopupAdCheck();
  [[nodiscard]] bool startupPopupPending() const { return _startupPopupTimer.isActive(); }
  [[nodiscard]] int startupPopupRemainingMs() const { return _startupPopupTimer.remainingTime(); }
  [[nodiscard]] bool startupPopupShowing() const { return _startupPopupShowing; }
  [[nodiscard]] bool startupPopupShownThisSession() const { return _startupPopupShownThisSession; }

 Q_SIGNALS:
  void tabChanged(int index);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  struct Unstarted {};
  HomePage(Engine& engine, QWidget* parent, Unstarted);
  void buildFrame();
  void cacheCurrentTab(int index);
  // After the next frame, the shown tab's feature is reported as seen, once a day,
  // while the app is in front and the tab is not covered by a page of its own.
  void scheduleFeatureObservation();
  void updateRailSelection();
  void updateFab();
  void sendSearchToTarget(const QString& text);
  void showToolDialog(QWidget* page, int w, int h);
  QList<ToolEntry> toolEntries(QWidget* popoverContext);
  QWidget* makeToolPage(const ShellScreens::Tool& tool, const std::optional<DateTime>& initialDate,
                        std::optional<int> planId);
  void toggleMaximize();
  void maybeShowStartupPopupAd();
  [[nodiscard]] std::optional<qint64> signedInUserId() const;

  Engine& _engine;
  int _selectedTab = HomeTabs::calendar;
  ImageThemeBackground* _background = nullptr;
  HomeRail* _rail = nullptr;
  DesktopPageStack* _stack = nullptr;
  OvNavigator* _navigator = nullptr;
  QWidget* _workspace = nullptr;
  QAbstractButton* _fab = nullptr;
  QHash<QString, DesktopRailButton*> _railButtons;
  QString _searchText;
  QPointer<QWidget> _railDivider;
  QPointer<QLineEdit> _searchField;
  QPointer<OvAnchoredPopover> _searchPopover;
  bool _settingsDialogOpen = false;
  int _settingsDialogIndex = 0;
  QPointer<QWidget> _settingsDialog;
  // Callers waiting for the open settings dialog to close.
  std::vector<std::function<void()>> _settingsDialogClosed;
  bool _createScheduleOpen = false;
  bool _calendarShareSelectionMode = false;
  std::optional<qint64> _lastTitleBarPress;
  // The window whose presses the title strip watches: every press reaches it
  // first, also one that a control in the strip takes for itself.
  QPointer<QWindow> _pressWindow;
  QTimer _startupPopupTimer;
  bool _startupPopupShownThisSession = false;
  bool _startupPopupShowing = false;
  bool _started = false;
  FeatureObservationState _featureObservation;
  bool _featureObservationScheduled = false;
};
