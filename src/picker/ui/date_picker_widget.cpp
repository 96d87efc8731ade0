#include "picker/ui/date_picker_widget.h"

#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/common_dialog.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_segmented_control.h"
#include "engine/engine.h"
#include "picker/ui/wheel_column.h"
#include "utils/utils_app.h"

#include <QBoxLayout>
#include <QTimer>

DatePickerWidget::DatePickerWidget(Engine& engine, const DateInfo& initial, PickerDateType type,
                                   PickerFormatType format, std::function<void(const DateInfo&)> onSelect,
                                   QWidget* parent)
    : OvWidget(engine, parent),
      _model(initial, type, format),
      _onSelect(std::move(onSelect)),
      _yearController(_model.yearPosition()),
      _monthController(_model.monthPosition()),
      _dayController(_model.dayPosition()) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  auto* header = new QHBoxLayout;
  header->setContentsMargins(0, 0, 0, 0);
  _cancel = new OvButton(engine, OvButton::Kind::text, QStringLiteral("取消"));
  _cancel->setColors(std::nullopt, scheme().onSurfaceVariant);
  _confirm = new OvButton(engine, OvButton::Kind::filled, QStringLiteral("确定"));
  header->addWidget(_cancel);
  header->addStretch(1);
  if (_model.showsCalendarSwitch()) {
    _switch = new OvSegmentedControl(
        engine, {{false, QStringLiteral("公历")}, {true, QStringLiteral("农历")}}, _model.selection().isLunar,
        [this](const QVariant& v) { switchCalendar(v.toBool()); });
    _switch->setAccessibleName(QStringLiteral("历法切换"));
    header->addWidget(_switch);
    header->addStretch(1);
  }
  header->addWidget(_confirm);
  column->addLayout(header);

  auto* wheels = new QHBoxLayout;
  wheels->setSpacing(4);
  if (_model.showsYearColumn()) {
    _yearColumn = commonPickerBuildListView(
        engine, _yearController, WheelDatePickerModel::yearEntries(),
        [this](int i) {
          _model.yearChanged(i);
          if (_model.selection().isLunar) {
            _monthColumn->setEntries(_model.monthEntries());
            if (_monthController.selectedItem() != _model.monthColumnPosition())
              _monthController.jumpToItem(_model.monthColumnPosition());
          }
          scheduleDayUpdate(_model.monthColumnPosition());
        },
        QStringLiteral("年"));
    _yearColumn->setObjectName(QStringLiteral("date_picker_year"));
    wheels->addWidget(_yearColumn, 1);
  }
  _monthColumn = commonPickerBuildListView(engine, _monthController, _model.monthEntries(),
                                           [this](int i) { scheduleDayUpdate(i); });
  _monthColumn->setObjectName(QStringLiteral("date_picker_month"));
  _dayColumn = commonPickerBuildListView(engine, _dayController, _model.dayEntries(),
                                         [this](int i) { _model.dayChanged(i); });
  _dayColumn->setObjectName(QStringLiteral("date_picker_day"));
  wheels->addWidget(_monthColumn, 1);
  wheels->addWidget(_dayColumn, 1);
  column->addLayout(wheels, 1);

  _monthTimer.setSingleShot(true);
  _monthTimer.setInterval(kMonthSettleMs);
  connect(&_monthTimer, &QTimer::timeout, this, [this] { flushMonth(); });
  connect(_confirm, &QPushButton::clicked, this, [this] { confirm(); });
  connect(_cancel, &QPushButton::clicked, this, [this] { cancel(); });
}

void DatePickerWidget::scheduleDayUpdate(int monthPosition) {
  _monthTimer.stop();
  _model.monthChanged(monthPosition);
  _monthTimer.start();
}

void DatePickerWidget::flushMonth() {
  _monthTimer.stop();
  if (_closed) return;
  const auto flushed = _model.flushPendingMonth();
  if (!flushed.applied) return;
  _dayColumn->setEntries(_model.dayEntries());
  if (flushed.dayColumnJump) _dayController.jumpToItem(*flushed.dayColumnJump);
}

void DatePickerWidget::switchCalendar(bool lunar) {
  _monthTimer.stop();
  const auto result = _model.switchCalendar(lunar);
  if (result == WheelDatePickerModel::Switch::outOfRange)
    engine().get<AdaptiveOperationFeedback>().show(this, QStringLiteral("该日期超出目标历法 1900—2100 年的选择范围"));
  if (_switch) _switch->setValue(_model.selection().isLunar);
  if (result != WheelDatePickerModel::Switch::switched) return;
  _monthColumn->setEntries(_model.monthEntries());
  _dayColumn->setEntries(_model.dayEntries());
  if (_yearColumn) _yearController.jumpToItem(_model.yearPosition());
  _monthController.jumpToItem(_model.monthPosition());
  _dayController.jumpToItem(_model.dayPosition());
}

void DatePickerWidget::confirm() {
  Utils::playVibration();
  if (_closed) return;
  _monthTimer.stop();
  const DateInfo picked = _model.confirm();
  auto onSelect = _onSelect;
  closePicker(true);  // close first, then report
  if (onSelect) onSelect(picked);
}

void DatePickerWidget::cancel() {
  Utils::playVibration();
  closePicker(false);
}

void DatePickerWidget::closePicker(bool confirmed) {
  if (_closed) return;
  _closed = true;
  _monthTimer.stop();
  if (auto* dialog = OvModalDialog::of(this)) dialog->closeWith(confirmed ? std::optional<QVariant>(true) : std::nullopt);
}

void DatePickerWidget::showEvent(QShowEvent* event) {
  OvWidget::showEvent(event);
  QTimer::singleShot(0, _monthColumn, [column = _monthColumn] { column->setFocus(Qt::OtherFocusReason); });
}
