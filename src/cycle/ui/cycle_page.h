#pragma once

#include "cycle/core/cycle_model.h"

#include <QDate>
#include <QSize>
#include <QWidget>

#include <functional>
#include <optional>

class CycleLevelChips;
class CycleManager;
class CycleMonthGrid;
struct CycleRow;
class Engine;
class OvButton;
class OvModalDialog;
class OvSegmentedControl;
class QLabel;
class OvElidedLabel;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

// Dialog sizes for a window of `windowHeight`: 480 wide, as high as the window
// allows within fixed bounds.
[[nodiscard]] QSize cycleStatisticsDialogSize(int windowHeight);
[[nodiscard]] QSize cycleSettingsDialogSize(int windowHeight);

// The one screen of cycle tracking: the month calendar with each day's phase,
// the panel of the selected day with its "是"/"否" question, the day's record
// and the hint that estimates are no medical advice. It owns no data: it reads
// the manager on every change and calls it for every write.
class CyclePage final : public QWidget {
  Q_OBJECT

 public:
  CyclePage(Engine& engine, std::optional<QDate> date = std::nullopt, QWidget* parent = nullptr);
  ~CyclePage() override;

  [[nodiscard]] const QDate& selectedDay() const { return _selected; }
  [[nodiscard]] const QDate& shownMonth() const { return _month; }
  [[nodiscard]] bool busy() const { return _busy; }
  void selectDate(const QDate& day);
  void changeMonth(int step);
  // Answers the question for the selected day (asks first when the change reaches other days).
  void recordMenstruation(bool answer);
  // "记录与统计" and "周期设置" in dialogs over the window.
  OvModalDialog* openStatistics();
  OvModalDialog* openSettings();
  void editPeriodDates();
  void editDay();
  void clearDay();
  // Lists the records made before sign-in and, when confirmed, merges them into the account.
  void reviewGuestRecords();
  // The line that sums up one record of the guest store in that list.
  [[nodiscard]] static QString guestRecordSummary(const CycleRow& row);
  // The status line and context line of the selected day, as shown.
  [[nodiscard]] QString statusText() const;
  [[nodiscard]] QString dateContext() const;
  [[nodiscard]] CycleMonthGrid* grid() const { return _grid; }

 private:
  // One user operation at a time: a second while one runs is dropped.
  void run(std::function<void(std::function<void(std::optional<CycleError>)> done)> operation);
  void rebuild();
  QWidget* card(QWidget* content);
  void buildContent();

  Engine& _engine;
  CycleManager& _manager;
  QDate _selected;
  QDate _month;
  bool _busy = false;
  bool _saving = false;
  QStackedLayout* _stack = nullptr;
  QLabel* _message = nullptr;
  OvButton* _retry = nullptr;
  QScrollArea* _scroll = nullptr;
  QWidget* _syncCard = nullptr;
  QLabel* _syncText = nullptr;
  OvButton* _syncRetry = nullptr;
  QWidget* _guestCard = nullptr;
  QLabel* _guestTitle = nullptr;
  OvButton* _guestReview = nullptr;
  QWidget* _statsButton = nullptr;
  QWidget* _settingsButton = nullptr;
  QLabel* _errorIcon = nullptr;
  QWidget* _loadingIndicator = nullptr;
  QLabel* _monthTitle = nullptr;
  CycleMonthGrid* _grid = nullptr;
  QLabel* _dayTitle = nullptr;
  QLabel* _context = nullptr;
  OvButton* _detailAction = nullptr;
  OvSegmentedControl* _answer = nullptr;
  QLabel* _status = nullptr;
  OvButton* _dates = nullptr;
  QWidget* _recordCard = nullptr;
  QLabel* _recordTitle = nullptr;
  CycleLevelChips* _recordLevels = nullptr;
  QLabel* _recordBody = nullptr;
  OvElidedLabel* _recordNotes = nullptr;
  QLabel* _recordLegacy = nullptr;
  QWidget* _recordEdit = nullptr;
  QWidget* _recordDelete = nullptr;
};
