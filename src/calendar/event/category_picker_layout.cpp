#include "calendar/event/category_picker_layout.h"

#include <algorithm>

namespace CategoryPickerLayout {

QPoint menuPlacement(QPoint pointer, QSize window, int bottomInset) {
  int left = pointer.x(), top = pointer.y();
  if (pointer.x() + kMenuWidth > window.width() - 8) left = std::max(8, window.width() - kMenuWidth - 8);
  if (pointer.y() + kMenuMaxHeight > window.height() - bottomInset)
    top = std::max(0, window.height() - bottomInset - kMenuMaxHeight - 12);
  return {left, top};
}

bool includeCategory(const CalendarCategory& category, const Filter& filter) {
  return filter ? filter(category) : category.isWritable;
}

QList<Section> sections(const QList<CalendarAccount>& accounts, const Filter& filter) {
  QList<Section> out;
  for (int a = 0; a < accounts.size(); ++a) {
    Section section{a, {}, a == 0};
    for (const CalendarCategory& c : accounts[a].calendars)
      if (includeCategory(c, filter)) section.calendars << c;
    if (!section.calendars.isEmpty()) out << section;
  }
  return out;
}

}  // namespace CategoryPickerLayout
