#include "picker/ui/date_picker.h"

#include "app/theme/theme_provider.h"
#include "calendar/calendar_manager.h"
#include "common/ui/common_dialog.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_picker_button.h"
#include "engine/engine.h"
#include "picker/ui/date_picker_widget.h"
#include "picker/ui/picker_presenter.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>

namespace {

// The picker's content; keeps its own copy of the date until confirmed.
class DatePickerForm final : public QWidget {
 public:
  DatePickerForm(Engine& engine, DateInfo initial, PickerFormatType format, std::function<void(const DateInfo&)> onSelect)
      : _sel(initial), _format(format), _onSelect(std::move(onSelect)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    _month = new QComboBox;
    _day = new QComboBox;
    _month->setObjectName(QStringLiteral("date_picker_month"));
    _day->setObjectName(QStringLiteral("date_picker_day"));
    for (int m = 1; m <= 12; ++m)
      _month->addItem(_sel.isLunar ? CalendarManager::getLunarMonthInChinese(m) : QString::number(m) + QStringLiteral("月"), m);
    _month->setCurrentIndex(std::clamp(_sel.month, 1, 12) - 1);
    auto* monthShell = new OvDropdownShell(engine, _month);
    auto* dayShell = new OvDropdownShell(engine, _day);
    monthShell->setFixedHeight(38);
    dayShell->setFixedHeight(38);
    row->addWidget(monthShell, 4);
    row->addWidget(dayShell, 3);
    column->addLayout(row);
    fillDays();
    auto* actions = new QHBoxLayout;
    actions->addStretch();
    auto* cancel = new OvButton(engine, OvButton::Kind::text, QStringLiteral("取消"));
    auto* confirm = new OvButton(engine, OvButton::Kind::filled, QStringLiteral("确定"));
    confirm->setDefault(true);
    actions->addWidget(cancel);
    actions->addWidget(confirm);
    column->addLayout(actions);
    connect(_month, &QComboBox::activated, this, [this](int index) {
      _sel.month = index + 1;
      _sel.isLeapMonth = false;
      fillDays();
    });
    connect(_day, &QComboBox::activated, this, [this](int index) { _sel.day = index + 1; });
    connect(cancel, &QPushButton::clicked, this, [this] {
      if (auto* d = OvModalDialog::of(this)) d->closeWith(std::nullopt);
    });
    connect(confirm, &QPushButton::clicked, this, [this] {
      DateInfo picked = _sel;
      if (_format == PickerFormatType::md) picked.year = 0;
      auto onSelect = _onSelect;
      if (auto* d = OvModalDialog::of(this)) d->closeWith(true);  // close first, then report
      if (onSelect) onSelect(picked);
    });
  }

 private:
  void fillDays() {
    const int count = PickerCalendar::monthLengthForYearless(_sel);
    _sel.day = std::clamp(_sel.day, 1, count);
    _day->clear();
    for (int d = 1; d <= count; ++d)
      _day->addItem(_sel.isLunar ? CalendarManager::getLunarDayInChinese(d) : QString::number(d) + QStringLiteral("日"), d);
    _day->setCurrentIndex(_sel.day - 1);
  }

  DateInfo _sel;
  PickerFormatType _format;
  std::function<void(const DateInfo&)> _onSelect;
  QComboBox* _month;
  QComboBox* _day;
};

}  // namespace

OvModalDialog* DatePicker::show(Engine& engine, QWidget* context, const DateInfo& initial,
                                std::function<void(const DateInfo&)> onSelect, PickerDateType type,
                                PickerFormatType format) {
  if (PickerPresenter::isPhoneLayout(context)) {
    auto* wheel = new DatePickerWidget(engine, initial, type, format, std::move(onSelect));
    return PickerPresenter::showSheet(engine, context, wheel, DatePickerWidget::kSheetHeight);
  }
  DateInfo start = initial;
  if (type == PickerDateType::lunar) start.isLunar = true;
  if (type == PickerDateType::solar) start.isLunar = false;
  auto* form = new DatePickerForm(engine, start, format, std::move(onSelect));
  CommonDialog::ShowOptions options;
  options.titleText = start.isLunar ? QStringLiteral("农历日期") : QStringLiteral("公历日期");
  options.width = 460;
  return CommonDialog::show(engine, context, form, options);
}
