#pragma once

// A main engine with the account registry loaded, a window and the sidebar in
// it: the world of the calendar form and the account sidebar tests.

#include "app/theme/theme_provider.h"
#include "accounts/ui/account_category_list_widget.h"
#include "accounts/calendar_account_manager.h"
#include "calendar/event/event_manager.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/common_dialog.h"
#include "common/ui/ov_buttons.h"
#include "engine/clock.h"
#include "engine/memory_preferences_store.h"
#include "settings/settings_manager.h"
#include "support/event_loop.h"
#include "wiring/calendar_accounts_install.h"
#include "wiring/calendar_install.h"

#include <QHBoxLayout>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

struct AccountScreensWorld {
  QTemporaryDir dir;
  std::shared_ptr<ManualClock> clock =
      std::make_shared<ManualClock>(DateTime::utc(2026, 3, 18, 9).microsecondsSinceEpoch());
  std::unique_ptr<Engine> engine;
  std::unique_ptr<QWidget> window;
  AccountCategoryListWidget* list = nullptr;

  explicit AccountScreensWorld(bool dark = false, bool withList = true) {
    engine = std::make_unique<Engine>(Engine::Options{.kind = EngineKind::main,
                                                      .dataDir = dir.path(),
                                                      .preferences = std::make_shared<MemoryPreferencesStore>(),
                                                      .clock = clock});
    engine->get<SettingsManager>().loadFromPrefs();
    auto& themes = engine->get<ThemeProvider>();
    themes.setAnimationsEnabled(false);
    themes.setChoice(dark ? 2 : 1, "default");
    auto& accounts = engine->get<CalendarAccountManager>();
    installCalendarAccountPorts(*engine);
    installAccountListFollower(*engine);
    bool ready = false;
    accounts.init([&](const QString&) { ready = true; });
    EXPECT_TRUE(waitUntil([&] { return ready; }));
    ready = false;
    events().loadFromDatabase(false, [&](const QString&) { ready = true; });
    EXPECT_TRUE(waitUntil([&] { return ready; }));
    window = std::make_unique<QWidget>();
    window->resize(900, 640);
    if (withList) makeList();
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }
  void makeList() {
    auto* row = new QHBoxLayout(window.get());
    list = new AccountCategoryListWidget(*engine, events(), window.get());
    list->setFixedWidth(240);
    row->addWidget(list);
    row->addStretch();
  }
  EventManager& events() { return engine->get<EventManager>(); }
  CalendarAccountManager& accounts() { return engine->get<CalendarAccountManager>(); }
  QString toast() { return engine->get<AdaptiveOperationFeedback>().currentMessage(); }
  void addAccount(const CalendarAccount& account) {
    bool stored = false;
    accounts().addAccount(account, [&](const QString& e) {
      EXPECT_TRUE(e.isEmpty()) << e.toStdString();
      stored = true;
    });
    EXPECT_TRUE(waitUntil([&] { return stored; }));
  }
  // The open modal dialog of the window, or null.
  OvModalDialog* dialog() {
    for (auto* d : window->findChildren<OvModalDialog*>())
      if (d->isVisible()) return d;
    return nullptr;
  }
  static OvButton* button(QWidget* in, const QString& text) {
    for (auto* b : in->findChildren<OvButton*>())
      if (b->text() == text && b->isVisible()) return b;
    return nullptr;
  }
};

inline CalendarAccount accountScreensAccount(const QString& id, const QString& name, CalendarAccountType type,
                                             QList<std::pair<QString, bool>> calendars) {
  CalendarAccount a;
  a.id = id;
  a.displayName = name;
  a.type = type;
  int i = 0;
  for (const auto& [calendar, enabled] : calendars) {
    CalendarCategory c(id + QLatin1Char('|') + QString::number(i++), id, calendar, enabled);
    c.color = QList<quint32>{0xFF4CAF50u, 0xFFFF9800u, 0xFF9C27B0u}[i % 3];
    a.calendars.append(c);
  }
  return a;
}
