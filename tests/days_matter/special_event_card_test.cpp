// The special-day card over a real events.db: its texts per kind, the event
// it finds by id, and the dialog's star and delete.

#include "app/theme/theme_provider.h"
#include "calendar/event/event_manager.h"
#include "sharing/calendar_share_basket.h"
#include "sharing/calendar_share_entry.h"
#include "sharing/calendar_share_service.h"
#include "wiring/share_install.h"
#include "common/ui/common_dialog.h"
#include "common/ui/ov_app_bar_action_button.h"
#include "common/ui/ov_buttons.h"
#include "days_matter/special_event_card.h"

#include <QHash>
#include "common/ui/ov_elided_label.h"
#include "days_matter/ui/special_event_card_dialog.h"
#include "support/event_loop.h"

#include "common/ui/ui_test_support.h"
#include "special_day_store_fixture.h"

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using T = SpecialEventType;

struct CardFixture : SpecialDayStoreFixture {
  using SpecialDayStoreFixture::SpecialDayStoreFixture;
  std::optional<SpecialEventCardContent> card(const QString& id) {
    return buildSpecialEventCard(f.cal(), events(), id);
  }
};

QStringList labels(const QList<SpecialEventInfoLine>& lines) {
  QStringList out;
  for (const auto& l : lines) out << l.label + u'=' + l.value;
  return out;
}

TEST(SpecialEventCard, BirthdayTexts) {
  CardFixture c;
  const QString today = c.add(specialDay(T::birthday, "妈妈", d(1965, 3, 1), [](auto& s) { s.originYear = 1965; }));
  const auto onTheDay = c.card(today);
  ASSERT_TRUE(onTheDay);
  EXPECT_TRUE(onTheDay->hero.isToday);
  EXPECT_EQ(onTheDay->hero.headline, "妈妈 61 岁生日快乐！");
  EXPECT_EQ(onTheDay->hero.footer, "就是今天");
  EXPECT_EQ(onTheDay->hero.todayEmoji, "🎂");
  EXPECT_EQ(labels(onTheDay->info), (QStringList{"公历生日=1965年3月1日", "农历生日=1965年正月廿八",
                                                 "今天年龄=61 周岁（62 虚岁）", "已出生=22280 天", "属相=蛇",
                                                 "星座=双鱼座"}));

  const QString noYear = c.add(specialDay(T::birthday, "小明", d(2000, 3, 5)));
  const auto ahead = c.card(noYear);
  ASSERT_TRUE(ahead);
  EXPECT_EQ(ahead->hero.headline, "距 小明 生日");
  EXPECT_EQ(ahead->hero.days, 4);
  EXPECT_EQ(ahead->hero.footer, "公历 3月5日");
  // Without a year: the stored day and the other calendar's day of the next birthday.
  EXPECT_EQ(labels(ahead->info), (QStringList{"出生日期=公历 3月5日", "下次生日=公历 2026年3月5日  周四",
                                              "公历生日=3月5日", "农历生日=正月十七"}));
  const QString lunarNoYear = c.add(specialDay(T::birthday, "外婆", d(2000, 1, 14), [](auto& s) { lunarData(s, 12, 8); }));
  const auto lunar = c.card(lunarNoYear);
  ASSERT_TRUE(lunar);
  EXPECT_EQ(labels(lunar->info), (QStringList{"出生日期=农历 腊月初八", "下次生日=公历 2027年1月15日  周五",
                                              "公历生日=1月15日", "农历生日=腊月初八"}));
}

TEST(SpecialEventCard, AnniversaryTextsAndMilestones) {
  CardFixture c;
  AnniversarySettings settings;
  settings.enabled = true;
  settings.nodes = {{10, QStringLiteral("十天")}, {100, QStringLiteral("百天")}};
  const QString id = c.add(specialDay(T::anniversary, "我们 · 在一起", d(2026, 1, 1), [&](auto& s) {
    s.originYear = 2026;
    s.anniversary = settings.toJson();
  }));
  const auto card = c.card(id);
  ASSERT_TRUE(card);
  // The next date is the hundredth day (11 April).
  EXPECT_EQ(card->hero.days, 41);
  EXPECT_TRUE(card->hero.headline.startsWith("我们 · 在一起 · 百天"));
  EXPECT_EQ(labels(card->milestones), (QStringList{"百天（满100天）=2026年4月11日", "十天（满10天）=2026年1月11日 · 已过去"}));
  EXPECT_EQ(labels(card->info).first(), "起始日期=公历 2026年1月1日");

  const QString married = c.add(specialDay(T::anniversary, "结婚", d(2018, 3, 1), [](auto& s) { s.originYear = 2018; }));
  const auto onTheDay = c.card(married);
  EXPECT_EQ(onTheDay->hero.headline, "结婚 8 周年纪念日快乐！");
  EXPECT_TRUE(labels(onTheDay->info).contains("今年周年=第 8 周年"));
}

// Each information line carries the icon its kind names: the anniversary's years a
// medal and its days together a timeline, the birthday's days lived a timeline
// (they showed a star and a clock arrow).
TEST(SpecialEventCard, InformationLinesCarryTheirIcons) {
  CardFixture c;
  const QString married = c.add(specialDay(T::anniversary, "结婚", d(2018, 3, 1), [](auto& s) { s.originYear = 2018; }));
  const QString mother = c.add(specialDay(T::birthday, "妈妈", d(1965, 3, 1), [](auto& s) { s.originYear = 1965; }));
  const QString exams = c.add(specialDay(T::countdown, "期末考试", d(2026, 6, 20), {}, [](CalendarEventFields& f) {
    f.recurrence = EventRecurrence(FrequencyType::yearly);
  }));
  QHash<QString, QString> icons;
  for (const QString& id : {married, mother, exams}) {
    const auto card = c.card(id);
    ASSERT_TRUE(card);
    for (const SpecialEventInfoLine& line : card->info) icons.insert(line.label, line.icon);
  }
  const QList<std::pair<const char*, const char*>> expected{{"起始日期", "flag_outlined"},
                                                          {"今年周年", "military_tech"},
                                                          {"已陪伴", "timeline"},
                                                          {"公历生日", "wb_sunny_outlined"},
                                                          {"农历生日", "nightlight_round"},
                                                          {"今天年龄", "person_outline"},
                                                          {"已出生", "timeline"},
                                                          {"属相", "pets_outlined"},
                                                          {"星座", "star_outline"},
                                                          {"下次倒数", "event_outlined"},
                                                          {"重复方式", "repeat"},
                                                          {"那天星期", "calendar_today"}};
  for (const auto& [label, icon] : expected)
    EXPECT_EQ(icons.value(QString::fromUtf8(label)), QString::fromLatin1(icon)) << label;
}

TEST(SpecialEventCard, CountdownTexts) {
  CardFixture c;
  const QString passed = c.add(specialDay(T::countdown, "期末考试", d(2026, 2, 26)));
  const auto card = c.card(passed);
  ASSERT_TRUE(card);
  EXPECT_EQ(card->hero.badge, "已经");
  EXPECT_EQ(card->hero.days, 3);
  EXPECT_EQ(card->hero.footer, "公历 2026年2月26日  周四");
  EXPECT_EQ(labels(card->info), (QStringList{"目标日期=公历 2026年2月26日", "那天星期=周四"}));
}

TEST(SpecialEventCard, FindsTheStoredEventByWholeIdThenMaster) {
  CardFixture c;
  const QString master = c.add(specialDay(T::birthday, "occurrence", d(1990, 3, 5)));
  CalendarEvent oddId = specialDay(T::countdown, "odd id", d(2026, 5, 1));
  oddId.id = master + QStringLiteral("__imported");
  c.add(oddId);
  EXPECT_EQ(resolveSpecialEventCardEvent(c.events(), master + "__2026-03-05")->id, master);
  EXPECT_EQ(resolveSpecialEventCardEvent(c.events(), oddId.id)->title, "odd id");
  EXPECT_FALSE(resolveSpecialEventCardEvent(c.events(), "missing"));
  EXPECT_FALSE(c.card("missing"));
}

// An anniversary's line whose label and value do not fit side by side gets two
// rows, the value (wrapped if need be) under the label; one that fits stays one
// 44-high row, and the other pages keep one row with an ellipsis.
TEST(SpecialEventInfoPanel, ALongValueTakesARowOfItsOwn) {
  CardFixture c;
  SpecialEventInfoPanel panel(*c.f.engine, QColor(0xFFFF5722));
  panel.resize(360, 100);
  panel.setLines({{QStringLiteral("event"), QStringLiteral("起始日期"), QStringLiteral("2020-05-01")},
                  {QStringLiteral("flag_outlined"), QStringLiteral("纪念日说明"),
                   QStringLiteral("第一次一起去看海的那一天，天气很好，风也很轻，我们走了很远很远的路")}});
  EXPECT_DOUBLE_EQ(panel.lineHeight(0, 360), 44);
  EXPECT_DOUBLE_EQ(panel.lineHeight(1, 360), 44);  // one row with an ellipsis
  panel.setWrapsLongValues(true);
  EXPECT_DOUBLE_EQ(panel.lineHeight(0, 360), 44);
  EXPECT_GT(panel.lineHeight(1, 360), 44 + 20);  // label row, then the value wrapped on two or more lines
  EXPECT_EQ(panel.height(), int(std::ceil(8 + panel.lineHeight(0, 360) + panel.lineHeight(1, 360))));
  panel.show();
  saveScreenshot(&panel, QStringLiteral("special_day_info_two_rows"), c.f.engine->get<ThemeProvider>().scheme().surface);
}

TEST(SpecialEventCardDialog, StarChangesOnlyTheStarOfTheStoredEvent) {
  CardFixture c;
  const QString id = c.add(specialDay(T::countdown, "旧标题", d(2026, 5, 1)));
  QWidget host;
  host.resize(900, 700);
  host.show();
  SpecialEventCardDialog::open(*c.f.engine, &host, id);
  auto* dialog = host.findChild<SpecialEventCardDialog*>();
  ASSERT_TRUE(dialog);
  // Renamed elsewhere after the card loaded: the star must not bring the old title back.
  auto renamed = std::make_shared<CalendarEvent>(c.events().storedEvent(id)->copyWith({.title = QStringLiteral("新标题")}));
  bool updated = false;
  c.events().updateEvent(renamed, [&](const QString&) { updated = true; });
  ASSERT_TRUE(waitUntil([&] { return updated; }));
  EXPECT_EQ(dialog->starButton()->iconSource().materialName(), "star_outline");
  dialog->toggleStar();
  ASSERT_TRUE(waitUntil([&] { return c.events().storedEvent(id)->star; }));
  EXPECT_EQ(c.events().storedEvent(id)->title, "新标题");
  ASSERT_TRUE(waitUntil([&] { return dialog->titleText() == "新标题"; }));
  EXPECT_EQ(dialog->starButton()->tooltip() != nullptr, true);
  // Starred: the filled star.
  ASSERT_TRUE(waitUntil([&] { return dialog->starButton()->iconSource().materialName() == "star"; }));
  dialog->toggleStar();
  ASSERT_TRUE(waitUntil([&] { return !c.events().storedEvent(id)->star; }));
  ASSERT_TRUE(waitUntil([&] { return dialog->starButton()->iconSource().materialName() == "star_outline"; }));
  // No editor is plugged into the sheet here: no edit button.
  EXPECT_EQ(dialog->editButton(), nullptr);
}

// A birthday card shows what it loaded until it is loaded again, also when the
// birthday is renamed or deleted elsewhere; an anniversary card follows the store.
TEST(SpecialEventCardView, ABirthdayCardKeepsWhatItLoadedWhileAnAnniversaryFollowsTheStore) {
  CardFixture c;
  const QString birthday = c.add(specialDay(T::birthday, "小明", d(1990, 6, 1)));
  const QString anniversary = c.add(specialDay(T::anniversary, "相识", d(2020, 6, 1)));
  SpecialEventCardView birthdayCard(*c.f.engine, birthday);
  SpecialEventCardView anniversaryCard(*c.f.engine, anniversary);
  ASSERT_TRUE(birthdayCard.content() && anniversaryCard.content());
  const auto rename = [&](const QString& id, const QString& title) {
    auto renamed = std::make_shared<CalendarEvent>(c.events().storedEvent(id)->copyWith({.title = title}));
    bool updated = false;
    c.events().updateEvent(renamed, [&](const QString&) { updated = true; });
    ASSERT_TRUE(waitUntil([&] { return updated; }));
  };
  rename(birthday, QStringLiteral("小明明"));
  rename(anniversary, QStringLiteral("相识纪念"));
  ASSERT_TRUE(waitUntil([&] { return anniversaryCard.content()->event.title == "相识纪念"; }));
  drainEvents(100);
  EXPECT_EQ(birthdayCard.content()->event.title, "小明");
  birthdayCard.reload();
  EXPECT_EQ(birthdayCard.content()->event.title, "小明明");
  // Deleted elsewhere: the birthday card keeps its content, also on a reload.
  c.events().deleteEvent(birthday);
  ASSERT_TRUE(waitUntil([&] { return !c.events().storedEvent(birthday); }));
  drainEvents(100);
  birthdayCard.reload();
  ASSERT_TRUE(birthdayCard.content());
  EXPECT_EQ(birthdayCard.content()->event.title, "小明明");
  EXPECT_TRUE(birthdayCard.hero()->isVisibleTo(&birthdayCard));
  c.events().deleteEvent(anniversary);
  EXPECT_TRUE(waitUntil([&] { return !anniversaryCard.content(); }));
}

TEST(SpecialEventCardDialog, DeleteAsksFirst) {
  CardFixture c;
  const QString id = c.add(specialDay(T::birthday, "小红", d(1995, 6, 1)));
  QWidget host;
  host.resize(900, 700);
  host.show();
  SpecialEventCardDialog::open(*c.f.engine, &host, id);
  auto* dialog = host.findChild<SpecialEventCardDialog*>();
  ASSERT_TRUE(dialog);
  const auto openConfirm = [&]() -> DeleteConfirmDialog* {
    dialog->deleteWithConfirmation();
    DeleteConfirmDialog* shown = nullptr;
    waitUntil([&] {
      for (auto* candidate : host.findChildren<DeleteConfirmDialog*>())
        if (candidate->isVisible()) shown = candidate;
      return shown != nullptr;
    });
    return shown;
  };
  auto* confirm = openConfirm();
  ASSERT_TRUE(confirm);
  confirm->cancelButton()->click();
  drainEvents(100);
  EXPECT_TRUE(c.events().storedEvent(id));
  ASSERT_TRUE(host.findChild<SpecialEventCardDialog*>());
  confirm = openConfirm();
  ASSERT_TRUE(confirm);
  confirm->deleteButton()->click();
  ASSERT_TRUE(waitUntil([&] { return !c.events().storedEvent(id); }));
  EXPECT_TRUE(waitUntil([&] { return host.findChild<SpecialEventCardDialog*>() == nullptr; }));
}

// Sharing waits for the share dialog: without it no button; with it the card
// closes, the day goes into the basket and the picker opens over the page the
// card was opened from, whose "继续添加" starts picking on the calendar.
TEST(SpecialEventCardDialog, ShareClosesTheCardAndHandsTheDayToTheSharePicker) {
  CardFixture c;
  const QString id = c.add(specialDay(T::countdown, "考研", d(2026, 12, 20)));
  QWidget host;
  host.resize(900, 700);
  host.show();
  SpecialEventCardDialog::open(*c.f.engine, &host, id);
  auto* plain = host.findChild<SpecialEventCardDialog*>();
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->shareButton(), nullptr);
  OvModalDialog::of(plain)->closeWith(std::nullopt);
  ASSERT_TRUE(waitUntil([&] { return host.findChild<SpecialEventCardDialog*>() == nullptr; }));

  auto& share = c.f.engine->get<CalendarShareEntry>();
  c.f.engine->get<CalendarShareService>().setConfig({QStringLiteral("https://127.0.0.1:9"), {}});
  installSharing(*c.f.engine);
  QList<QWidget*> pickerContexts;
  int selections = 0;
  share.showShareDialog = [&](QWidget* context, const auto&, const auto&, auto addMore, auto closed) {
    pickerContexts << context;
    if (addMore) addMore();
    if (closed) closed();
  };
  share.startShareSelection = [&] { ++selections; };
  SpecialEventCardDialog::open(*c.f.engine, &host, id);
  auto* dialog = host.findChild<SpecialEventCardDialog*>();
  ASSERT_TRUE(dialog && dialog->shareButton());
  EXPECT_TRUE(dialog->shareButton()->isVisible());
  // After the title: share, star, then delete at the end.
  ASSERT_TRUE(dialog->starButton());
  EXPECT_LT(dialog->shareButton()->geometry().right(), dialog->starButton()->geometry().left());
  EXPECT_LT(dialog->starButton()->geometry().right(), dialog->deleteButton()->geometry().left());
  dialog->share();
  ASSERT_TRUE(waitUntil([&] { return pickerContexts.size() == 1; }));
  EXPECT_EQ(pickerContexts.first(), &host);
  EXPECT_EQ(selections, 1);
  EXPECT_TRUE(waitUntil([&] { return host.findChild<SpecialEventCardDialog*>() == nullptr; }));
  const auto items = c.f.engine->get<CalendarShareBasket>().items();
  ASSERT_EQ(items.size(), 1);
  EXPECT_EQ(items.first()->id, id);
}

TEST(SpecialEventCardDialog, ALongTitleTakesOneLineCutWithAnEllipsis) {
  CardFixture c;
  const QString title = QStringLiteral("和大学室友们约好一起去看海的那个夏天的纪念日，每年都要记得");
  const QString id = c.add(specialDay(T::anniversary, title, d(2020, 6, 30), [](auto& s) { s.originYear = 2020; }));
  QWidget host;
  host.resize(900, 700);
  host.show();
  SpecialEventCardDialog::open(*c.f.engine, &host, id);
  auto* dialog = host.findChild<SpecialEventCardDialog*>();
  ASSERT_TRUE(dialog);
  QCoreApplication::processEvents();
  EXPECT_EQ(dialog->titleText(), title);
  auto* label = dialog->findChild<OvElidedLabel*>();
  ASSERT_TRUE(label);
  EXPECT_FALSE(label->text().contains(u'\n'));
  EXPECT_TRUE(label->text().endsWith(QStringLiteral("…")));
  EXPECT_EQ(label->font(), c.f.engine->get<ThemeProvider>().font(16, 600));
  EXPECT_LE(dialog->width(), 400);
}

// The banner's count line stands on one baseline: the badge's text, the
// number and "天" end on the same row of pixels (they were each centred in a
// box of their own, the badge and "天" well above the number's foot).
TEST(SpecialEventHero, TheBadgeTheNumberAndTheDayStandOnOneBaseline) {
  CardFixture c(false);
  SpecialEventHero hero(*c.f.engine);
  SpecialEventHeroContent content;
  content.color = QColor(0xFF009688);
  content.icon = QStringLiteral("timer_outlined");
  content.headline = QStringLiteral("期末考试");
  content.days = 3;
  content.footer = QStringLiteral("公历 2026年2月26日 周四");
  content.badge = QStringLiteral("已经");
  content.specialData.coverPresetKey = QStringLiteral("none");
  hero.setContent(content);
  hero.resize(360, 168);
  const QImage shot = hero.grab().toImage();
  const double dpr = shot.devicePixelRatio();
  // The white ink of the count line (between the headline and the footer), by runs of columns.
  const int top = int(56 * dpr), bottom = int(128 * dpr);
  QList<int> feet;  // the lowest white row of each run
  int foot = -1, gap = 99;
  for (int x = 0; x < shot.width(); ++x) {
    int lowest = -1;
    for (int y = top; y < bottom; ++y) {
      const QColor px = shot.pixelColor(x, y);
      if (px.red() > 245 && px.green() > 245 && px.blue() > 245) lowest = y;
    }
    if (lowest >= 0) {
      if (gap > int(6 * dpr) && foot >= 0) feet << foot, foot = -1;
      foot = std::max(foot, lowest);
      gap = 0;
    } else {
      ++gap;
    }
  }
  if (foot >= 0) feet << foot;
  ASSERT_GE(feet.size(), 3) << "badge, number and 天";
  for (int f : feet) EXPECT_NEAR(f, feet.at(feet.size() - 2), 2 * dpr) << "runs' feet at " << f;
  saveScreenshot(&hero, QStringLiteral("special_hero_baseline"), QColor(0x80, 0x80, 0x80));
}

TEST(SpecialEventCardDialog, Screenshots) {
  for (bool dark : {false, true}) {
    CardFixture c(dark);
    AnniversarySettings settings;
    settings.enabled = true;
    settings.nodes = {{10, QStringLiteral("十天")}, {100, QStringLiteral("百天")}, {1000, QStringLiteral("千日")}};
    const struct {
      const char* name;
      CalendarEvent event;
    } cards[] = {
        {"birthday_today", specialDay(T::birthday, "妈妈", d(1965, 3, 1), [](auto& s) { s.originYear = 1965; },
                                      [](auto& e) { e.star = true; })},
        {"birthday_without_year", specialDay(T::birthday, "外婆", d(2000, 1, 14), [](auto& s) { lunarData(s, 12, 8); })},
        {"anniversary_milestones", specialDay(T::anniversary, "在一起", d(2026, 1, 1), [&](auto& s) {
           s.originYear = 2026;
           s.anniversary = settings.toJson();
         })},
        {"countdown_passed", specialDay(T::countdown, "期末考试", d(2026, 2, 26), [](auto& s) { s.coverPresetKey = QStringLiteral("none"); })},
        {"countdown_lunar", specialDay(T::countdown, "元宵节", d(2027, 2, 20), [](auto& s) {
           lunarData(s, 1, 15);
           s.coverPresetKey = QStringLiteral("countdown_aurora");
         })},
    };
    for (const auto& card : cards) {
      const QString id = c.add(card.event);
      SpecialEventCardDialog dialog(*c.f.engine, id);
      dialog.resize(400, 620);
      dialog.show();
      QCoreApplication::processEvents();
      saveScreenshot(&dialog, QStringLiteral("special_card_%1_%2").arg(card.name).arg(dark ? "dark" : "light"),
                     QColor(0x80, 0x80, 0x80));
    }
  }
}

}  // namespace
