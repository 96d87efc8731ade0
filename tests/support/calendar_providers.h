#pragma once

#include "accounts/caldav/caldav_calendar_provider.h"
#include "accounts/calendar_provider.h"
#include "accounts/desktop/desktop_calendar_provider.h"
#include "accounts/google/google_calendar_provider.h"
#include "accounts/local_calendar_provider.h"
#include "accounts/outlook/outlook_calendar_provider.h"
#include "accounts/subscription_calendar_provider.h"
#include "engine/engine.h"

#include <memory>

// Registers every kind's provider as the app's install does, Google and Outlook
// too without their registrations: a test gives them their clients or peers.
inline void registerCalendarProviders(Engine& engine) {
  auto& providers = engine.get<CalendarProviders>();
  providers.add(std::make_shared<LocalCalendarProvider>(engine));
  providers.add(std::make_shared<SubscriptionCalendarProvider>(engine));
  providers.add(std::make_shared<CalDavCalendarProvider>(engine));
  providers.add(std::make_shared<GoogleCalendarProvider>(engine));
  providers.add(std::make_shared<OutlookCalendarProvider>(engine));
  providers.add(std::make_shared<DesktopCalendarProvider>(engine));
}
