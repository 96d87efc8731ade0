#pragma once

#include "engine/call_result.h"
#include "menutray/tray_manager.h"
#include "utils/json.h"

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class CalendarEvent;
class Engine;

// What the popup's state needs of its window; the screen implements it.
class PopupWindowSurface {
 public:
  virtual ~PopupWindowSurface() = default;
  virtual void moveWindow(const QPointF& topLeft) = 0;
  [[nodiscard]] virtual QPointF windowPosition() const = 0;
  virtual void setWindowHeight(double height) = 0;
  [[nodiscard]] virtual double windowHeight() const = 0;
  [[nodiscard]] virtual bool windowVisible() const = 0;
  virtual void setAlwaysOnTop(bool on) = 0;
  // Hides the window itself (when the host could not).
  virtual void hideWindow() = 0;
  // Builds the almanac content once; `ready` runs after its first frame.
  virtual void mountContent(std::function<void()> ready) = 0;
  // The data or a flag changed: draw again.
  virtual void rebuild() = 0;
  // The almanac page goes back to today.
  virtual void returnToToday() = 0;
};

// The popup almanac window's engine, without its screen: start-up, showing,
// placing and hiding the window, pinning, the snapshot of the main window's
// data, the messages it answers and every request it makes. It owns no data:
// its stores hold copies from the main window's snapshots, and every edit and
// every wish for a bigger screen goes to the main window as a message. Every
// request has a time limit, so a silent main window never holds the popup.
class AlmanacPopupState final : public QObject, public TrayListener {
  Q_OBJECT

 public:
  explicit AlmanacPopupState(Engine& engine);
  ~AlmanacPopupState() override;

  // How long a request waits for the main window. A show goes on with the data
  // it holds once its refresh has waited `snapshotLimitMs`.
  static constexpr int snapshotLimitMs = 2000;
  static constexpr int requestLimitMs = 5000;
  // Events read from a snapshot per turn of the shared event loop.
  static constexpr int snapshotSliceEvents = 500;

  // Runs the start-up; a window that should show on ready shows at its anchor.
  void initialize(PopupWindowSurface* surface);
  [[nodiscard]] bool initialized() const { return _initialized; }

  // --- the window ---
  void showPopupWindow(std::optional<QPointF> trayPosition, std::function<void()> shown = {});
  void hidePopupWindow();
  void onPopupCardHeightChanged(double height);
  void onPopupWeekViewChanged(bool weekMode);
  void applyWindowHeight();
  void setPinned(bool pinned);
  void onWindowBlur();
  void setHovering(bool hovering);
  void setTrayIconEnabledLocally(bool enabled);
  void exitViaMainProcess();

  [[nodiscard]] bool popupVisible() const { return _popupVisible; }
  [[nodiscard]] bool contentMounted() const { return _contentMounted; }
  [[nodiscard]] bool pinned() const { return _pinned; }
  [[nodiscard]] bool hovering() const { return _hovering; }
  [[nodiscard]] double cardHeight() const { return _cardHeight; }
  [[nodiscard]] bool weekMode() const { return _weekMode; }
  [[nodiscard]] double maxWindowHeight() const { return _maxWindowHeight; }
  [[nodiscard]] const std::optional<QString>& dataRevision() const { return _dataRevision; }
  [[nodiscard]] const std::optional<QString>& weatherRevision() const { return _weatherRevision; }
  [[nodiscard]] int snapshotReads() const { return _snapshotReads; }

  // --- the data ---
  // Asks for a refresh; `done` runs once the data is current (one running read
  // plus at most one more, however many ask meanwhile).
  void refreshData(std::function<void()> done = {});
  // Hands the sections of a snapshot to their stores; the error of a section
  // that cannot be read (the sections before it are applied).
  [[nodiscard]] QString applyPopupSnapshot(const Json& snapshot);

  // --- messages from the main window ---
  void handleWindowMethodCall(const QString& method, const Json& args, Reply reply);

  // --- requests to the main window ---
  // The main window's id: the one found by kind when the stored one failed,
  // else the stored "mainWindowId", else the first window of kind main.
  [[nodiscard]] QString mainWindowId() const;
  // The "mainWindowId" as stored, without repair (empty when none).
  [[nodiscard]] QString storedMainWindowId() const;
  void openMainCalendar(std::function<void()> done = {});
  void openMainCalendarThenCreate();
  void openMainCalendarThenCreateTodo();
  void openMainCalendarThenSettings();
  void openMainCalendarThenTrayClockSettings();
  void openMainCalendarWithTabId(const QString& tabId);
  void openToolPageInMainWindow(const QString& toolPage);
  void openUserPanel();
  void showEventInMainWindow(const QString& eventId, int year, int month, int day);
  void showTodoInMainWindow(const QString& todoId);
  void openDeepLinkInMainWindow(const QString& url, std::function<void(bool handedOver)> done);
  void weatherLoginInMainWindow();
  void weatherRequestLocationInMainWindow();
  void notifyMainRefresh();
  void setArrangeCustomDateInMainWindow(qint64 arrangeId, int year, int month, int day, std::optional<qint64> workId,
                                        std::function<void(bool ok)> done);
  void sendEventToMain(const CalendarEvent& event, bool isUpdate);
  void sendEventDeleteToMain(const QString& id);
  // A move waits for the main window's answer however long it takes (minutes on
  // a slow server); the pending check keeps the usual limit.
  void sendEventTransferToMain(const Json& request, std::function<void(Json reply)> done);
  // Told each notice of a move the main window relays ("eventTransferNotice").
  std::function<void(const Json& notice)> onEventTransferNotice;
  void sendBuiltInReminderChangedToMain();
  // The main window owns holiday.db: the change goes there, and the popup then
  // reads the list back (a new holiday gets its row id, a refused change goes).
  void sendHolidayChangedToMain(const Json& change);

  // The tool page a navigation tab opens instead of a tab, if any.
  [[nodiscard]] static std::optional<QString> toolPageOfTab(const QString& tabId);

  // TrayListener (the status item, while this engine drives it).
  void onTrayIconMouseDown() override;
  void onTrayIconRightMouseDown() override;
  void onTrayMenuItemClick(const TrayMenuItem& item) override;

 Q_SIGNALS:
  // A flag the screen draws changed (visible, pinned, hovering, card height).
  void stateChanged();

 private:
  // Sends to the main window with a time limit; a late answer is dropped.
  void sendToMain(const QString& method, Json args, int limitMs, std::function<void(const CallResult&)> done);
  void sendTo(const QString& windowId, const QString& method, Json args, int limitMs,
              std::function<void(const CallResult&)> done);
  void hostCall(const QString& method, Json args, std::function<void(const CallResult&)> done = {});
  void readPopupSnapshot(std::function<void()> done);
  // Reads the events of an answer a slice per turn, then applies it in one go.
  void takeSnapshot(std::shared_ptr<Json> answer, std::function<void()> done);
  void runRefreshLoop();
  void placeAt(const QPointF& anchor, std::function<void()> done);
  void moveToTrayPosition(std::function<void()> done);
  // Reads the screen's visible frame, bounds the height by it and moves the
  // window from `from` inside it, with its current height.
  void keepInsideScreen(const QPointF& from, std::function<void()> done);
  void openThen(const QString& method, Json args, int waitMs, const QString& logPrefix);
  void after(int ms, std::function<void()> run);
  void setPopupVisible(bool visible);
  [[nodiscard]] QString windowOfKindMain() const;

  Engine& _engine;
  PopupWindowSurface* _surface = nullptr;
  bool _initialized = false;
  bool _contentMounted = false;
  bool _popupVisible = false;
  bool _pinned = false;
  bool _hovering = false;
  double _maxWindowHeight = 900;
  double _cardHeight = 0;
  bool _weekMode = false;
  std::optional<QString> _dataRevision, _weatherRevision;
  bool _refreshRunning = false;
  bool _refreshRequested = false;
  std::vector<std::function<void()>> _refreshWaiters;
  int _snapshotReads = 0;
  // Grows with every show and hide: a hide cancels a show still waiting.
  quint64 _showSerial = 0;
  // The main window found by kind after the stored id failed.
  QString _repairedMainId;
  TrayMenu _trayMenu;
  TrayMenuIds _menuIds;
};

// The status bar's tabs: the popup's own "overview" first, then the saved tabs
// without "almanac" and repeats, with "note" put before "record" (or last)
// when missing; ids the catalogue does not know are left out.
struct PopupNavTab {
  QString id;
  QString label;
  QString icon;
  bool operator==(const PopupNavTab&) const = default;
};
[[nodiscard]] QList<PopupNavTab> popupNavigationTabs(const QStringList& saved);
