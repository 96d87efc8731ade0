#include "picker/ui/calendar/event_recurrence_picker.h"

#include "app/theme/theme_provider.h"
#include "common/ui/common_dialog.h"
#include "common/ui/ov_bool_control.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_divider.h"
#include "common/ui/ov_scroll_bar_style.h"
#include "engine/engine.h"
#include "picker/ui/calendar/custom_recurrence_picker.h"
#include "picker/ui/calendar/picker_option_row.h"
#include "picker/ui/calendar/recurrence_skip_options.h"
#include "picker/ui/picker_presenter.h"
#include "utils/color_ops.h"
#include "utils/utils_app.h"

#include <QBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>

RecurrencePickerWidget::RecurrencePickerWidget(Engine& engine, const std::optional<EventRecurrence>& initial,
                                               std::optional<DateTime> start, bool allowDateSkip, bool phone,
                                               std::function<void(std::optional<EventRecurrence>)> onSelect,
                                               QWidget* parent)
    : OvWidget(engine, parent), _model(initial, start, allowDateSkip, legalWorkdayLookup(engine)), _start(start),
      _phone(phone), _onSelect(std::move(onSelect)) {
  applyPickerTextColors(engine, this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  if (phone) {
    auto* title = new QLabel(QStringLiteral("选择重复方式"));
    title->setAlignment(Qt::AlignCenter);
    title->setFont(uiFont(16, 600));
    title->setContentsMargins(0, 12, 0, 12);
    column->addWidget(title);
    column->addWidget(ovDivider(scheme()));
  }
  auto* list = new QWidget;
  auto* rows = new QVBoxLayout(list);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(0);
  const auto& presets = recurrencePickerList();
  for (int i = 0; i <= presets.size(); ++i) {
    const bool custom = i == presets.size();
    auto* row = new PickerOptionRow(engine, custom ? _model.customLabel() : presets[i].label, PickerOptionRow::Mark::radio);
    row->setObjectName(custom ? QStringLiteral("recurrence_custom") : QStringLiteral("recurrence_preset_%1").arg(i));
    row->setFontSize(phone ? 15 : 13);
    if (custom) row->setTextColor(QColor(0x21, 0x96, 0xF3));
    connect(row, &QAbstractButton::clicked, this, [this, i] { tapRow(i); });
    if (i > 0) rows->addWidget(ovDivider(scheme()));
    rows->addWidget(row);
    _rows << row;
  }
  auto* scroll = pickerScrollArea(this->engine(), list);
  column->addWidget(scroll, 1);
  column->addWidget(ovDivider(scheme()));
  _skip = new RecurrenceSkipOptions(engine, [this](bool on) {
    _model.setSkip(on);
    sync();
  }, {}, phone);
  _skip->setObjectName(QStringLiteral("recurrence_skip"));
  column->addWidget(_skip);
  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(12, 8, 12, 8);
  buttons->addStretch(1);
  _cancel = new OvButton(engine, OvButton::Kind::text, QStringLiteral("取消"));
  _cancel->setColors(std::nullopt, scheme().onSurfaceVariant);  // a grey text button
  _confirm = new OvButton(engine, OvButton::Kind::filled, QStringLiteral("确定"));
  for (auto* b : {_cancel, _confirm}) {
    b->setMinimumSize(64, 36);
    buttons->addWidget(b);
  }
  column->addLayout(buttons);
  connect(_cancel, &QPushButton::clicked, this, [this] {
    if (auto* d = OvModalDialog::of(this)) d->closeWith(std::nullopt);
  });
  connect(_confirm, &QPushButton::clicked, this, [this] { deliver(); });
  sync();
}

void RecurrencePickerWidget::deliver() {
  const std::optional<EventRecurrence> result = _model.result();
  auto onSelect = _onSelect;
  if (auto* d = OvModalDialog::of(this)) d->closeWith(QVariant(true));
  if (onSelect) onSelect(result);
}

void RecurrencePickerWidget::tapRow(int index) {
  Utils::playVibration();
  const auto& presets = recurrencePickerList();
  if (index < presets.size()) {
    if (!_model.choosePreset(index)) return;
    if (_phone && !presets[index].rule) return deliver();
    return sync();
  }
  if (!_model.tapCustom()) {
    if (_phone) return deliver();
    return sync();
  }
  QPointer<RecurrencePickerWidget> self(this);
  RecurrencePicker::showCustom(engine(), this, _model.customEditorStart(), _start,
                               [self](std::optional<EventRecurrence> rule) {
                                 if (!self || !rule) return;
                                 self->_model.applyCustomResult(*rule);
                                 if (self->_phone) return self->deliver();
                                 self->sync();
                               },
                               _model.allowDateSkip());
}

void RecurrencePickerWidget::sync() {
  const auto selected = _model.selectedPresetIndex();
  for (int i = 0; i < _rows.size(); ++i) {
    const bool custom = i == _rows.size() - 1;
    _rows[i]->setChecked(custom ? _model.isCustomSelected() : selected == i);
    if (custom) _rows[i]->setText(_model.customLabel());
  }
  const RecurrenceSkipSwitch skip = _model.skipSwitch();
  _skip->setState(skip, _model.allowDateSkip());
  const bool buttons = !_phone || _model.current().has_value();
  _cancel->setVisible(buttons);
  _confirm->setVisible(buttons);
}

OvModalDialog* RecurrencePicker::show(Engine& engine, QWidget* context,
                                      std::function<void(std::optional<EventRecurrence>)> onSelect,
                                      const std::optional<EventRecurrence>& initial,
                                      const std::optional<DateTime>& start, bool allowDateSkip) {
  const bool phone = PickerPresenter::isPhoneLayout(context);
  auto* widget = new RecurrencePickerWidget(engine, initial, start, allowDateSkip, phone, std::move(onSelect));
  if (phone) return PickerPresenter::showSheet(engine, context, widget, 560, 20);
  CommonDialog::ShowOptions o;
  o.titleText = QStringLiteral("日程重复方式");
  o.width = 280;
  o.height = 400;
  return CommonDialog::show(engine, context, widget, o);
}

OvModalDialog* RecurrencePicker::showCustom(Engine& engine, QWidget* context,
                                            const std::optional<EventRecurrence>& initial,
                                            const std::optional<DateTime>& start,
                                            std::function<void(std::optional<EventRecurrence>)> done,
                                            bool allowDateSkip, bool preferCount) {
  auto* widget = new CustomRecurrencePicker(engine, initial, allowDateSkip, preferCount, start);
  QWidget* top = context ? context->window() : nullptr;
  widget->setMinimumHeight(std::min(640, (top ? top->height() : 720) - 80));
  QPointer<CustomRecurrencePicker> editor(widget);
  auto answer = [editor, done](std::optional<QVariant> result) {
    if (!done) return;
    if (result && result->toBool() && editor && editor->result()) return done(editor->result());
    done(std::nullopt);
  };
  if (PickerPresenter::isPhoneLayout(context))
    return PickerPresenter::showSheet(engine, context, widget, 620, 16, answer);
  QWidget* window = context ? context->window() : nullptr;
  const int width = std::clamp((window ? window->width() : 440) - 24, 300, 440);
  return PickerPresenter::showCard(engine, context, widget, width, 10, answer);
}
