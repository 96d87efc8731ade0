#pragma once

#include "date_tools/date_work_calendar.h"
#include "common/ui/ov_widget.h"

#include <QObject>

#include <memory>

class OvTabController;
class OvPager;
class DateIntervalPage;
class DateReckoningPage;
class DateConversionPage;

// The calculator's one work-day calendar, shared by its tabs: a new value after
// every rule change and every replacement of the statutory table, announced by
// `calendarChanged` (the tabs then compute again, keeping their inputs).
class DateCalcScope final : public QObject {
  Q_OBJECT
 public:
  explicit DateCalcScope(Engine& engine, QObject* parent = nullptr);
  [[nodiscard]] std::shared_ptr<const DateWorkCalendar> calendar() const { return _calendar; }
  // true: "中国大陆调休", false: "周一至周五".
  void onRuleChanged(bool adjusted);
  void rebuild();

 Q_SIGNALS:
  void calendarChanged();

 private:
  Engine& _engine;
  bool _adjusted = true;
  std::shared_ptr<const DateWorkCalendar> _calendar;
};

// The date calculator: "日期间隔", "日期推算" and "公农历换算" under one tab bar.
class DateCalcPage final : public OvWidget {
  Q_OBJECT
 public:
  explicit DateCalcPage(Engine& engine, QWidget* parent = nullptr);

  [[nodiscard]] DateCalcScope& scope() const { return *_scope; }
  [[nodiscard]] OvTabController* tabs() const { return _tabs; }
  [[nodiscard]] DateIntervalPage* intervalPage() const { return _interval; }
  [[nodiscard]] DateReckoningPage* reckoningPage() const { return _reckoning; }
  [[nodiscard]] DateConversionPage* conversionPage() const { return _conversion; }
  [[nodiscard]] OvPager* pager() const { return _pager; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  DateCalcScope* _scope;
  OvTabController* _tabs;
  OvPager* _pager;
  DateIntervalPage* _interval;
  DateReckoningPage* _reckoning;
  DateConversionPage* _conversion;
};
