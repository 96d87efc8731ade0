// The special-days page over a real engine and a real events.db: the three
// lists, the store's change signal, the tools, and screenshots.

#include "app/shell_screens.h"
#include "app/theme/theme_provider.h"
#include "calendar/event/event_manager.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/context_menu_helper.h"
#include "common/ui/ov_app_bar_action_button.h"
#include "common/ui/styled_tab_bar.h"
#include "days_matter/ui/days_matter_page.h"
#include "days_matter/ui/special_day_list_view.h"
#include "days_matter/ui/special_event_row_painter.h"
#include "days_matter/ui/special_event_card_dialog.h"
#include "entry_editor/ui/create_schedule.h"
#include "support/event_loop.h"
#include "wiring/install_subsystems.h"

#include "common/ui/ui_test_support.h"
#include "special_day_store_fixture.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

struct PageFixture : SpecialDayStoreFixture {
  using SpecialDayStoreFixture::SpecialDayStoreFixture;
  void addSamples() {
    using T = SpecialEventType;
    add(specialDay(T::birthday, "妈妈", d(1965, 3, 1), [](auto& s) { s.originYear = 1965; },
                   [](auto& e) { e.star = true; }));
    add(specialDay(T::birthday, "小明", d(1990, 3, 5), [](auto& s) { s.originYear = 1990; }));
    add(specialDay(T::birthday, "外婆", d(1940, 3, 21), [](auto& s) { lunarData(s, 2, 3, false); }));
    add(specialDay(T::birthday, "闰日宝宝", d(2000, 2, 29)));
    AnniversarySettings milestones;
    milestones.enabled = true;
    milestones.nodes = {{100, QStringLiteral("百天")}, {1000, QStringLiteral("千日")}};
    add(specialDay(T::anniversary, "在一起", d(2025, 12, 1), [&](auto& s) {
      s.originYear = 2025;
      s.anniversary = milestones.toJson();
    }));
    add(specialDay(T::anniversary, "结婚纪念日", d(2018, 3, 1), [](auto& s) { s.originYear = 2018; }));
    AnniversarySettings once;
    once.annual = false;
    add(specialDay(T::anniversary, "毕业", d(2020, 6, 30), [&](auto& s) {
      s.originYear = 2020;
      s.anniversary = once.toJson();
    }));
    add(specialDay(T::countdown, "考研", d(2026, 12, 20)));
    add(specialDay(T::countdown, "期末考试", d(2026, 2, 19)));
    add(specialDay(T::countdown, "元宵节", d(2027, 2, 20), [](auto& s) { lunarData(s, 1, 15); }));
    add(specialDay(T::countdown, "发工资", d(2026, 1, 10), {},
                   [](CalendarEventFields& e) { e.recurrence = EventRecurrence(FrequencyType::monthly); }));
  }
};

QStringList titles(const SpecialDayListView* list) {
  QStringList out;
  for (const auto& row : list->rows()) out << row.title;
  return out;
}

// A row's badge is the chip and the count beside it: a long title and its
// subtitle are cut before the chip, never painted under it, at every width
// and for every chip the lists give.
TEST(SpecialEventRowPainting, TitleAndSubtitleEndBeforeTheBadgesChip) {
  auto engine = makeUiEngine(false);
  const ThemeProvider& theme = engine->get<ThemeProvider>();
  for (const char* chip : {"天数纪念", "12周年", "还有", "已过去", "88 岁"}) {
    for (const int count : {0, 7, 2070, 123456}) {
      for (const double width : {520.0, 900.0}) {
        SpecialEventRow row;
        row.date = DateTime::local(2026, 3, 11);
        row.title = QStringLiteral("我们第一次一起去看海的那个夏天以及后来每一年的同一天");
        row.subtitle = QStringLiteral("公历 2025年12月1日\n下次纪念：百天（满100天）以及之后的每一个值得记住的日子");
        row.subtitleMaxLines = 2;
        row.accentColor = SpecialEventRows::anniversaryColor;
        row.dayCount = count;
        row.badgeLabel = QString::fromUtf8(chip);
        const auto g = SpecialEventRowGeometry::of(QRectF(0, 0, width, SpecialEventRowGeometry::height(row)), row);
        const double badgeLeft = eventCountdownBadgeLeft(g.badge, row.badge(), theme);
        const auto [title, subtitle] = specialEventRowTextRects(g, row, theme);
        EXPECT_LE(title.right() + 8, badgeLeft + 1e-6) << chip << " " << count << " " << width;
        EXPECT_LE(subtitle.right() + 8, badgeLeft + 1e-6) << chip << " " << count << " " << width;
        EXPECT_GT(title.width(), 0);
        if (count == 2070 && width == 520.0 && QByteArray(chip) == "天数纪念") {
          QImage shot(QSize(int(width), int(SpecialEventRowGeometry::height(row))) * 2, QImage::Format_ARGB32);
          shot.setDevicePixelRatio(2);
          shot.fill(theme.scheme().surface);
          QPainter p(&shot);
          p.setRenderHint(QPainter::Antialiasing);
          paintSpecialEventRow(p, g, row, theme);
          p.end();
          saveScreenshot(shot, QStringLiteral("special_event_row_long_title_light"));
        }
      }
    }
  }
}

TEST(DaysMatterPage, ListsFollowTheStore) {
  PageFixture p;
  DaysMatterPage page(*p.f.engine, DaysMatterPage::countdowns);
  page.resize(520, 560);
  page.show();
  EXPECT_EQ(page.tabController()->index(), 2);
  EXPECT_TRUE(page.list(2)->rows().empty());
  p.addSamples();
  // The store announces its change after a debounce; the page reads the lists again.
  ASSERT_TRUE(waitUntil([&] { return page.list(2)->rows().size() == 4; }));
  EXPECT_EQ(titles(page.list(0)), (QStringList{"妈妈", "闰日宝宝", "小明", "外婆"}));
  EXPECT_EQ(titles(page.list(1)), (QStringList{"结婚纪念日", "在一起", "毕业"}));
  EXPECT_EQ(titles(page.list(2)), (QStringList{"期末考试", "发工资", "考研", "元宵节"}));

  QString opened;
  page.setOpenCard([&](QWidget*, int tab, const QString& id) { opened = QString::number(tab) + u':' + id; });
  const QRectF first = page.list(2)->rowRect(0);
  QTest::mouseClick(page.list(2)->viewport(), Qt::LeftButton, {}, first.center().toPoint());
  EXPECT_EQ(opened, QStringLiteral("2:") + page.list(2)->rows()[0].eventId);

  const QString id = page.list(2)->rows()[0].eventId;
  bool deleted = false;
  p.events().deleteEvent(id, [&](const QString&) { deleted = true; });
  ASSERT_TRUE(waitUntil([&] { return deleted && page.list(2)->rows().size() == 3; }));
}

TEST(DaysMatterPage, ToolsOpenThePageOnTheirTab) {
  PageFixture p;
  installSubsystems(*p.f.engine);
  const auto& screens = p.f.engine->get<ShellScreens>();
  const struct {
    const char* id;
    int tab;
  } tools[] = {{"birthday", 0}, {"anniversary", 1}, {"countdown", 2}};
  for (const auto& t : tools) {
    const auto* tool = screens.tool(QString::fromLatin1(t.id));
    ASSERT_TRUE(tool) << t.id;
    std::unique_ptr<QWidget> widget(tool->page(std::nullopt, std::nullopt));
    auto* page = qobject_cast<DaysMatterPage*>(widget.get());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->tabController()->index(), t.tab);
  }
  for (const auto& port : waitingPorts()) EXPECT_FALSE(QString::fromLatin1(port.port).contains("tools[birthday]"));
}

TEST(DaysMatterPage, EmptyHint) {
  PageFixture p;
  DaysMatterPage page(*p.f.engine, DaysMatterPage::birthdays);
  page.resize(520, 560);
  page.show();
  EXPECT_TRUE(page.list(0)->rows().empty());
  saveScreenshot(&page, "special_days_birthday_empty_light", p.f.engine->get<ThemeProvider>().scheme().surface);
}

TEST(DaysMatterPage, Screenshots) {
  for (bool dark : {false, true}) {
    PageFixture p(dark);
    p.addSamples();
    DaysMatterPage page(*p.f.engine, 0);
    page.reload();
    const char* names[] = {"birthday", "anniversary", "countdown"};
    for (const QSize size : {QSize(520, 560), QSize(900, 640), QSize(1280, 800)}) {
      page.resize(size);
      page.show();
      for (int tab = 0; tab < 3; ++tab) {
        page.tabController()->setIndex(tab);
        QCoreApplication::processEvents();
        saveScreenshot(&page,
                       QStringLiteral("special_days_%1_%2_%3").arg(names[tab]).arg(size.width()).arg(dark ? "dark" : "light"),
                       p.f.engine->get<ThemeProvider>().scheme().surface);
      }
    }
  }
}

}  // namespace

namespace {

TEST(DaysMatterPage, BirthdayMenuOnlyOnTheBirthdayTab) {
  PageFixture p;
  installSubsystems(*p.f.engine);
  DaysMatterPage page(*p.f.engine, DaysMatterPage::birthdays);
  page.resize(520, 560);
  page.show();
  auto* button = page.birthdayMenuButton();
  // "新建" ends the title bar on every tab; the birthday menu stands before it.
  OvAppBarActionButton* create = page.createButton();
  ASSERT_TRUE(create->isVisible());
  EXPECT_LT(button->geometry().right(), create->geometry().left());
  const int createLeft = create->geometry().left();
  page.tabController()->setIndex(2);
  QCoreApplication::processEvents();
  EXPECT_EQ(create->geometry().left(), createLeft);
  page.tabController()->setIndex(0);
  QCoreApplication::processEvents();
  EXPECT_EQ(button->objectName(), "birthday-import-export-menu");
  EXPECT_EQ(button->iconSource().materialName(), "more_horiz");
  EXPECT_TRUE(button->isVisible());
  page.tabController()->setIndex(1);
  EXPECT_FALSE(button->isVisible());
  page.tabController()->setIndex(0);
  EXPECT_TRUE(button->isVisible());
  // The menu's export entry runs the export flow: with no birthday, its notice.
  QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
  ASSERT_TRUE(waitUntil([&] { return page.birthdayMenu() != nullptr; }));
  OvStyledMenu* menu = page.birthdayMenu();
  // It opens 2 below the button and 116 to the left of it.
  const QPoint entries = menu->mapToGlobal(menu->entryRect(0).topLeft());
  const QPoint anchor = button->mapToGlobal(QPoint(-116, button->height() + 2));
  EXPECT_EQ(entries.x(), anchor.x());
  EXPECT_GE(entries.y(), anchor.y());
  // "导入生日" with an upload icon, "导出生日" with a download icon.
  EXPECT_EQ(menu->itemAt(menu->entryIndexOf(QStringLiteral("birthday-import-csv")))->icon.materialName(), "upload");
  EXPECT_EQ(menu->itemAt(menu->entryIndexOf(QStringLiteral("birthday-export-csv")))->icon.materialName(), "download");
  menu->choose(menu->entryIndexOf(QStringLiteral("birthday-export-csv")));
  EXPECT_TRUE(waitUntil([&] {
    return p.f.engine->get<AdaptiveOperationFeedback>().currentMessage() == QStringLiteral("暂无生日数据，无需导出。");
  }));
}

}  // namespace

namespace {

// Run by the "days_matter_xvfb" test in a real X window (skipped offscreen).
TEST(DaysMatterPageXvfb, RealWindowGrabbedFromTheScreen) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X display";
  PageFixture p;
  p.addSamples();
  DaysMatterPage page(*p.f.engine, DaysMatterPage::anniversaries);
  page.resize(900, 640);
  page.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
  ASSERT_TRUE(waitUntil([&] { return page.list(1)->rows().size() == 3; }));
  drainEvents(300);
  const QPixmap shot = page.screen()->grabWindow(page.winId());
  ASSERT_FALSE(shot.isNull());
  saveScreenshot(shot, QStringLiteral("special_days_anniversary_xvfb"));
  // A click on a row opens its card over the window.
  QTest::mouseClick(page.list(1)->viewport(), Qt::LeftButton, {}, page.list(1)->rowRect(1).center().toPoint());
  ASSERT_TRUE(waitUntil([&] { return page.window()->findChild<SpecialEventCardDialog*>() != nullptr; }));
  drainEvents(400);
  const QPixmap card = page.screen()->grabWindow(page.winId());
  EXPECT_FALSE(card.isNull());
  saveScreenshot(card, QStringLiteral("special_card_xvfb"));
}

}  // namespace

namespace {

struct NoEditor final : ScheduleTabEditor {
  QWidget w;
  QWidget* widget() override { return &w; }
  bool canSave() const override { return false; }
  void onSave(bool, std::function<void(bool)> done) override { done(false); }
};

// The tabs wear a cake, a heart outline and a timer: the cake and the timer
// filled, only the heart in outline.
TEST(DaysMatterPage, TabsWearACakeAHeartOutlineAndATimer) {
  PageFixture p;
  DaysMatterPage page(*p.f.engine, DaysMatterPage::birthdays);
  auto* bar = page.findChild<StyledTabBar*>();
  ASSERT_TRUE(bar);
  EXPECT_EQ(bar->tabs(), (QStringList{QStringLiteral("生日"), QStringLiteral("纪念日"), QStringLiteral("倒数日")}));
  EXPECT_EQ(bar->icons(), (QList<OvIconSource>{QStringLiteral("cake_filled"), QStringLiteral("favorite_border"),
                                               QStringLiteral("timer_filled")}));
}

TEST(DaysMatterPage, NewButtonOnlyForATabWithAnEditor) {
  PageFixture p;
  DaysMatterPage page(*p.f.engine, DaysMatterPage::birthdays);
  page.resize(520, 560);
  page.show();
  EXPECT_FALSE(page.createButton()->isVisible());
  p.f.engine->get<CreateScheduleEditors>().setTab(CreateScheduleTab::countdown,
                                                 [](Engine&, const CreateScheduleInputs&, CreateScheduleTab,
                                                    std::function<void(bool)>) { return std::make_unique<NoEditor>(); });
  page.tabController()->setIndex(2);
  EXPECT_TRUE(page.createButton()->isVisible());
  // "新建" asks for the sheet on the countdown tab.
  std::optional<int> tab;
  p.f.engine->get<CreateSchedulePort>().open = [&](QWidget*, CreateScheduleOptions options) {
    tab = options.initTabIndex;
    EXPECT_TRUE(options.showSpecialTabs);
  };
  QTest::mouseClick(page.createButton(), Qt::LeftButton, {}, page.createButton()->rect().center());
  EXPECT_EQ(tab, int(CreateScheduleTab::countdown));
}

}  // namespace
