#pragma once

#include <QSet>
#include <QString>

class Engine;

// The text of the calendar's filter banner for the calendars the views are
// narrowed to: "仅显示: " with one name, "筛选中: " with several, joined by
// " · " in the order of the calendar registry (an id no calendar has stands
// for itself, after the known ones); empty for no filter.
[[nodiscard]] QString calendarFilterBannerText(Engine& engine, const QSet<QString>& categoryIds);
