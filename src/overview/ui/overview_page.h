#pragma once

#include "common/ui/ov_widget.h"
#include "overview/overview_dashboard.h"

#include <QAbstractAnimation>
#include <QPointer>

#include <functional>

class EventManager;
class OverviewBoard;
class OverviewWidgetCard;
class OvButton;
class OvModalDialog;
class OvSegmentedControl;
class OvAppBarActionButton;
class QLabel;
class QLineEdit;
class QScrollArea;
class QStackedLayout;
class QTimer;
class TodoManager;

// A page the dashboard shows over itself: 700 wide and as high as the window
// less 48 (at most 640), 24 from the window's edges, corners of 16, holding the
// page in a page stack of its own, so pages it opens stay in the dialog and a
// step back from it closes the dialog.
OvModalDialog* showOverviewFeature(Engine& engine, QWidget* context, QWidget* page);

// Where the dashboard's open actions lead outside it (the home page's tabs and
// tools, other subsystems' pages). The wiring fills them; an empty one does nothing.
struct OverviewPagePorts {
  std::function<void(const QString& tabId)> openTab;
  std::function<void(const QString& toolId)> openTool;
  std::function<void(const DateTime& date)> openCalendarDate;
  std::function<void(std::optional<qint64> planId)> openArrange;
  std::function<void(const DateTime& date)> openAlmanac;
  // The days that suit one almanac activity.
  std::function<void(const QString& activity)> openActivity;
  // The date card pop-up (birthday and life expectancy); `closed` when it goes.
  // Empty while no subsystem offers it: the progress card then opens nothing.
  std::function<void(const DateTime& date, std::function<void()> closed)> showDateCard;
};

// The home dashboard: the header with the date, greeting and quick input, the
// banner of a failed load, save or refresh, and the board of cards with edit
// mode, card menu, undo, gallery and card settings.
// Made to be wrapped: the wiring adds the home page's quick-input target.
class OverviewPage : public OvWidget {
  Q_OBJECT

 public:
  OverviewPage(Engine& engine, EventManager& events, TodoManager& todos, OverviewPagePorts ports,
               QWidget* parent = nullptr);
  ~OverviewPage() override;

  void focusQuickInput();

  [[nodiscard]] OverviewDashboard& dashboard() const { return *_model; }
  [[nodiscard]] OverviewBoard* board() const { return _board; }
  [[nodiscard]] QLineEdit* quickInput() const { return _quickText; }
  [[nodiscard]] QScrollArea* scrollArea() const { return _scroll; }
  [[nodiscard]] QWidget* undoFeedback() const { return _undo; }
  [[nodiscard]] bool clockArmed() const;
  [[nodiscard]] int clockDelayMs() const;
  [[nodiscard]] QString greetingLine() const;
  // Seconds the undo feedback lasts (10 with accessible navigation).
  [[nodiscard]] static int undoSeconds();

  // The card menu and the gallery, as their buttons open them.
  void openMenu(const OverviewItem& item, QPoint globalPos);
  void openGallery();
  void configure(const OverviewItem& item);
  void openEntry(const OverviewEntry& entry);
  void openItem(const OverviewItem& item);

  // The greeting of an hour: 深夜好, 早上好, 中午好, 下午好, 晚上好.
  [[nodiscard]] static QString greeting(int hour);

 protected:
  void showEvent(QShowEvent*) override;
  void hideEvent(QHideEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void paintEvent(QPaintEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void themeChanged() override;

 private:
  void build();
  void rebuild();
  void layoutHeader();
  void updateActivity();
  void scheduleClock();
  void create();
  void escape();
  void showUndo(const OverviewDashboard::UndoOffer& offer);
  void dismissUndo();
  void locate(const QString& id);
  void newNote();
  OverviewWidgetCard* makeCard(const OverviewItem& item, bool isFeedback, QWidget* parent);
  void updateCard(OverviewWidgetCard* card, const OverviewItem& item);

  EventManager& _events;
  TodoManager& _todos;
  OverviewPagePorts _ports;
  OverviewDashboard* _model;

  QWidget* _header = nullptr;
  QLabel* _dateLine = nullptr;
  QWidget* _weather = nullptr;
  QLabel* _subLine = nullptr;
  OvButton* _reset = nullptr;
  OvButton* _gallery = nullptr;
  OvButton* _edit = nullptr;
  QWidget* _quick = nullptr;
  QLineEdit* _quickText = nullptr;
  OvSegmentedControl* _mode = nullptr;
  OvAppBarActionButton* _submit = nullptr;
  QWidget* _banner = nullptr;
  QLabel* _bannerText = nullptr;
  QWidget* _boardArea = nullptr;
  QStackedLayout* _areaStack = nullptr;
  QWidget* _loadingView = nullptr;
  QWidget* _emptyView = nullptr;
  QScrollArea* _scroll = nullptr;
  OverviewBoard* _board = nullptr;
  QPointer<QWidget> _undo;
  QTimer* _undoTimer = nullptr;
  QTimer* _clockTimer = nullptr;
  int _quickMode = 0;
  bool _creating = false;
  bool _creatingNote = false;
  bool _resumed = false;  // the window shown and not minimised, as last seen
  std::optional<OverviewItem> _lastAdded;
  QPointer<QWidget> _settingsDialog;
  QPointer<QAbstractAnimation> _locateScroll;
  QString _settingsAccount;
};
