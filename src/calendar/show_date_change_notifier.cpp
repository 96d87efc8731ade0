#include "calendar/show_date_change_notifier.h"

void ShowDateChangeNotifier::update(const DateTime& date) {
  if (date.kind() == _value.kind() && date.isAtSameMomentAs(_value)) return;
  _value = date;
  Q_EMIT changed(_value);
}
