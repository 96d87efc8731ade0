#include "date_tools/ui/date_reckoning_page.h"

#include "date_tools/ui/date_calc_controls.h"
#include "date_tools/ui/date_calc_page.h"
#include "date_tools/ui/date_interval_page.h"
#include "common/ui/ov_app_bar_action_button.h"
#include "common/ui/ov_bool_control.h"
#include "engine/engine.h"
#include "common/ui/setting_rows.h"

#include <QGridLayout>
#include <QVBoxLayout>

namespace {

DateTime reckoningToday(Engine& engine) {
  const DateTime now = DateTime::now(engine.clock());
  return DateTime::utc(now.year(), now.month(), now.day());
}

constexpr DateOffsetUnit kUnits[] = {DateOffsetUnit::day, DateOffsetUnit::week, DateOffsetUnit::month,
                                     DateOffsetUnit::year};
constexpr DateRestPolicy kPolicies[] = {DateRestPolicy::keep, DateRestPolicy::next, DateRestPolicy::previous};

// Four combined fields in rows of 4 from 480 logical units, else 2.
class ReckoningAmountGrid final : public QWidget {
 public:
  explicit ReckoningAmountGrid(const QList<QWidget*>& fields) : _fields(fields) {
    _grid = new QGridLayout(this);
    _grid->setContentsMargins(0, 0, 0, 0);
    _grid->setSpacing(12);
    place(4);
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    place(width() >= 480 ? 4 : 2);
  }

 private:
  void place(int perRow) {
    if (perRow == _perRow) return;
    _perRow = perRow;
    for (QWidget* f : _fields) _grid->removeWidget(f);
    for (int i = 0; i < _fields.size(); ++i) _grid->addWidget(_fields[i], i / perRow, i % perRow);
  }
  QList<QWidget*> _fields;
  QGridLayout* _grid;
  int _perRow = 0;
};

}  // namespace

DateReckoningPage::DateReckoningPage(Engine& engine, DateCalcScope& scope, QWidget* parent)
    : OvWidget(engine, parent), _scope(scope), _state(scope.calendar(), reckoningToday(engine)) {
  setObjectName(QStringLiteral("date-reckoning-page"));
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  auto* body = new DateCalcBody(engine);
  root->addWidget(body);

  auto* conditions = new DateCalcCard(engine);
  _combinedSwitch = new OvBoolTile(engine, QStringLiteral("组合推算"), false, [this](bool on) {
    change([on](auto& s) { s.setCombined(on); });
  });
  _combinedSwitch->setFixedWidth(124);
  conditions->body()->addWidget(new DateCalcHeading(engine, QStringLiteral("推算条件"), {_combinedSwitch}));
  _startButton = new DateCalcDateButton(engine, QStringLiteral("起始日"), [this](const DateTime& d) {
    change([d](auto& s) { s.setStart(d); });
  });
  _startButton->setLunarInput(true);
  _direction = dateCalcSegments(engine, {{false, QStringLiteral("往后")}, {true, QStringLiteral("往前")}}, false,
                                [this](const QVariant& v) { change([b = v.toBool()](auto& s) { s.setBackward(b); }); });
  conditions->body()->addWidget(new DateCalcPair(engine, new DateCalcField(engine, QStringLiteral("起始日"), _startButton),
                                                 new DateCalcField(engine, QStringLiteral("推算方向"), _direction), 300, 5, 3));
  _amount = new DateCalcAmountField(engine, QStringLiteral("推算数量"), {});
  _amount->setObjectName(QStringLiteral("date-reckoning-amount"));
  connect(_amount, &DateCalcAmountField::amountEdited, this,
          [this](const QString& t) { change([t](auto& s) { s.setAmount(t); }); });
  QList<OvSegmentedOption> units;
  for (const DateOffsetUnit u : kUnits) units.append({int(u), dateOffsetUnitLabel(u)});
  _unit = dateCalcSegments(engine, units, int(DateOffsetUnit::day), [this](const QVariant& v) {
    change([u = DateOffsetUnit(v.toInt())](auto& s) { s.setUnit(u); });
  });
  _single = new DateCalcPair(engine, new DateCalcField(engine, QStringLiteral("数量"), _amount),
                             new DateCalcField(engine, QStringLiteral("单位"), _unit), 300, 3, 5);
  conditions->body()->addWidget(_single);
  QList<QWidget*> combinedFields;
  for (const DateOffsetUnit u : {DateOffsetUnit::year, DateOffsetUnit::month, DateOffsetUnit::week, DateOffsetUnit::day}) {
    const QString label = dateOffsetUnitLabel(u);
    auto* field = new DateCalcAmountField(engine, QStringLiteral("推算") + label + QStringLiteral("数"), label);
    field->setObjectName(QStringLiteral("date-reckoning-amount-%1").arg(int(u)));
    connect(field, &DateCalcAmountField::amountEdited, this,
            [this, u](const QString& t) { change([u, t](auto& s) { s.setAmountOf(u, t); }); });
    _combined[size_t(u)] = field;
    combinedFields.append(new DateCalcField(engine, label, field));
  }
  _combinedBox = new ReckoningAmountGrid(combinedFields);
  conditions->body()->addWidget(_combinedBox);
  conditions->body()->addWidget(new DateCalcDivider(engine));
  SettingRowStyle plain;
  plain.padding = QMargins();
  _workdays = new SettingSwitchTile(engine, QStringLiteral("按工作日计算"), {}, false,
                                    [this](bool on) { change([on](auto& s) { s.setWorkdays(on); }); }, plain);
  conditions->body()->addWidget(_workdays);
  QList<OvPickerItem> policies;
  for (const DateRestPolicy p : kPolicies) policies.append({dateRestPolicyKey(p), dateRestPolicyLabel(p)});
  _policy = dateCalcPicker(engine, dateRestPolicyLabel(_state.restPolicy()), dateRestPolicyKey(_state.restPolicy()),
                           policies,
                           [this](const QString& key) {
                             for (const DateRestPolicy p : kPolicies)
                               if (dateRestPolicyKey(p) == key) change([p](auto& s) { s.setRestPolicy(p); });
                           },
                           196);
  _policy->setObjectName(QStringLiteral("date-reckoning-policy"));
  conditions->body()->addWidget(dateCalcOption(engine, QStringLiteral("遇休息日"), _policy));
  conditions->body()->addWidget(dateCalcWorkRule(engine, scope));
  body->addSection(conditions);

  _error = new DateCalcErrorCard(engine);
  body->addSection(_error);
  _hint = new DateCalcCard(engine);
  _hint->body()->addWidget(new DateCalcText(engine, 14, 400, DateCalcTextRole::secondary,
                                            QStringLiteral("输入推算数量，即可查看结果")));
  body->addSection(_hint);
  _result = new DateCalcCard(engine, true);
  _result->setObjectName(QStringLiteral("date-reckoning-result"));
  _result->body()->addWidget(new DateCalcHeading(
      engine, QStringLiteral("推算结果"),
      {dateCalcAction(engine, QStringLiteral("content_copy"), QStringLiteral("复制结果"), [this] { copyResult(); }),
       dateCalcAction(engine, QStringLiteral("calendar_today"), QStringLiteral("在日历中查看"),
                      [this] {
                        if (_state.result()) openCalculatedDate(this->engine(), this, _state.result()->date);
                      }),
       dateCalcAction(engine, QStringLiteral("arrow_forward"), QStringLiteral("以结果日期继续推算"), [this] {
         if (QWidget* focused = focusWidget()) focused->clearFocus();
         change([](auto& s) { s.continueFromResult(); });
       })}));
  _date = new DateCalcText(engine, 26, 700, DateCalcTextRole::primary);
  _date->setObjectName(QStringLiteral("date-reckoning-date"));
  _dateLine = new DateCalcText(engine, 14, 500, DateCalcTextRole::onSurface);
  _distance = new DateCalcText(engine, 13, 400, DateCalcTextRole::secondary);
  _formula = new DateCalcText(engine, 12, 400, DateCalcTextRole::secondary);
  _notes = new DateCalcText(engine, 12, 400, DateCalcTextRole::secondary);
  for (QWidget* w : {static_cast<QWidget*>(_date), static_cast<QWidget*>(_dateLine), static_cast<QWidget*>(_distance)})
    _result->body()->addWidget(w);
  _result->body()->addWidget(new DateCalcDivider(engine));
  _result->body()->addWidget(_formula);
  _result->body()->addWidget(_notes);
  body->addSection(_result);

  connect(&scope, &DateCalcScope::calendarChanged, this,
          [this] { change([this](auto& s) { s.setCalendar(_scope.calendar()); }); });
  show();
}

void DateReckoningPage::change(const std::function<void(DateReckoningState&)>& mutate) {
  mutate(_state);
  show();
}

void DateReckoningPage::copyResult() { copyDateCalculation(engine(), this, _state.copyText()); }

void DateReckoningPage::show() {
  const DateReckoningState& s = _state;
  _combinedSwitch->setValue(s.combined());
  _startButton->setDate(s.start());
  _direction->setValue(s.backward());
  _single->setVisible(!s.combined());
  _combinedBox->setVisible(s.combined());
  _amount->setAmount(s.amount());
  _unit->setValue(int(s.unit()));
  for (const DateOffsetUnit u : kUnits) _combined[size_t(u)]->setAmount(s.amountOf(u));
  _workdays->setVisible(s.combined() || s.unit() == DateOffsetUnit::day);
  _workdays->setValue(s.usesWorkdays());
  if (auto* subtitle = qobject_cast<QLabel*>(_workdays->subtitleLabel())) {
    subtitle->setText(s.combined() ? QStringLiteral("仅影响“天”，周按 7 个自然日计算")
                                   : QStringLiteral("按当前工作日规则跳过休息日"));
    subtitle->setVisible(true);
  }
  _policy->setLabel(dateRestPolicyLabel(s.restPolicy()), dateRestPolicyKey(s.restPolicy()));
  _error->setVisible(!s.error().isEmpty());
  _error->setMessage(s.error());
  _hint->setVisible(s.error().isEmpty() && !s.result());
  _result->setVisible(bool(s.result()));
  if (const auto& r = s.result()) {
    _date->setText(CalcDate::chinese(r->date));
    _dateLine->setText(CalcDate::weekday(r->date) + QStringLiteral(" · ") + CalcDate::lunarText(r->date));
    _distance->setText(QStringLiteral("实际相隔 %1 天 · 不计起始日").arg(s.distance()));
    _formula->setText(s.formula());
    _notes->setText(s.notes());
    _notes->setVisible(!s.notes().isEmpty());
  }
}
