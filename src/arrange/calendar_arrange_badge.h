#pragma once

#include "app/theme/color_scheme.h"
#include "arrange/arrange_item.h"
#include "time/date_time.h"

#include <QColor>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class ArrangePlanPort;
class Engine;

// Where the day cells learn the enabled shift plan's kind for a date, and
// where the quick shift menu reads and writes the plan. The shift plans
// install the provider and the port; without them every day has none.
// One per engine (`engine.get<CalendarArrangeSource>()`).
class CalendarArrangeSource final : public QObject {
  Q_OBJECT

 public:
  explicit CalendarArrangeSource(Engine&) {}
  std::function<std::optional<WorkItem>(const DateTime& day)> provider;
  std::shared_ptr<ArrangePlanPort> plans;
  // The kind shown on the day: none without a plan, or for a skipped kind.
  [[nodiscard]] std::optional<WorkItem> getWorkForDate(const DateTime& day) const;
  // The shift store calls this after every change; the cells redraw.
  void notifyArrangeUpdated() { Q_EMIT arrangeUpdated(); }

 Q_SIGNALS:
  void arrangeUpdated();
};

// The look of a shift badge: a pill with up to four characters (horizontal)
// or up to two stacked characters (vertical).
struct CalendarArrangeBadge {
  QString text;           // the characters shown (one per line when vertical)
  bool horizontal = false;
  double textSize = 10;
  double height = 0;      // horizontal: fixed; vertical: the least
  double minWidth = 0;    // vertical
  double maxWidth = 0;    // horizontal
  double padding = 0;
  double radius = 0;
  double lineHeight = 1;     // of the text size: each line's height
  double characterGap = 0;   // vertical: between the stacked characters
  QColor background;
  QColor foreground;
  std::optional<QColor> border;  // selected only
  std::optional<QColor> shadow;  // selected only: 1 px down, 4 px blur
  double opacity = 1;
};

[[nodiscard]] CalendarArrangeBadge buildCalendarArrangeBadge(const ColorScheme& scheme, const WorkItem& kind,
                                                             bool selected, std::optional<double> textSize,
                                                             bool compact = false, bool horizontal = false,
                                                             bool isOtherMonth = false);
