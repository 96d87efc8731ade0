#pragma once

#include "calendar/event/calendar_account.h"

#include <QList>
#include <QPoint>
#include <QSize>

#include <functional>

// The calendar picker's menu as plain values: where it opens and what it offers.
namespace CategoryPickerLayout {

inline constexpr int kMenuWidth = 180, kMenuMaxHeight = 320;

// The menu's top-left for a press at `pointer` in a window of `window` size whose
// bottom `bottomInset` is taken (an on-screen keyboard): kept inside the window.
[[nodiscard]] QPoint menuPlacement(QPoint pointer, QSize window, int bottomInset = 0);

// Writable calendars, or those the caller's filter accepts.
using Filter = std::function<bool(const CalendarCategory&)>;
[[nodiscard]] bool includeCategory(const CalendarCategory& category, const Filter& filter);

struct Section {
  int account = 0;  // index into the accounts given
  QList<CalendarCategory> calendars;
  bool withAdd = false;  // "+" (新建分类): only on the first account's header
};
// One section per account that offers a calendar, in the accounts' order.
[[nodiscard]] QList<Section> sections(const QList<CalendarAccount>& accounts, const Filter& filter);

}  // namespace CategoryPickerLayout
