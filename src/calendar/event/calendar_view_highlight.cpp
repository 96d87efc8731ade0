#include "calendar/event/calendar_view_highlight.h"

#include "calendar/event/calendar_item.h"

#include <QTimer>

CalendarViewHighlight::CalendarViewHighlight(Engine&) {}

void CalendarViewHighlight::setGlobalShowHandlesEventId(std::optional<QString> eventId) {
  if (eventId == _showHandlesEventId) return;
  _showHandlesEventId = std::move(eventId);
  Q_EMIT globalShowHandlesEventIdChanged();
}

void CalendarViewHighlight::setGlobalHighlightedRecurrence(std::optional<RecurrenceHighlight> highlight) {
  if (highlight == _highlightedRecurrence) return;
  _highlightedRecurrence = std::move(highlight);
  Q_EMIT globalHighlightedRecurrenceChanged();
}

void CalendarViewHighlight::highlightOccurrenceBriefly(const QString& seriesId, const DateTime& occurrenceStart) {
  setGlobalHighlightedRecurrence(RecurrenceHighlight{seriesId, occurrenceStart});
  QTimer::singleShot(highlightDurationMs, this, [this, seriesId] {
    if (_highlightedRecurrence && _highlightedRecurrence->seriesId == seriesId)
      setGlobalHighlightedRecurrence(std::nullopt);
  });
}

bool CalendarViewHighlight::isHighlighted(const QString& barId, const DateTime& barStart) const {
  if (!_highlightedRecurrence) return false;
  const QString& series = _highlightedRecurrence->seriesId;
  const bool sameSeries = series == barId || series == barId.section(QStringLiteral("__"), 0, 0);
  return sameSeries && isSameDay(_highlightedRecurrence->date, barStart);
}
