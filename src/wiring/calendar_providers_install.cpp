#include "wiring/calendar_providers_install.h"

#include "accounts/caldav/caldav_calendar_provider.h"
#include "accounts/calendar_provider.h"
#include "accounts/desktop/desktop_calendar_provider.h"
#include "accounts/google/google_calendar_auth.h"
#include "accounts/google/google_calendar_provider.h"
#include "accounts/local_calendar_provider.h"
#include "accounts/outlook/outlook_calendar_provider.h"
#include "accounts/outlook/outlook_client.h"
#include "accounts/subscription_calendar_provider.h"
#include "engine/engine.h"

namespace {

void installCalDavCalendars(Engine& engine) {
  engine.get<CalendarProviders>().add(std::make_shared<CalDavCalendarProvider>(engine));
}

// Google calendars through the Calendar API, when the build has Google's registration.
void installGoogleCalendars(Engine& engine) {
  if (engine.get<GoogleCalendarAuth>().configured())
    engine.get<CalendarProviders>().add(std::make_shared<GoogleCalendarProvider>(engine));
}

// Outlook calendars through Microsoft Graph, when the build has the app's registration.
void installOutlookCalendars(Engine& engine) {
  if (engine.get<OutlookClient>().configured())
    engine.get<CalendarProviders>().add(std::make_shared<OutlookCalendarProvider>(engine));
}

void installDesktopCalendars(Engine& engine) {
  engine.get<CalendarProviders>().add(std::make_shared<DesktopCalendarProvider>(engine));
}

void installSubscriptionCalendars(Engine& engine) {
  engine.get<CalendarProviders>().add(std::make_shared<SubscriptionCalendarProvider>(engine));
}

void installLocalCalendars(Engine& engine) {
  engine.get<CalendarProviders>().add(std::make_shared<LocalCalendarProvider>(engine));
}

}  // namespace

void installCalendarProviders(Engine& engine) {
  installLocalCalendars(engine);
  installSubscriptionCalendars(engine);
  installCalDavCalendars(engine);
  installGoogleCalendars(engine);
  installOutlookCalendars(engine);
  installDesktopCalendars(engine);
}
