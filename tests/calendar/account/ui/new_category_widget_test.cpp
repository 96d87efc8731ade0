// The add-calendar menu's "创建空白日历" end to end: the form in the window's
// dialog, its error for an empty name, and the new calendar in the sidebar's list.

#include "app/theme/theme_provider.h"
#include "calendar/account/new_category_form.h"
#include "calendar/account/ui/account_category_list_widget.h"
#include "calendar/account/ui/new_category_widget.h"
#include "calendar/event/calendar_account_manager.h"
#include "calendar/event/event_manager.h"
#include "calendar/ui/add_calendar_button.h"
#include "common/ui/context_menu_helper.h"
#include "common/ui/name_color_form.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_segmented_control.h"
#include "common/ui/ui_test_support.h"
#include "engine/clock.h"
#include "platform/memory_preferences_store.h"
#include "settings/settings_manager.h"

#include "support/event_loop.h"
#include "wiring/calendar_install.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace new_category_widget_test {

struct FormScreenWorld {
  QTemporaryDir dir;
  std::unique_ptr<Engine> engine;
  std::unique_ptr<QWidget> window;
  AccountCategoryListWidget* list = nullptr;

  explicit FormScreenWorld(bool dark = false) {
    engine = std::make_unique<Engine>(Engine::Options{.kind = EngineKind::main,
                                                      .dataDir = dir.path(),
                                                      .preferences = std::make_shared<MemoryPreferencesStore>(),
                                                      .clock = std::make_shared<ManualClock>(
                                                          DateTime::utc(2026, 3, 18, 9).microsecondsSinceEpoch())});
    engine->get<SettingsManager>().loadFromPrefs();
    auto& themes = engine->get<ThemeProvider>();
    themes.setAnimationsEnabled(false);
    themes.setChoice(dark ? 2 : 1, "default");
    auto& accounts = engine->get<CalendarAccountManager>();
    engine->get<EventStorePorts>().calendars = std::make_shared<AccountCalendarDirectory>(accounts);
    installAccountListFollower(*engine);
    bool ready = false;
    accounts.init([&](const QString&) { ready = true; });
    EXPECT_TRUE(waitUntil([&] { return ready; }));
    window = std::make_unique<QWidget>();
    window->resize(900, 640);
    auto* row = new QHBoxLayout(window.get());
    list = new AccountCategoryListWidget(*engine, engine->get<EventManager>(), window.get());
    list->setFixedWidth(240);
    row->addWidget(list);
    row->addStretch();
    window->show();
    QTest::qWait(20);
  }
  NewCategoryWidget* open(AddCalendarAction action) {
    onAddCalendarAction(*engine, window.get(), engine->get<EventManager>(), action);
    NewCategoryWidget* form = nullptr;
    EXPECT_TRUE(waitUntil([&] { return (form = window->findChild<NewCategoryWidget*>()) && form->isVisible(); }));
    return form;
  }
  QAbstractButton* row(const QString& categoryId) {
    return list->findChild<QAbstractButton*>(QStringLiteral("category_") + categoryId);
  }
};

TEST(NewCategoryWidgetScreen, EmptyCalendarFromTheMenuAppearsInTheList) {
  FormScreenWorld w;
  ASSERT_TRUE(w.row("default_category_family"));
  NewCategoryWidget* form = w.open(AddCalendarAction::createEmpty);
  ASSERT_TRUE(form);
  EXPECT_FALSE(form->urlField()) << "an empty calendar has no address";

  // Saving without a name keeps the form open with the reason.
  QTest::mouseClick(form->form()->saveButton(), Qt::LeftButton);
  EXPECT_EQ(form->errorText(), NewCategoryForm::emptyNameError);
  drainEvents(50);  // the dialog fits the card to the shown error
  saveScreenshot(form->window(), "new_category_empty_name_light", w.engine->get<ThemeProvider>().scheme().surface);

  form->nameField()->insert(QStringLiteral("读书"));
  auto* palette = form->form()->palette();
  palette->swatches().at(8)->click();
  QTest::mouseClick(form->form()->saveButton(), Qt::LeftButton);
  const auto added = [&]() -> std::optional<CalendarCategory> {
    const auto calendars = w.engine->get<CalendarAccountManager>().getCategoriesForAccount("default_account");
    return calendars.last().name == "读书" ? std::optional(calendars.last()) : std::nullopt;
  };
  ASSERT_TRUE(waitUntil([&] { return added().has_value(); }));
  EXPECT_EQ(added()->color, CommonColorPalette::presetColors()[8].rgba());
  ASSERT_TRUE(waitUntil([&] { return w.row(added()->id) != nullptr; })) << "the list rebuilt";
  EXPECT_TRUE(waitUntil([&] { return !w.window->findChild<NewCategoryWidget*>(); })) << "the dialog closed";
  saveScreenshot(w.window.get(), "new_category_saved_light", w.engine->get<ThemeProvider>().scheme().surface);
}

TEST(NewCategoryWidgetScreen, SubscriptionFormShowsItsFieldsAndRejectsABadAddress) {
  for (bool dark : {false, true}) {
    FormScreenWorld w(dark);
    NewCategoryWidget* form = w.open(AddCalendarAction::subscribeByUrl);
    ASSERT_TRUE(form);
    ASSERT_TRUE(form->urlField());
    ASSERT_TRUE(form->reminderModeControl());
    form->nameField()->insert(QStringLiteral("球队赛程"));
    form->urlField()->insert(QStringLiteral("ftp://example.org/team.ics"));
    QTest::mouseClick(form->form()->saveButton(), Qt::LeftButton);
    EXPECT_EQ(form->errorText(), NewCategoryForm::badUrlError);
    drainEvents(50);
    saveScreenshot(form->window(), dark ? "new_category_subscribe_dark" : "new_category_subscribe_light",
                   w.engine->get<ThemeProvider>().scheme().surface);
    EXPECT_TRUE(w.engine->get<CalendarAccountManager>().getCategoriesForAccount("subscription_account").isEmpty());
  }
}

TEST(NewCategoryWidgetScreen, MenuOffersNoAccountEntryWithoutTheCalendarClients) {
  FormScreenWorld w;
  auto* button = new AddCalendarButton(*w.engine, [](AddCalendarAction) {}, w.window.get());
  button->setGeometry(10, 560, 220, 40);
  button->show();
  button->openMenu();
  ASSERT_TRUE(waitUntil([&] { return button->menu() != nullptr; }));
  QStringList labels;
  for (int i = 0; i < button->menu()->entries().size(); ++i)
    if (const OvMenuItem* item = button->menu()->itemAt(i)) labels << item->label;
  EXPECT_EQ(labels, (QStringList{"创建空白日历", "通过网址订阅", "通过文件导入"}));
}

}  // namespace new_category_widget_test
