// The calendar form on a real registry: from the add-calendar menu, reserved
// names, a subscription saved from a local feed, a 404's text, editing, the
// copy button's toasts and deletion.

#include "accounts/new_category_form.h"
#include "accounts/ui/account_screens_fixture.h"
#include "accounts/ui/new_category_widget.h"
#include "calendar/ui/add_calendar_button.h"
#include "common/ui/context_menu_helper.h"
#include "common/ui/name_color_form.h"
#include "common/ui/reminder_mode_selector_row.h"
#include "common/ui/ui_test_support.h"
#include "support/maker_services/scripted_server.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace new_category_widget_test {

const QByteArray kFeed =
    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Example Corp//Team Calendar//EN\r\n"
    "BEGIN:VEVENT\r\nUID:match-1@example.org\r\nDTSTAMP:20260301T000000Z\r\nDTSTART:20260321T110000Z\r\n"
    "DTEND:20260321T130000Z\r\nSUMMARY:主场 vs 东湖\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";

struct FormWorld : AccountScreensWorld {
  int status = 200;
  ScriptedServer server{[this](const EmuRequest&) {
    return ScriptedServer::Response{status, status == 200 ? kFeed : QByteArray("Not Found"), "text/calendar"};
  }};
  explicit FormWorld(bool dark = false) : AccountScreensWorld(dark) {}
  NewCategoryWidget* open(AddCalendarAction action) {
    onAddCalendarAction(*engine, window.get(), action);
    NewCategoryWidget* form = nullptr;
    EXPECT_TRUE(waitUntil([&] { return (form = window->findChild<NewCategoryWidget*>()) && form->isVisible(); }));
    return form;
  }
  NewCategoryWidget* edit(const CalendarCategory& category, std::function<void(const QString&)> onDelete = {}) {
    NewCategoryWidget::Options options;
    options.category = category;
    options.eventManager = &events();
    options.showCancel = true;
    options.onDelete = std::move(onDelete);
    NewCategoryWidget::show(*engine, window.get(), options, {});
    NewCategoryWidget* form = nullptr;
    EXPECT_TRUE(waitUntil([&] { return (form = window->findChild<NewCategoryWidget*>()) && form->isVisible(); }));
    return form;
  }
  bool formClosed() { return waitUntil([&] { return !window->findChild<NewCategoryWidget*>(); }); }
};

TEST(NewCategoryWidgetScreen, EmptyCalendarFromTheMenuAppearsInTheList) {
  FormWorld w;
  NewCategoryWidget* form = w.open(AddCalendarAction::createEmpty);
  ASSERT_TRUE(form);
  EXPECT_FALSE(form->urlField()) << "an empty calendar has no address";
  EXPECT_FALSE(form->reminderModeRow());
  EXPECT_FALSE(form->deleteButton()) << "a new calendar cannot be deleted";
  QTest::mouseClick(form->form()->saveButton(), Qt::LeftButton);
  EXPECT_EQ(form->nameError(), NewCategoryForm::emptyNameError);
  form->nameField()->setText(QStringLiteral(" 工作 "));
  QTest::keyClick(form->nameField(), Qt::Key_Return);  // "done" saves in this form
  EXPECT_EQ(form->nameError(), QStringLiteral("\"工作\" 是系统保留默认分类名称，请换一个名称"));
  drainEvents(50);
  saveScreenshot(form->window(), "calendar/new_category_reserved_name", w.engine->get<ThemeProvider>().scheme().surface);

  // A name of any length is kept whole.
  const QString name = QStringLiteral("读书") + QString(58, u'会');
  form->nameField()->setText(name);
  EXPECT_EQ(form->nameField()->text(), name);
  form->form()->palette()->swatches().at(8)->click();
  QTest::keyClick(form->nameField(), Qt::Key_Return);
  const auto added = [&]() -> std::optional<CalendarCategory> {
    const auto calendars = w.accounts().getCategoriesForAccount("default_account");
    return calendars.last().name == name ? std::optional(calendars.last()) : std::nullopt;
  };
  ASSERT_TRUE(waitUntil([&] { return added().has_value(); }));
  EXPECT_EQ(added()->color, CommonColorPalette::presetColors()[8].rgba());
  ASSERT_TRUE(waitUntil([&] { return w.list->rowOfCategory(added()->id) >= 0; })) << "the list rebuilt";
  EXPECT_TRUE(w.formClosed());
}

TEST(NewCategoryWidgetScreen, SubscriptionSavesFromTheFeedAndShowsA404) {
  for (bool dark : {false, true}) {
    FormWorld w(dark);
    NewCategoryWidget* form = w.open(AddCalendarAction::subscribeByUrl);
    ASSERT_TRUE(form);
    ASSERT_TRUE(form->urlField());
    ASSERT_TRUE(form->reminderModeRow());
    form->nameField()->setText(QStringLiteral("工作"));  // free outside 我的日历
    QTest::keyClick(form->nameField(), Qt::Key_Return);  // "next": no save
    EXPECT_EQ(form->window()->focusWidget(), form->urlField());
    EXPECT_EQ(form->urlError(), QString());
    QTest::mouseClick(form->form()->saveButton(), Qt::LeftButton);
    EXPECT_EQ(form->urlError(), NewCategoryForm::emptyUrlError);
    EXPECT_TRUE(w.server.requests.isEmpty()) << "a blank address downloads nothing";

    w.status = 404;
    form->urlField()->setText(w.server.baseUrl() + "/team.ics");
    QTest::keyClick(form->urlField(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !form->isSaving(); }));
    EXPECT_EQ(form->errorText(), QStringLiteral("无法找到链接所指向的日历文件（404）。"));
    EXPECT_TRUE(w.accounts().getCategoriesForAccount("subscription_account").isEmpty());
    drainEvents(50);
    saveScreenshot(form->window(), dark ? "calendar/new_category_subscribe_dark" : "calendar/new_category_subscribe_light",
                   w.engine->get<ThemeProvider>().scheme().surface);

    w.status = 200;
    QTest::mouseClick(form->form()->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(w.formClosed());
    const auto subscribed = w.accounts().getCategoriesForAccount("subscription_account");
    ASSERT_EQ(subscribed.size(), 1);
    EXPECT_FALSE(subscribed[0].isWritable);
    EXPECT_EQ(w.events().getEventsByCategoryId(subscribed[0].id).size(), 1) << "the feed's event arrived";
  }
}

TEST(NewCategoryWidgetScreen, CopyButtonToastsAndFillsTheClipboard) {
  FormWorld w;
  NewCategoryWidget* form = w.open(AddCalendarAction::subscribeByUrl);
  ASSERT_TRUE(form);
  QGuiApplication::clipboard()->setText(QStringLiteral("before"));
  auto* copy = form->urlField()->findChild<QAction*>(QStringLiteral("copy_subscription_url"));
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->toolTip(), QStringLiteral("复制订阅链接"));
  form->urlField()->setText(QStringLiteral("   "));
  copy->trigger();
  EXPECT_EQ(w.toast(), QStringLiteral("暂无订阅链接"));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
  form->urlField()->setText(QStringLiteral(" https://example.org/team.ics "));
  copy->trigger();
  EXPECT_EQ(w.toast(), QStringLiteral("订阅链接已复制"));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("https://example.org/team.ics"));
}

TEST(NewCategoryWidgetScreen, EditingKeepsTheBuiltInNameAndDeletesAfterAsking) {
  FormWorld w;
  NewCategoryWidget* form = w.edit(*w.accounts().getCategory("default_category_work"));
  ASSERT_TRUE(form);
  EXPECT_EQ(form->nameField()->text(), QStringLiteral("工作"));
  // The filled field still says what it holds: its label stands above it.
  auto* nameLabel = form->findChild<QLabel*>(QStringLiteral("category_name_label"));
  ASSERT_TRUE(nameLabel);
  EXPECT_EQ(nameLabel->text(), QStringLiteral("日历名称"));
  EXPECT_TRUE(nameLabel->isVisible());
  EXPECT_TRUE(form->nameField()->placeholderText().isEmpty());
  saveScreenshot(form->window(), "calendar/edit_calendar", w.engine->get<ThemeProvider>().scheme().surface);
  QTest::mouseClick(form->form()->saveButton(), Qt::LeftButton);
  EXPECT_EQ(form->nameError(), QString()) << "the built-in calendar keeps its reserved name";
  ASSERT_TRUE(w.formClosed());

  CalendarCategory mine("reading", "default_account", "读书");
  ASSERT_TRUE(w.accounts().addCategory("default_account", mine));
  QStringList deleted;
  form = w.edit(*w.accounts().getCategory("reading"), [&](const QString& id) { deleted << id; });
  ASSERT_TRUE(form->deleteButton());
  form->deleteButton()->click();
  OvModalDialog* confirm = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    for (auto* d : w.window->findChildren<OvModalDialog*>())
      if (d->isVisible() && AccountScreensWorld::button(d, QStringLiteral("删除")) && !d->findChild<NewCategoryWidget*>())
        confirm = d;
    return confirm != nullptr;
  }));
  AccountScreensWorld::button(confirm, QStringLiteral("删除"))->click();
  ASSERT_TRUE(waitUntil([&] { return !deleted.isEmpty(); }));
  EXPECT_EQ(deleted, QStringList{"reading"});
  EXPECT_FALSE(w.accounts().getCategory("reading"));
  EXPECT_TRUE(w.formClosed());
}

TEST(NewCategoryWidgetScreen, UndeletableCalendarHasNoDeleteButton) {
  FormWorld w;
  CalendarCategory fixed = *w.accounts().getCategory("default_category_work");
  fixed.isDeletable = false;
  NewCategoryWidget* form = w.edit(fixed, [](const QString&) {});
  ASSERT_TRUE(form);
  EXPECT_FALSE(form->deleteButton());
}

TEST(NewCategoryWidgetScreen, MenuOffersNoAccountEntryWithoutTheCalendarClients) {
  FormWorld w;
  auto* button = new AddCalendarButton(*w.engine, [](AddCalendarAction) {}, w.window.get());
  button->setGeometry(10, 560, 220, 40);
  button->show();
  button->openMenu();
  ASSERT_TRUE(waitUntil([&] { return button->menu() != nullptr; }));
  QStringList labels, icons;
  for (int i = 0; i < button->menu()->entries().size(); ++i)
    if (const OvMenuItem* item = button->menu()->itemAt(i)) {
      labels << item->label;
      icons << item->icon.materialName();
    }
  EXPECT_EQ(labels, (QStringList{"创建空白日历", "通过网址订阅", "通过文件导入"}));
  // A calendar with a pen, a chain link for an address, a file going up.
  EXPECT_EQ(icons, (QStringList{"edit_calendar_outlined", "link_outlined", "upload_file"}));
}

}  // namespace new_category_widget_test
