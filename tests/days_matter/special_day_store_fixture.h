#pragma once

#include "app/theme/theme_provider.h"
#include "calendar/event/event_manager.h"
#include "support/event_loop.h"

#include "special_day_fixture.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

// An engine on a real events.db in a temporary folder, today 1 March 2026.
struct SpecialDayStoreFixture {
  QTemporaryDir dir;
  SpecialDayFixture f{dir.path()};
  EventManager& events() { return f.engine->get<EventManager>(); }

  explicit SpecialDayStoreFixture(bool dark = false) {
    auto& themes = f.engine->get<ThemeProvider>();
    themes.setAnimationsEnabled(false);
    themes.setChoice(dark ? 2 : 1, "default");
    f.setToday(2026, 3, 1);
    bool loaded = false;
    events().init(nullptr, {}, [&](const QString&) { loaded = true; });
    EXPECT_TRUE(waitUntil([&] { return loaded; }));
  }
  // Stores the event and waits for the store's answer; its id.
  QString add(const CalendarEvent& event) {
    bool done = false;
    QString error;
    events().addEvent(std::make_shared<CalendarEvent>(event), [&](const QString& e) {
      error = e;
      done = true;
    });
    EXPECT_TRUE(waitUntil([&] { return done; }));
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    return event.id;
  }
};
