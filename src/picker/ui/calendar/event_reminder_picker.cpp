#include "picker/ui/calendar/event_reminder_picker.h"

#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/common_dialog.h"
#include "common/ui/material_qicon.h"
#include "common/ui/ov_bool_control.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_picker_button.h"
#include "common/ui/ov_scroll_bar_style.h"
#include "common/ui/ov_segmented_control.h"
#include "engine/engine.h"
#include "picker/ui/calendar/picker_option_row.h"
#include "picker/ui/date_picker_service.h"
#include "picker/ui/picker_presenter.h"
#include "picker/ui/time_picker.h"
#include "reminders/reminder_preferences.h"
#include "settings/notification_settings_opener.h"
#include "settings/settings_manager.h"
#include "utils/color_ops.h"
#include "utils/utils_app.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QToolButton>

namespace reminderpickerui {
QFrame* rule(const ColorScheme& s, int indent = 0) {
  auto* line = new QFrame;
  line->setFixedHeight(1);
  line->setStyleSheet(QStringLiteral("background:%1;margin-left:%2px;").arg(colorops::css(s.outlineVariant)).arg(indent));
  return line;
}

QLineEdit* digitsField(const QString& text) {
  auto* field = new QLineEdit(text);
  field->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), field));
  field->setInputMethodHints(Qt::ImhDigitsOnly);
  return field;
}
}  // namespace reminderpickerui

ReminderMultiPickerWidget::ReminderMultiPickerWidget(Engine& engine, const std::optional<QList<EventReminder>>& reminders,
                                                     ReminderPickerType type, bool phone,
                                                     std::function<void(QList<EventReminder>)> onChanged, QWidget* parent)
    : OvWidget(engine, parent), _model(reminders, type, engine.get<SettingsManager>().get(Setting::allDayReminderHour)),
      _onChanged(std::move(onChanged)) {
  applyPickerTextColors(engine, this);
  using namespace reminderpickerui;
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  _clear = new OvButton(engine, OvButton::Kind::text, QStringLiteral("清除全部"));
  _clear->setColors(std::nullopt, QColor(0xE5, 0x39, 0x35));
  _clear->setFontSize(13);
  connect(_clear, &QPushButton::clicked, this, [this] {
    _model.clearAll();
    sync();
  });
  auto* confirmButton = new OvButton(engine, OvButton::Kind::filled, QStringLiteral("确定"));
  connect(confirmButton, &QPushButton::clicked, this, &ReminderMultiPickerWidget::confirm);
  if (phone) {
    auto* head = new QHBoxLayout;
    head->setContentsMargins(16, 12, 16, 8);
    auto* title = new QLabel(QStringLiteral("选择提醒"));
    title->setFont(uiFont(16, 600));
    head->addWidget(title, 1);
    head->addWidget(_clear);
    head->addWidget(confirmButton);
    column->addLayout(head);
  }
  auto* list = new QWidget;
  auto* rows = new QVBoxLayout(list);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(0);
  for (const ReminderTrigger& t : _model.presets()) {
    auto* row = new PickerOptionRow(engine, _model.describe(t), PickerOptionRow::Mark::check);
    row->setFontSize(phone ? 15 : 13);
    connect(row, &QAbstractButton::clicked, this, [this, t] {
      Utils::playVibration();
      _model.toggle(t);
      sync();
    });
    if (!_presetRows.isEmpty()) rows->addWidget(rule(scheme(), 40));
    rows->addWidget(row);
    _presetRows << row;
  }
  _customBox = new QVBoxLayout;
  _customBox->setSpacing(0);
  rows->addLayout(_customBox);
  rows->addWidget(rule(scheme(), 40));
  auto* add = new QPushButton(QStringLiteral("添加自定义提醒"));
  add->setObjectName(QStringLiteral("add_custom_reminder"));
  add->setIcon(materialQIcon(QStringLiteral("add"), 16, scheme().primary));
  add->setFlat(true);
  add->setMinimumHeight(40);
  add->setStyleSheet(QStringLiteral("QPushButton{text-align:left;padding-left:12px;color:%1;border:none;}"
                                   "QPushButton:focus{border:1.5px solid %2;border-radius:8px;}")
                         .arg(colorops::css(scheme().primary), colorops::css(colorops::at(scheme().primary, 0.8))));
  connect(add, &QPushButton::clicked, this, [this] { editCustom(std::nullopt); });
  rows->addWidget(add);
  rows->addStretch(1);
  auto* scroll = pickerScrollArea(this->engine(), list);
  column->addWidget(scroll, 1);
  column->addWidget(rule(scheme()));
  auto* switchRow = new QHBoxLayout;
  switchRow->setContentsMargins(12, 6, 12, 6);
  auto* label = new QLabel(QStringLiteral("持续提醒"));
  label->setFont(uiFont(13));
  _continuous = new OvBoolControl(engine, false, {});
  _continuous->setObjectName(QStringLiteral("item_continuous_reminder"));
  label->setBuddy(_continuous);  // the switch's name for a screen reader
  switchRow->addWidget(label, 1);
  switchRow->addWidget(_continuous);
  column->addLayout(switchRow);
  if (!phone) {
    column->addWidget(rule(scheme()));
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(12, 8, 12, 8);
    buttons->addWidget(_clear);
    buttons->addStretch(1);
    auto* cancel = new OvButton(engine, OvButton::Kind::text, QStringLiteral("取消"));
    cancel->setFontSize(13);
    cancel->setColors(std::nullopt, scheme().onSurfaceVariant);  // grey
    connect(cancel, &QPushButton::clicked, this, [this] {
      if (auto* d = OvModalDialog::of(this)) d->closeWith(std::nullopt);
    });
    buttons->addWidget(cancel);
    buttons->addWidget(confirmButton);
    column->addLayout(buttons);
  }
  rebuildCustomRows();
  sync();
}

void ReminderMultiPickerWidget::rebuildCustomRows() {
  for (auto* row : _customRows) row->parentWidget()->deleteLater();
  _customRows.clear();
  int position = 0;
  for (const ReminderTrigger& t : _model.customTriggers()) {
    auto* holder = new QWidget;
    auto* line = new QHBoxLayout(holder);
    line->setContentsMargins(0, 0, 8, 0);
    auto* row = new PickerOptionRow(engine(), _model.customLabel(t), PickerOptionRow::Mark::check);
    row->setObjectName(QStringLiteral("custom_reminder_%1").arg(position++));
    // Its box ticks it; its text opens it for editing.
    row->setTextOpens(true);
    // Narrower than a preset row by its two buttons: its text is cut with "…",
    // the buttons stay inside the list.
    row->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(row, &QAbstractButton::clicked, this, [this, t] {
      Utils::playVibration();
      _model.toggle(t);
      sync();
    });
    connect(row, &PickerOptionRow::textClicked, this, [this, t] { editCustom(t); });
    const QColor grey = scheme().onSurfaceVariant;
    auto* edit = new QToolButton;
    edit->setObjectName(QStringLiteral("custom_reminder_edit"));
    edit->setIcon(materialQIcon(QStringLiteral("edit_outlined"), 18, grey));
    edit->setAutoRaise(true);
    edit->setToolTip(QStringLiteral("编辑此提醒"));
    edit->setAccessibleName(QStringLiteral("编辑此提醒"));
    connect(edit, &QToolButton::clicked, this, [this, t] { editCustom(t); });
    auto* remove = new QToolButton;
    remove->setObjectName(QStringLiteral("custom_reminder_delete"));
    remove->setIcon(materialQIcon(QStringLiteral("delete_outline"), 18, grey));
    remove->setAutoRaise(true);
    remove->setToolTip(QStringLiteral("删除此提醒"));
    remove->setAccessibleName(QStringLiteral("删除此提醒"));
    connect(remove, &QToolButton::clicked, this, [this, t] {
      _model.removeCustom(t);
      rebuildCustomRows();
      sync();
    });
    line->addWidget(row, 1);
    line->addWidget(edit);
    line->addWidget(remove);
    _customBox->addWidget(reminderpickerui::rule(scheme(), 40));
    _customBox->addWidget(holder);
    _customRows << row;
  }
}

void ReminderMultiPickerWidget::sync() {
  const auto presets = _model.presets();
  for (int i = 0; i < _presetRows.size() && i < presets.size(); ++i) _presetRows[i]->setChecked(_model.isSelected(presets[i]));
  for (int i = 0; i < _customRows.size(); ++i) _customRows[i]->setChecked(_model.isSelected(_model.customTriggers()[i]));
  _continuous->setValue(_model.continuousShown());
  if (_model.continuousEnabled())
    _continuous->setOnChanged([this](bool on) { changeContinuous(on); });
  else
    _continuous->setOnChanged({});
  _clear->setVisible(!_model.selected().isEmpty());
}

void ReminderMultiPickerWidget::changeContinuous(bool on) {
  if (_promptingContinuous) return;
  const bool global = engine().get<ReminderPreferences>().continuousStored();
  if (!_model.needsGlobalPrompt(on, global)) {
    _model.setContinuous(on);
    return sync();
  }
  _promptingContinuous = true;
  auto* body = new QLabel(QStringLiteral("使用持续提醒，需要先在“声音与提醒”中开启“全局持续提醒”。是否前往设置？"));
  body->setWordWrap(true);
  body->setContentsMargins(20, 0, 20, 0);
  auto* buttons = new QWidget;
  auto* row = new QHBoxLayout(buttons);
  row->addStretch(1);
  auto* no = new OvButton(engine(), OvButton::Kind::text, QStringLiteral("取消"));
  auto* yes = new OvButton(engine(), OvButton::Kind::filled, QStringLiteral("前往设置"));
  row->addWidget(no);
  row->addWidget(yes);
  CommonDialog::ShowOptions o;
  o.titleText = QStringLiteral("开启全局持续提醒");
  o.width = 340;
  o.bottom = buttons;
  QPointer<ReminderMultiPickerWidget> self(this);
  auto* dialog = CommonDialog::show(engine(), this, body, o, [self](std::optional<QVariant> result) {
    if (!self) return;
    // Once the settings are closed again, the global switch may be on: then so is this one.
    const auto settle = [self] {
      if (!self) return;
      self->_promptingContinuous = false;
      const bool nowOn = self->engine().get<ReminderPreferences>().continuousStored();
      if (nowOn && !self->_model.selected().isEmpty()) self->_model.setContinuous(true);
      self->sync();
    };
    const auto& open = self->engine().get<NotificationSettingsOpener>().open;
    if (result && open) open(settle);
    else settle();
  });
  connect(no, &QPushButton::clicked, dialog, [dialog] { dialog->closeWith(std::nullopt); });
  connect(yes, &QPushButton::clicked, dialog, [dialog] { dialog->closeWith(QVariant(true)); });
}

void ReminderMultiPickerWidget::editCustom(const std::optional<ReminderTrigger>& existing) {
  CustomReminderModel::Inputs in;
  in.allowedTriggerTypes = {ReminderTriggerType::beforeStart, ReminderTriggerType::afterStart,
                            ReminderTriggerType::beforeEnd, ReminderTriggerType::absoluteTime};
  const int hour = engine().get<SettingsManager>().get(Setting::allDayReminderHour);
  const auto value = _model.isFullDay() ? fullDayReminderValue(existing, hour) : std::nullopt;
  if (value) {
    in.isAllDay = true;
    in.initialDaysBefore = value->daysBefore;
    in.initialHour = value->hour;
  } else {
    in.initialTrigger = existing;
    in.initialHour = 9;
  }
  QPointer<ReminderMultiPickerWidget> self(this);
  CustomReminderDialog::show(engine(), this, in, [self, existing](std::optional<ReminderTrigger> made) {
    if (!self || !made) return;
    if (!self->_model.applyCustom(existing, *made)) {
      self->engine().get<AdaptiveOperationFeedback>().warning(self, QStringLiteral("已添加相同时间的提醒"));
      return;
    }
    self->rebuildCustomRows();
    self->sync();
  });
}

void ReminderMultiPickerWidget::confirm() {
  const QList<EventReminder> result = _model.buildResult();
  auto onChanged = _onChanged;
  if (auto* d = OvModalDialog::of(this)) d->closeWith(QVariant(true));
  if (onChanged) onChanged(result);
}

OvModalDialog* ReminderPicker::showMulti(Engine& engine, QWidget* context,
                                         const std::optional<QList<EventReminder>>& reminders,
                                         std::function<void(QList<EventReminder>)> onChanged, ReminderPickerType type) {
  const bool phone = PickerPresenter::isPhoneLayout(context);
  auto* widget = new ReminderMultiPickerWidget(engine, reminders, type, phone, std::move(onChanged));
  if (phone) return PickerPresenter::showSheet(engine, context, widget, 520, 20);
  CommonDialog::ShowOptions o;
  o.titleText = QStringLiteral("提醒设定");
  o.width = 320;
  o.height = reminderPickerDesktopDialogHeight(type);
  return CommonDialog::show(engine, context, widget, o);
}

// --- custom reminder dialog ---

CustomReminderDialog::CustomReminderDialog(Engine& engine, const CustomReminderModel::Inputs& inputs, QWidget* parent)
    : OvWidget(engine, parent), _model(inputs, DateTime::now(engine.clock())) {
  applyPickerTextColors(engine, this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(4, 12, 4, 4);
  column->setSpacing(12);
  auto* title = new QLabel(QStringLiteral("设置自定义提醒"));
  title->setAlignment(Qt::AlignCenter);
  title->setFont(uiFont(16, 700));
  column->addWidget(title);
  // A 292 × 38 two- or four-way switch (the content is 292 wide); `choose` gets the chosen index.
  auto segmented = [this](const QStringList& labels, int selected, std::function<void(int)> choose) {
    QList<OvSegmentedOption> options;
    for (int i = 0; i < labels.size(); ++i) options.append({i, labels[i]});
    OvSegmentedControl::Config config;
    config.height = 38;
    config.expand = true;
    config.segmentPadding = 6;
    config.fontSize = 12;
    auto* control = new OvSegmentedControl(this->engine(), options, selected, [this, choose](const QVariant& v) {
      choose(v.toInt());
      sync();
    }, config);
    control->setFixedWidth(292);
    return control;
  };
  if (_model.isAllDay()) {
    _modeSwitch = segmented({QStringLiteral("当天"), QStringLiteral("提前")}, int(_model.allDayMode), [this](int i) {
      _model.allDayMode = i == 0 ? CustomReminderModel::AllDayMode::sameDay : CustomReminderModel::AllDayMode::daysBefore;
    });
    column->addWidget(_modeSwitch, 0, Qt::AlignHCenter);
    auto* row = new QHBoxLayout;
    _daysBox = new QWidget;
    auto* days = new QHBoxLayout(_daysBox);
    days->setContentsMargins(0, 0, 0, 0);
    days->addWidget(new QLabel(QStringLiteral("提前天数")));
    _days = reminderpickerui::digitsField(_model.daysBeforeText);
    styleOvLineEdit(engine, _days);
    connect(_days, &QLineEdit::textEdited, this, [this](const QString& t) {
      _model.daysBeforeText = t;
      sync();
    });
    days->addWidget(_days);
    row->addWidget(_daysBox, 1);
    _hour = new QComboBox;
    for (int h = 0; h < 24; ++h) _hour->addItem(QStringLiteral("%1:00").arg(h, 2, 10, QChar(u'0')));
    _hour->setCurrentIndex(_model.selectedHour);
    connect(_hour, &QComboBox::activated, this, [this](int h) { _model.selectedHour = h; sync(); });
    row->addWidget(new OvDropdownShell(engine, _hour));
    column->addLayout(row);
  } else {
    if (_model.allowedTypes().size() > 1) {
      QStringList labels;
      for (ReminderTriggerType t : _model.allowedTypes()) labels << CustomReminderModel::typeLabel(t);
      _typeSwitch = segmented(labels, int(_model.allowedTypes().indexOf(_model.selectedType)),
                              [this](int i) { _model.selectedType = _model.allowedTypes()[i]; });
      column->addWidget(_typeSwitch, 0, Qt::AlignHCenter);
    }
    _relative = new QWidget;
    auto* amountRow = new QHBoxLayout(_relative);
    amountRow->setContentsMargins(0, 0, 0, 0);
    _amountLabel = new QLabel;
    _amount = reminderpickerui::digitsField(_model.amountText);
    styleOvLineEdit(engine, _amount);
    connect(_amount, &QLineEdit::textEdited, this, [this](const QString& t) {
      _model.amountText = t;
      sync();
    });
    _unit = new QComboBox;
    for (auto u : {CustomReminderModel::TimeUnit::day, CustomReminderModel::TimeUnit::hour, CustomReminderModel::TimeUnit::minute})
      _unit->addItem(CustomReminderModel::unitLabel(u), int(u));
    _unit->setCurrentIndex(int(_model.selectedUnit));
    connect(_unit, &QComboBox::activated, this, [this](int i) {
      _model.selectedUnit = CustomReminderModel::TimeUnit(i);
      sync();
    });
    amountRow->addWidget(_amountLabel);
    amountRow->addWidget(_amount, 1);
    amountRow->addWidget(new OvDropdownShell(engine, _unit));
    column->addWidget(_relative);
    _absolute = new QWidget;
    auto* abs = new QHBoxLayout(_absolute);
    abs->setContentsMargins(0, 0, 0, 0);
    _dateButton = new OvButton(engine, OvButton::Kind::outlined, QString());
    _timeButton = new OvButton(engine, OvButton::Kind::outlined, QString());
    connect(_dateButton, &QPushButton::clicked, this, [this] {
      QPointer<CustomReminderDialog> self(this);
      DatePickerService::showSolar(this->engine(), this, _model.selectedAbsoluteTime, [self](int y, int m, int d) {
        if (!self) return;
        const DateTime t = self->_model.selectedAbsoluteTime;
        self->_model.selectedAbsoluteTime = DateTime::local(y, m, d, t.hour(), t.minute());
        self->sync();
      });
    });
    connect(_timeButton, &QPushButton::clicked, this, [this] {
      QPointer<CustomReminderDialog> self(this);
      const DateTime t = _model.selectedAbsoluteTime;
      TimePicker::show(this->engine(), this, TimeInfo{t.hour(), t.minute()}, [self](const TimeInfo& picked) {
        if (!self) return;
        const DateTime d = self->_model.selectedAbsoluteTime;
        self->_model.selectedAbsoluteTime = DateTime::local(d.year(), d.month(), d.day(), picked.hour, picked.minute);
        self->sync();
      });
    });
    abs->addWidget(_dateButton, 1);
    abs->addWidget(_timeButton, 1);
    column->addWidget(_absolute);
  }
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* cancel = new OvButton(engine, OvButton::Kind::text, QStringLiteral("取消"));
  _confirm = new OvButton(engine, OvButton::Kind::filled, QStringLiteral("确定"));
  connect(cancel, &QPushButton::clicked, this, [this] {
    if (auto* d = OvModalDialog::of(this)) d->closeWith(std::nullopt);
  });
  connect(_confirm, &QPushButton::clicked, this, &CustomReminderDialog::submit);
  buttons->addWidget(cancel);
  buttons->addWidget(_confirm);
  column->addLayout(buttons);
  sync();
}

void CustomReminderDialog::sync() {
  if (_modeSwitch) _modeSwitch->setValue(int(_model.allDayMode));
  if (_daysBox) _daysBox->setVisible(_model.allDayMode == CustomReminderModel::AllDayMode::daysBefore);
  if (_typeSwitch) _typeSwitch->setValue(int(_model.allowedTypes().indexOf(_model.selectedType)));
  if (_relative) {
    const bool absolute = _model.selectedType == ReminderTriggerType::absoluteTime;
    _relative->setVisible(!absolute);
    _absolute->setVisible(absolute);
    _amountLabel->setText(CustomReminderModel::amountLabel(_model.selectedType));
    const DateTime t = _model.selectedAbsoluteTime;
    _dateButton->setText(QStringLiteral("日期  %1-%2-%3").arg(t.year()).arg(t.month(), 2, 10, QChar(u'0')).arg(t.day(), 2, 10, QChar(u'0')));
    _timeButton->setText(QStringLiteral("时间  %1:%2").arg(t.hour(), 2, 10, QChar(u'0')).arg(t.minute(), 2, 10, QChar(u'0')));
  }
  _confirm->setEnabled(_model.isValid());
}

void CustomReminderDialog::submit() {
  _result = _model.submit();
  if (!_result) return;
  if (auto* d = OvModalDialog::of(this)) d->closeWith(QVariant(true));
}

OvModalDialog* CustomReminderDialog::show(Engine& engine, QWidget* context, const CustomReminderModel::Inputs& inputs,
                                          std::function<void(std::optional<ReminderTrigger>)> done) {
  auto* widget = new CustomReminderDialog(engine, inputs);
  QPointer<CustomReminderDialog> dialog(widget);
  return PickerPresenter::showCard(engine, context, widget, 292 + 8 + 40, 12, [dialog, done](std::optional<QVariant> r) {
    if (!done) return;
    done(r && dialog ? dialog->result() : std::nullopt);
  });
}
