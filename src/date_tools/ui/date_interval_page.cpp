#include "date_tools/ui/date_interval_page.h"

#include "date_tools/ui/date_calc_controls.h"
#include "date_tools/ui/date_calc_page.h"
#include "common/ui/ov_app_bar_action_button.h"
#include "common/ui/ov_buttons.h"
#include "engine/engine.h"
#include "utils/utils_app.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

DateTime intervalToday(Engine& engine) {
  const DateTime now = DateTime::now(engine.clock());
  return DateTime::utc(now.year(), now.month(), now.day());
}

QList<OvPickerItem> countModeItems() {
  QList<OvPickerItem> items;
  for (const DateCountMode m :
       {DateCountMode::both, DateCountMode::excludeStart, DateCountMode::excludeEnd, DateCountMode::neither})
    items.append({dateCountModeKey(m), dateCountModeLabel(m)});
  return items;
}

}  // namespace

QWidget* dateCalcWorkRule(Engine& engine, DateCalcScope& scope, OvPickerButton** out) {
  const bool adjusted = scope.calendar()->adjusted();
  auto* picker = dateCalcPicker(
      engine, adjusted ? QStringLiteral("中国大陆调休") : QStringLiteral("周一至周五"),
      adjusted ? QStringLiteral("adjusted") : QStringLiteral("weekday"),
      {{QStringLiteral("adjusted"), QStringLiteral("中国大陆调休")}, {QStringLiteral("weekday"), QStringLiteral("周一至周五")}},
      [&scope](const QString& key) { scope.onRuleChanged(key == QLatin1String("adjusted")); }, 196);
  picker->setObjectName(QStringLiteral("date-calc-work-rule"));
  QObject::connect(&scope, &DateCalcScope::calendarChanged, picker, [picker, &scope] {
    const bool now = scope.calendar()->adjusted();
    picker->setLabel(now ? QStringLiteral("中国大陆调休") : QStringLiteral("周一至周五"),
                     now ? QStringLiteral("adjusted") : QStringLiteral("weekday"));
  });
  if (out) *out = picker;
  return dateCalcOption(engine, QStringLiteral("工作日规则"), picker);
}

DateIntervalPage::DateIntervalPage(Engine& engine, DateCalcScope& scope, QWidget* parent)
    : OvWidget(engine, parent), _scope(scope), _state(scope.calendar(), intervalToday(engine)) {
  setObjectName(QStringLiteral("date-interval-page"));
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  auto* body = new DateCalcBody(engine);
  root->addWidget(body);

  // The range.
  auto* range = new DateCalcCard(engine);
  range->body()->addWidget(new DateCalcHeading(
      engine, QStringLiteral("日期范围"),
      {dateCalcAction(engine, QStringLiteral("swap_horiz"), QStringLiteral("交换日期"), [this] { change([](auto& s) { s.swap(); }); })}));
  _startButton = new DateCalcDateButton(engine, QStringLiteral("起始日"), [this](const DateTime& d) {
    change([d](auto& s) { s.setStart(d); });
  });
  _endButton = new DateCalcDateButton(engine, QStringLiteral("结束日"), [this](const DateTime& d) {
    change([d](auto& s) { s.setEnd(d); });
  });
  _startButton->setLunarInput(true);
  _endButton->setLunarInput(true);
  range->body()->addWidget(new DateCalcPair(engine, new DateCalcField(engine, QStringLiteral("起始日"), _startButton),
                                            new DateCalcField(engine, QStringLiteral("结束日"), _endButton), 300));
  auto* presets = new QHBoxLayout;
  presets->setSpacing(8);
  const struct {
    const char* label;
    DateIntervalState::Preset preset;
  } presetList[] = {{"本月", DateIntervalState::Preset::thisMonth},
                    {"今年", DateIntervalState::Preset::thisYear},
                    {"近30天", DateIntervalState::Preset::last30Days}};
  for (const auto& p : presetList) {
    auto* button = new OvButton(engine, OvButton::Kind::tonal, QString::fromUtf8(p.label));
    connect(button, &QPushButton::clicked, this, [this, preset = p.preset] {
      Utils::playVibration();
      const DateTime today = intervalToday(this->engine());
      change([preset, today](auto& s) { s.applyPreset(preset, today); });
    });
    presets->addWidget(button, 1);
  }
  range->body()->addLayout(presets);
  body->addSection(range);

  // The result.
  auto* result = new DateCalcCard(engine, true);
  result->body()->addWidget(new DateCalcHeading(
      engine, QStringLiteral("计算结果"),
      {dateCalcAction(engine, QStringLiteral("content_copy"), QStringLiteral("复制结果"), [this] { copyResult(); }),
       dateCalcAction(engine, QStringLiteral("calendar_today"), QStringLiteral("在日历中查看结束日"),
                      [this] { openCalculatedDate(this->engine(), this, _state.end()); })}));
  _distance = new DateCalcMetric(engine, QStringLiteral("相隔天数"), true, {}, QStringLiteral("天"), 48);
  _weeks = new DateCalcMetric(engine, QStringLiteral("折合周数"), false, {}, {}, 48);
  result->body()->addWidget(new DateCalcPair(engine, _distance, _weeks, 260));
  result->body()->addWidget(new DateCalcDivider(engine));
  _span = new DateCalcText(engine, 14, 500, DateCalcTextRole::onSurface);
  _span->setObjectName(QStringLiteral("date-interval-span"));
  auto* spanRow = new QHBoxLayout;
  spanRow->setSpacing(8);
  spanRow->addWidget(new DateCalcIcon(engine, QStringLiteral("date_range"), 18, DateCalcTextRole::secondary), 0,
                     Qt::AlignVCenter);
  spanRow->addWidget(_span, 1);
  result->body()->addLayout(spanRow);
  _note = new DateCalcText(engine, 12, 400, DateCalcTextRole::secondary);
  _note->setObjectName(QStringLiteral("date-interval-note"));
  result->body()->addWidget(_note);
  body->addSection(result);

  // Work and rest.
  auto* work = new DateCalcCard(engine);
  work->body()->addWidget(new DateCalcHeading(engine, QStringLiteral("工作与休息")));
  _modePicker = dateCalcPicker(engine, dateCountModeLabel(_state.mode()), dateCountModeKey(_state.mode()),
                               countModeItems(),
                               [this](const QString& key) {
                                 for (const DateCountMode m : {DateCountMode::both, DateCountMode::excludeStart,
                                                               DateCountMode::excludeEnd, DateCountMode::neither})
                                   if (dateCountModeKey(m) == key) change([m](auto& s) { s.setMode(m); });
                               },
                               200);
  _modePicker->setObjectName(QStringLiteral("date-interval-mode"));
  work->body()->addWidget(dateCalcOption(engine, QStringLiteral("统计口径"), _modePicker));
  _workdays = new DateCalcMetric(engine, QStringLiteral("工作日"), false, QStringLiteral("work_outline"), QStringLiteral("天"));
  _restDays = new DateCalcMetric(engine, QStringLiteral("休息日"), false, QStringLiteral("wb_sunny_outlined"), QStringLiteral("天"));
  work->body()->addWidget(new DateCalcPair(engine, _workdays, _restDays, 260));
  _details = new DateCalcWorkDetails(engine);
  work->body()->addWidget(_details);
  work->body()->addWidget(new DateCalcDivider(engine));
  work->body()->addWidget(dateCalcWorkRule(engine, scope, &_rulePicker));
  body->addSection(work);

  connect(&scope, &DateCalcScope::calendarChanged, this,
          [this] { change([this](auto& s) { s.setCalendar(_scope.calendar()); }); });
  show();
}

void DateIntervalPage::change(const std::function<void(DateIntervalState&)>& mutate) {
  mutate(_state);
  show();
}

void DateIntervalPage::copyResult() { copyDateCalculation(engine(), this, _state.copyText()); }

void DateIntervalPage::show() {
  _startButton->setDate(_state.start());
  _endButton->setDate(_state.end());
  _distance->setLabel(_state.reversed() ? QStringLiteral("反向相隔") : QStringLiteral("相隔天数"));
  _distance->setValue(QString::number(_state.distance()));
  _weeks->setValue(_state.weeksText());
  _span->setText(QStringLiteral("日历跨度 ") + CalcDate::span(_state.start(), _state.end()));
  _note->setText(_state.note());
  _note->setVisible(!_state.note().isEmpty());
  _modePicker->setLabel(dateCountModeLabel(_state.mode()), dateCountModeKey(_state.mode()));
  const DateWorkSummary& s = _state.summary();
  _workdays->setValue(QString::number(s.workdays));
  _restDays->setValue(QString::number(s.totalDays - s.workdays));
  _details->setSummary(s);
}
