#pragma once

#include "common/ui/ov_widget.h"
#include "common/ui/setting_rows.h"
#include "time/date_time.h"

#include <QDate>
#include <QList>
#include <QPointer>
#include <QTimer>

#include <optional>

class QVBoxLayout;

// The section "日历设置": how the calendar views draw days and events, the week
// numbers with their optional range, the weekend rest marks, the first day of the
// week and the calendar new events start in. Copies the settings when it is made and
// writes each change straight into the settings store.
class CalendarSettingsWidget final : public OvWidget {
  Q_OBJECT

 public:
  CalendarSettingsWidget(Engine& engine, bool isStandalonePage, QWidget* parent = nullptr);

  // The date a year, a month number and a day give when both overflow as a calendar
  // does (month 14 is February of the next year, 31 September is 1 October).
  [[nodiscard]] static QDate dateWithOverflow(int year, int month, int day);

  [[nodiscard]] QStringList rowTitles() const;
  [[nodiscard]] QWidget* row(const QString& title) const;
  [[nodiscard]] const QList<int>& weekendRestShowTypes() const { return _weekendRestShowTypes; }
  [[nodiscard]] bool widgetUpdatePending() const { return _widgetTimer.isActive(); }

  // What the rows do (a switch row calls `setSwitch` with its title).
  void setSwitch(const QString& title, bool value);
  void chooseWeekStart(const QString& key);
  void chooseDefaultCalendar(const QString& id);
  void _handleWeekendRestEnabledChanged(bool value);
  void _handleWeekendRestTypeChanged(int type, bool value);
  void pickWeekendRestBigSmallWeekStartDate(int year, int month, int day);
  void pickCustomWeekStart(int year, int month, int day);
  void pickCustomWeekEnd(int year, int month, int day);
  void clearCustomWeekRange();

 private:
  void rebuild();
  void _setWeekendRestTypes(const QList<int>& types);
  void _syncWeekendRestStateFromSettings();
  void updateWidgetsNow();
  void updateWidgetsDebounced();

  bool _isStandalonePage;
  QList<int> _weekendRestShowTypes;
  DateTime _weekendRestBigSmallWeekStartDate;
  std::optional<DateTime> _customWeekStartDate;
  std::optional<DateTime> _customWeekEndDate;
  int _weekStart = 1;
  QString _defaultEventCalendarId;
  QVBoxLayout* _rows = nullptr;
  // The rows under "显示周数" and "周末显示休" while those are on: they grow
  // and shrink as their switch changes.
  QPointer<SettingExpandingBlock> _weekRangeBlock;
  QPointer<SettingExpandingBlock> _weekendRestBlock;
  QTimer _widgetTimer;
};
