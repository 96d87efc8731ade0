// The calendar picker: where its menu opens, which calendars it offers, "+" on
// the first account only, picks, taps beside it and a rebuild with the same id.

#include "calendar/event/category_picker_layout.h"
#include "accounts/ui/account_screens_fixture.h"
#include "entry_editor/ui/category_picker_button.h"
#include "accounts/ui/new_category_widget.h"
#include "common/ui/ov_tooltip.h"
#include "common/ui/ui_test_support.h"

#include <QApplication>
#include <QGuiApplication>

#include <gtest/gtest.h>

namespace category_picker_test {

TEST(CategoryPickerLayout, MenuStaysInsideTheWindow) {
  const struct {
    QPoint pointer;
    QSize window;
    int inset;
    QPoint placed;
  } cases[] = {
      {{900, 100}, {1000, 700}, 0, {812, 100}},  // near the right edge
      {{100, 100}, {150, 700}, 0, {8, 100}},     // a window narrower than the menu
      {{100, 500}, {1000, 700}, 0, {100, 368}},  // near the bottom
      {{100, 200}, {1000, 700}, 300, {100, 68}},  // above an on-screen keyboard
      {{100, 100}, {1000, 300}, 0, {100, 0}},     // a window lower than the menu
      {{20, 30}, {1000, 700}, 0, {20, 30}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CategoryPickerLayout::menuPlacement(c.pointer, c.window, c.inset), c.placed)
        << c.pointer.x() << "," << c.pointer.y();
}

TEST(CategoryPickerLayout, OffersWritableCalendarsOrWhatTheFilterAccepts) {
  CalendarAccount mine = accountScreensAccount("a", "A", CalendarAccountType::local, {{"一", true}, {"二", false}});
  mine.calendars[1].isWritable = false;
  CalendarAccount feeds = accountScreensAccount("b", "B", CalendarAccountType::subscription, {{"赛程", true}});
  feeds.calendars[0].isWritable = false;
  CalendarAccount work = accountScreensAccount("c", "C", CalendarAccountType::caldav, {{"项目", true}});
  const auto plain = CategoryPickerLayout::sections({mine, feeds, work}, {});
  ASSERT_EQ(plain.size(), 2) << "an account with nothing to offer adds no header";
  EXPECT_EQ(plain[0].calendars.size(), 1);
  EXPECT_TRUE(plain[0].withAdd);
  EXPECT_EQ(plain[1].account, 2);
  EXPECT_FALSE(plain[1].withAdd);
  // The first account offers nothing: no "+" at all.
  const auto noAdd = CategoryPickerLayout::sections({feeds, work}, {});
  ASSERT_EQ(noAdd.size(), 1);
  EXPECT_FALSE(noAdd[0].withAdd);
  // A filter decides alone, read-only calendars included.
  const auto filtered =
      CategoryPickerLayout::sections({mine, feeds}, [](const CalendarCategory& c) { return !c.isWritable; });
  ASSERT_EQ(filtered.size(), 2);
  EXPECT_EQ(filtered[0].calendars[0].name, QStringLiteral("二"));
}

struct PickerWorld : AccountScreensWorld {
  PickerWorld() : AccountScreensWorld(false, false) {
    addAccount(accountScreensAccount("mail", QStringLiteral("工作邮箱"), CalendarAccountType::caldav,
                                     {{QStringLiteral("项目"), true}, {QStringLiteral("会议"), true}}));
    CategoryPickerButton::Options options;
    options.accounts = CategoryPickerButton::allAccounts(*engine);
    button = new CategoryPickerButton(*engine, *accounts().getCategory("default_category_work"), options,
                                      [this](const CalendarCategory& c) { changed << c.id; }, window.get());
    button->move(40, 40);
    button->show();
    drainEvents();
  }
  void press() {
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(20, 16));
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(20, 16));
    drainEvents();
  }
  int rowOf(const QString& id) {
    const auto& rows = button->menu()->rows();
    for (int i = 0; i < rows.size(); ++i)
      if (rows[i].kind == CategoryMenuOverlay::Row::Kind::calendar && rows[i].category.id == id) return i;
    return -1;
  }
  CategoryPickerButton* button = nullptr;
  QStringList changed;
};

TEST(CategoryPickerButton, PressOpensTheMenuAtThePointerWithTheCurrentCalendarChecked) {
  PickerWorld w;
  w.press();
  ASSERT_TRUE(w.button->menu());
  EXPECT_EQ(w.button->menu()->panelRect().topLeft(), QPoint(60, 56)) << "opened where the pointer went down";
  EXPECT_EQ(w.button->menu()->rows().first().title, QStringLiteral("我的日历"));
  EXPECT_TRUE(w.button->menu()->rows().first().withAdd);
  EXPECT_EQ(w.button->menu()->currentRow(), w.rowOf("default_category_work"));
  for (const auto& row : w.button->menu()->rows())
    if (row.kind == CategoryMenuOverlay::Row::Kind::calendar) {
      EXPECT_TRUE(row.category.isWritable) << row.category.id.toStdString() << " is read-only";
    }
  saveScreenshot(w.window.get(), "calendar/category_picker_menu", w.engine->get<ThemeProvider>().scheme().surface);
}

TEST(CategoryPickerButton, PickingAnotherCalendarReportsItTheSameOneCloses) {
  PickerWorld w;
  w.press();
  leftClick(w.button->menu(), w.button->menu()->rowRect(w.rowOf("default_category_work")).center());
  ASSERT_TRUE(waitUntil([&] { return !w.button->menu(); }));
  EXPECT_TRUE(w.changed.isEmpty()) << "the calendar already chosen";
  w.press();
  QPointer<CategoryMenuOverlay> menu = w.button->menu();
  leftClick(menu, menu->rowRect(w.rowOf("mail|1")).center());
  ASSERT_TRUE(waitUntil([&] { return !menu; }));
  EXPECT_EQ(w.changed, QStringList{"mail|1"});
  EXPECT_EQ(w.button->currentCategory().id, "mail|1");
  // The caller rebuilds with the same initial calendar: the pick stays.
  w.button->setInitialCategory(*w.accounts().getCategory("mail|1"));
  EXPECT_EQ(w.button->currentCategory().id, "mail|1");
  w.button->setInitialCategory(*w.accounts().getCategory("default_category_personal"));
  EXPECT_EQ(w.button->currentCategory().id, "default_category_personal") << "another id replaces the choice";
}

TEST(CategoryPickerButton, TapBesideTheMenuClosesItAndAnEmptyMenuOpensEmpty) {
  PickerWorld w;
  w.button->setAccounts({});
  w.press();
  QPointer<CategoryMenuOverlay> menu = w.button->menu();
  ASSERT_TRUE(menu);
  EXPECT_TRUE(menu->rows().isEmpty());
  leftClick(menu, QPoint(700, 500));
  ASSERT_TRUE(waitUntil([&] { return !menu; }));
  EXPECT_TRUE(w.changed.isEmpty());
}

// The hover look, blue border and soft shadow, eases in and out over 150 ms; it came
// at once. Without animations it changes at once.
TEST(CategoryPickerButton, TheHoverLookEasesOverOneHundredFiftyMilliseconds) {
  PickerWorld w;
  w.engine->get<ThemeProvider>().setAnimationsEnabled(true);
  QEnterEvent enter(QPointF(5, 5), w.button->mapToGlobal(QPointF(5, 5)), w.button->mapToGlobal(QPointF(5, 5)));
  QApplication::sendEvent(w.button, &enter);
  EXPECT_TRUE(w.button->isHovered());
  EXPECT_LT(w.button->hoverProgress(), 1.0) << "on its way, not there at once";
  EXPECT_TRUE(waitUntil([&] { return w.button->hoverProgress() == 1.0; }, 2000));
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(w.button, &leave);
  EXPECT_GT(w.button->hoverProgress(), 0.0);
  EXPECT_TRUE(waitUntil([&] { return w.button->hoverProgress() == 0.0; }, 2000));
  w.engine->get<ThemeProvider>().setAnimationsEnabled(false);
  QApplication::sendEvent(w.button, &enter);
  EXPECT_EQ(w.button->hoverProgress(), 1.0);
}

// The painted "+" names itself on hover; a calendar row has no tooltip.
TEST(CategoryPickerButton, PlusCarriesTheNewCalendarTooltip) {
  PickerWorld w;
  w.window->activateWindow();
  ASSERT_TRUE(waitUntil([] { return QGuiApplication::applicationState() == Qt::ApplicationActive; }, 2000));
  w.press();
  QPointer<CategoryMenuOverlay> menu = w.button->menu();
  ASSERT_TRUE(menu && menu->addTooltip());
  menu->addTooltip()->showNow(menu->addButtonRect().center());
  ASSERT_TRUE(menu->addTooltip()->isShowing());
  EXPECT_EQ(menu->addTooltip()->popup()->text().message, QStringLiteral("新建分类"));
  menu->addTooltip()->hide();
  menu->addTooltip()->showNow(menu->rowRect(w.rowOf("default_category_work")).center());
  EXPECT_FALSE(menu->addTooltip()->isShowing());
}

TEST(CategoryPickerButton, PlusOpensTheEmptyCalendarFormAndDoesNotSelectTheNewOne) {
  PickerWorld w;
  w.press();
  QPointer<CategoryMenuOverlay> menu = w.button->menu();
  leftClick(menu, menu->addButtonRect().center());
  NewCategoryWidget* form = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (form = w.window->findChild<NewCategoryWidget*>()) && form->isVisible(); }));
  EXPECT_FALSE(form->urlField());
  form->nameField()->setText(QStringLiteral("读书"));
  form->_submit();
  ASSERT_TRUE(waitUntil([&] { return !w.window->findChild<NewCategoryWidget*>(); }));
  EXPECT_EQ(w.accounts().getCategoriesForAccount("default_account").last().name, QStringLiteral("读书"));
  EXPECT_EQ(w.button->currentCategory().id, "default_category_work");
  EXPECT_TRUE(w.changed.isEmpty());
}

TEST(CategoryPickerButton, DisabledButtonIgnoresPresses) {
  PickerWorld w;
  w.button->setPickerEnabled(false);
  w.press();
  EXPECT_FALSE(w.button->menu());
}

}  // namespace category_picker_test
