#include "accounts/kinds/calendar_kind_facts.h"

const CalendarKindFacts& calendarKindFacts(CalendarAccountType type) {
  static const CalendarKindFacts local{.storesInApp = true,
                                       .refreshable = false,
                                       .movesEvents = true,
                                       .takesBulkChanges = true,
                                       .excludesOccurrencesInBulk = true};
  static const CalendarKindFacts caldav{.formAsksServer = true,
                                        .movesEvents = true,
                                        .takesBulkChanges = true,
                                        .excludesOccurrencesInBulk = true,
                                        .keepsComponentResources = true};
  static const CalendarKindFacts exchange{.formAsksServer = true};
  static const CalendarKindFacts google{.signsInByOAuth = true,
                                        .formAsksServer = true,
                                        .onePerDevice = true,
                                        .movesEvents = true,
                                        .remindsWithCalendarDefaults = true};
  static const CalendarKindFacts outlook{
      .signsInByOAuth = true, .formAsksServer = true, .movesEvents = true, .takesBulkChanges = true};
  static const CalendarKindFacts subscription{.readsFeed = true};
  static const CalendarKindFacts system{.desktopStore = true, .takesBulkChanges = true};
  switch (type) {
    case CalendarAccountType::local: return local;
    case CalendarAccountType::caldav: return caldav;
    case CalendarAccountType::exchange: return exchange;
    case CalendarAccountType::google: return google;
    case CalendarAccountType::outlook: return outlook;
    case CalendarAccountType::subscription: return subscription;
    case CalendarAccountType::system: return system;
  }
  return local;
}
