#pragma once

#include "days_matter/special_event_entries.h"

#include <QColor>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

class EventManager;

// What a special day's card shows: the coloured banner and the information
// lines, computed from the stored event and its entry.

struct SpecialEventHeroContent {
  SpecialEventData specialData;  // chooses the cover
  QColor color;
  QString icon;  // material icon name
  QString headline;
  int days = 0;
  bool isToday = false;
  QString footer;
  QString todayEmoji;
  std::optional<QString> badge;
};

struct SpecialEventInfoLine {
  QString icon;
  QString label;
  QString value;
  bool operator==(const SpecialEventInfoLine&) const = default;
};

struct SpecialEventCardContent {
  SpecialEventType type = SpecialEventType::none;
  CalendarEvent event;  // the stored event (a milestone's anniversary)
  SpecialEventHeroContent hero;
  QList<SpecialEventInfoLine> info;
  QList<SpecialEventInfoLine> milestones;  // anniversaries only
};

// The stored event behind a card's id: the whole id first (a stored id may
// itself hold "__"), then the master part before the first "__".
[[nodiscard]] std::shared_ptr<CalendarEvent> resolveSpecialEventCardEvent(const EventManager& store, const QString& id);

// The card of the event behind `id`, or none when it is gone or has no entry.
// A milestone id shows that milestone.
[[nodiscard]] std::optional<SpecialEventCardContent> buildSpecialEventCard(const CalendarManager& calendar,
                                                                           const EventManager& store,
                                                                           const QString& id);

// The delete confirmation of a kind: title and message.
[[nodiscard]] std::pair<QString, QString> specialEventDeleteTexts(const CalendarEvent& event);
