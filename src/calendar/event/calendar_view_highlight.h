#pragma once

#include "time/date_time.h"

#include <QObject>
#include <QString>

#include <optional>

class Engine;

// The occurrence of a series that the views highlight.
struct RecurrenceHighlight {
  QString seriesId;  // the series' master id
  DateTime date;     // start of the occurrence
  bool operator==(const RecurrenceHighlight&) const = default;
};

// What all calendar views of one window agree on: which event shows its drag
// handles, and which occurrence of a series is highlighted. One per engine
// (`engine.get<CalendarViewHighlight>()`); views listen to the signals and
// rebuild. Setting a value equal to the current one signals nothing.
class CalendarViewHighlight final : public QObject {
  Q_OBJECT

 public:
  explicit CalendarViewHighlight(Engine& engine);

  // How long a jump to another occurrence keeps it highlighted.
  int highlightDurationMs = 2500;

  [[nodiscard]] const std::optional<QString>& globalShowHandlesEventId() const { return _showHandlesEventId; }
  void setGlobalShowHandlesEventId(std::optional<QString> eventId);

  [[nodiscard]] const std::optional<RecurrenceHighlight>& globalHighlightedRecurrence() const {
    return _highlightedRecurrence;
  }
  void setGlobalHighlightedRecurrence(std::optional<RecurrenceHighlight> highlight);

  // After a jump to the previous or next occurrence: highlights it, and clears
  // it again after a while unless another series was highlighted meanwhile.
  void highlightOccurrenceBriefly(const QString& seriesId, const DateTime& occurrenceStart);

  // Whether an event bar (its id and start) is the highlighted occurrence: the
  // series id is the bar's id or its master part, and the days match.
  [[nodiscard]] bool isHighlighted(const QString& barId, const DateTime& barStart) const;

 Q_SIGNALS:
  void globalShowHandlesEventIdChanged();
  void globalHighlightedRecurrenceChanged();

 private:
  std::optional<QString> _showHandlesEventId;
  std::optional<RecurrenceHighlight> _highlightedRecurrence;
};
