#include "picker/ui/date_picker.h"

#include "common/ui/common_dialog.h"
#include "picker/ui/date_picker_widget.h"
#include "picker/ui/desktop_date_picker_widget.h"
#include "picker/ui/picker_presenter.h"

OvModalDialog* DatePicker::show(Engine& engine, QWidget* context, const DateInfo& initial,
                                std::function<void(const DateInfo&)> onSelect, PickerDateType type,
                                PickerFormatType format, std::optional<PickerDateRange> range) {
  // The phone's wheels take no range; a phone layout never has a term's date to hold.
  if (PickerPresenter::isPhoneLayout(context) && !range) {
    auto* wheel = new DatePickerWidget(engine, initial, type, format, std::move(onSelect));
    return PickerPresenter::showSheet(engine, context, wheel, DatePickerWidget::kSheetHeight);
  }
  auto* dropdowns = new DesktopDatePickerWidget(engine, initial, type, format, std::move(onSelect));
  if (range) dropdowns->setRange(*range);
  return PickerPresenter::showCard(engine, context, dropdowns, DesktopDatePickerWidget::kDialogWidth);
}
