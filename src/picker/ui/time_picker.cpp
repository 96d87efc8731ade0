#include "picker/ui/time_picker.h"

#include "common/ui/common_dialog.h"
#include "common/ui/ov_buttons.h"
#include "picker/ui/picker_presenter.h"
#include "picker/ui/wheel_column.h"
#include "utils/color_ops.h"
#include "utils/utils_app.h"

#include <QBoxLayout>
#include <QTimer>
#include <QLabel>

namespace {

QStringList timePickerNumbers(int count) {
  QStringList numbers;
  for (int i = 0; i < count; ++i) numbers << QString::number(i);
  return numbers;
}

}  // namespace

TimePickerWidget::TimePickerWidget(Engine& engine, TimeInfo initialTime,
                                   std::function<void(const TimeInfo&)> onConfirm, QWidget* parent)
    : OvWidget(engine, parent),
      _onConfirm(std::move(onConfirm)),
      _hourController(initialTime.hour),
      _minController(initialTime.minute),
      _selectedTime(initialTime) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* headerBox = new QWidget;
  headerBox->setFixedHeight(52);
  auto* header = new QHBoxLayout(headerBox);
  header->setContentsMargins(0, 0, 0, 0);
  _cancel = new OvButton(engine, OvButton::Kind::text, QStringLiteral("取消"));
  _confirm = new OvButton(engine, OvButton::Kind::filled, QStringLiteral("确定"));
  _confirm->setMinimumSize(68, 38);
  header->addWidget(_cancel);
  header->addStretch(1);
  header->addWidget(_confirm);
  column->addWidget(headerBox);
  column->addSpacing(20);

  auto* wheels = new QHBoxLayout;
  wheels->setSpacing(0);
  auto addWheel = [&](const QString& title, WheelColumn* wheel) {
    auto* box = new QVBoxLayout;
    box->setSpacing(8);
    auto* label = new QLabel(title);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(uiFont(14, 600));
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, scheme().onSurfaceVariant);
    label->setPalette(pal);
    box->addWidget(label);
    box->addWidget(wheel, 1);
    wheels->addLayout(box, 1);
  };
  _hourColumn = commonPickerBuildListView(engine, _hourController, timePickerNumbers(24), [this](int h) {
    _selectedTime = TimeInfo{h, _selectedTime.minute};
  });
  _hourColumn->setObjectName(QStringLiteral("time_picker_hour"));
  _minuteColumn = commonPickerBuildListView(engine, _minController, timePickerNumbers(60), [this](int m) {
    _selectedTime = TimeInfo{_selectedTime.hour, m};
  });
  _minuteColumn->setObjectName(QStringLiteral("time_picker_minute"));
  addWheel(QStringLiteral("时"), _hourColumn);
  auto* divider = new QWidget;
  divider->setFixedWidth(20);
  wheels->addWidget(divider);
  addWheel(QStringLiteral("分"), _minuteColumn);
  column->addLayout(wheels, 1);

  connect(_confirm, &QPushButton::clicked, this, [this] {
    Utils::playVibration();
    if (_closed) return;
    _closed = true;
    if (_onConfirm) _onConfirm(_selectedTime);
    if (auto* dialog = OvModalDialog::of(this)) dialog->closeWith(true);
  });
  connect(_cancel, &QPushButton::clicked, this, [this] {
    Utils::playVibration();
    if (_closed) return;
    _closed = true;
    if (auto* dialog = OvModalDialog::of(this)) dialog->closeWith(std::nullopt);
  });
}

OvModalDialog* TimePicker::show(Engine& engine, QWidget* context, TimeInfo initialTime,
                                std::function<void(const TimeInfo&)> onConfirm) {
  auto* widget = new TimePickerWidget(engine, initialTime, std::move(onConfirm));
  if (PickerPresenter::isPhoneLayout(context))
    return PickerPresenter::showSheet(engine, context, widget, TimePickerWidget::kContentHeight, 10);
  widget->setFixedHeight(TimePickerWidget::kContentHeight - 32);
  return PickerPresenter::showCard(engine, context, widget, 342, 10);
}

void TimePickerWidget::showEvent(QShowEvent* event) {
  OvWidget::showEvent(event);
  QTimer::singleShot(0, _hourColumn, [column = _hourColumn] { column->setFocus(Qt::OtherFocusReason); });
}
