#include "wiring/external_calendars_install.h"

#include "calendar/caldav/caldav_client.h"
#include "calendar/caldav/caldav_event_pull.h"
#include "calendar/event/external_calendar_kinds.h"
#include "calendar/google/calendar_google_pull.h"
#include "calendar/google/google_calendar_auth.h"
#include "engine/engine.h"

void installExternalCalendars(Engine& engine) {
  auto& kinds = engine.get<ExternalCalendarKinds>();
  ExternalCalendarKinds::Kind caldav;
  caldav.listCalendars = [&engine](EventManager& events, const CalendarAccount& account, bool forceRefresh,
                                   std::function<bool()> shouldAbort) {
    return CalDavClient::listAccountCalendars(engine, events, account, forceRefresh, std::move(shouldAbort));
  };
  caldav.listEvents = [&engine](EventManager& events, const CalendarCategory& category,
                                const CalendarAccount& account, bool allowUnregisteredAccount, bool forceRefresh,
                                std::function<bool()> shouldAbort) {
    return CalDavEventPull::handleCaldavListEvent(engine, events, category, account, allowUnregisteredAccount,
                                                  forceRefresh, std::move(shouldAbort));
  };
  kinds.kinds[CalendarAccountType::caldav] = std::move(caldav);
  // Google calendars through the Calendar API, when the build has Google's registration.
  if (engine.get<GoogleCalendarAuth>().configured()) {
    ExternalCalendarKinds::Kind google;
    google.listCalendars = [&engine](EventManager& events, const CalendarAccount& account, bool forceRefresh,
                                     std::function<bool()> shouldAbort) {
      return CalendarGooglePull::refreshAccount(engine, events, account, forceRefresh, std::move(shouldAbort));
    };
    google.listEvents = [&engine](EventManager& events, const CalendarCategory& category, const CalendarAccount& account,
                                  bool allowUnregisteredAccount, bool forceRefresh, std::function<bool()> shouldAbort) {
      return CalendarGooglePull::handleGoogleListEvent(engine, events, category, account, allowUnregisteredAccount,
                                                       forceRefresh, std::move(shouldAbort));
    };
    kinds.kinds[CalendarAccountType::google] = std::move(google);
  }
}
