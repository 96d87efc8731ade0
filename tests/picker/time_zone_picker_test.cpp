#include "common/ui/ov_app_bar_action_button.h"
#include "picker/time_zone_picker_model.h"
#include "picker/ui/time_zone_picker.h"
#include "picker_test_support.h"
#include "support/event_loop.h"
#include "support/text.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Mid-July: the northern zones keep daylight-saving time.
const DateTime kSummer = DateTime::fromMillis(1752580800000LL, DateTimeKind::utc);  // 2025-07-15 12:00 UTC

const TimeZonePickerModel& summerModel() {
  static const TimeZonePickerModel model = TimeZonePickerModel::atInstant(kSummer);
  return model;
}

QStringList filteredIds(TimeZonePickerModel model, const QString& query) {
  model.setQuery(query);
  QStringList ids;
  for (int i : model.filtered()) ids << model.choices()[size_t(i)].id();
  return ids;
}

TEST(TimeZonePickerModel, CatalogueStartsWithThePinnedZones) {
  const auto& choices = summerModel().choices();
  ASSERT_GT(choices.size(), 400u);
  const char* pinned[] = {"Asia/Shanghai", "Asia/Tokyo", "Asia/Singapore", "Europe/London",
                          "Europe/Paris", "America/New_York", "America/Los_Angeles", "Australia/Sydney"};
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ(choices[i].id(), q(pinned[i]));
  EXPECT_EQ(summerModel().countText(), QString::number(choices.size()) + q(" 个时区"));
}

TEST(TimeZonePickerModel, SearchTable) {
  struct {
    const char* query;
    const char* first;
  } const table[] = {{"beijing", "Asia/Shanghai"}, {"北京", "Asia/Shanghai"}, {"BEIJING ", "Asia/Shanghai"},
                     {"new york", "America/New_York"}, {"new_york", "America/New_York"}, {"tokyo", "Asia/Tokyo"}};
  for (const auto& row : table) {
    const auto ids = filteredIds(summerModel(), q(row.query));
    ASSERT_FALSE(ids.isEmpty()) << row.query;
    EXPECT_EQ(ids.first(), q(row.first)) << row.query;
  }
  // The haystacks give the same answers as the catalogue's own matcher.
  for (const char* query : {"utc+09", "america", "los", "+05:30", "kiev", "上海", " "}) {
    TimeZonePickerModel model = summerModel();
    model.setQuery(q(query));
    size_t expected = 0;
    for (const auto& c : model.choices()) expected += c.matches(q(query)) ? 1 : 0;
    EXPECT_EQ(model.filtered().size(), expected) << query;
  }
}

TEST(TimeZonePickerModel, OffsetQueryFindsOnlyThoseOffsets) {
  TimeZonePickerModel model = summerModel();
  model.setQuery(q("utc+09"));
  ASSERT_FALSE(model.filtered().empty());
  bool halfHour = false;
  for (int i : model.filtered()) {
    EXPECT_TRUE(model.offsetText(i).startsWith(q("UTC+09:"))) << model.choices()[size_t(i)].id().toStdString();
    halfHour |= model.offsetText(i) == q("UTC+09:30");
  }
  EXPECT_TRUE(halfHour);  // Australia/Darwin
}

TEST(TimeZonePickerModel, DaylightSavingAtTheListsInstant) {
  const auto& m = summerModel();
  for (int i = 0; i < int(m.choices().size()); ++i) {
    const QString id = m.choices()[size_t(i)].id();
    if (id == q("America/New_York")) {
      EXPECT_TRUE(m.isDst(i));
      EXPECT_EQ(m.offsetText(i), q("UTC-04:00"));
    }
    if (id == q("Asia/Shanghai")) { EXPECT_FALSE(m.isDst(i)); }
  }
}

TEST(TimeZonePickerModel, EnterPicks) {
  const auto& m = summerModel();
  EXPECT_EQ(m.enterPick(q("europe"), {}), q("Europe/London"));  // a pinned zone first
  EXPECT_EQ(m.enterPick(q("   "), q("Asia/Tokyo")), q("Asia/Tokyo"));
  EXPECT_FALSE(m.enterPick(q("   "), {}).has_value());
  EXPECT_FALSE(m.enterPick(q("no such place"), {}).has_value());
  TimeZonePickerModel empty({});
  EXPECT_TRUE(empty.filtered().empty());
  EXPECT_EQ(empty.countText(), q("0 个时区"));
}

struct ZoneRun {
  std::unique_ptr<Engine> engine;
  std::vector<QString> picked;
  std::unique_ptr<TimeZonePickerContent> panel;
};

std::unique_ptr<ZoneRun> openZones(const QString& selected, bool dark = false) {
  auto run = std::make_unique<ZoneRun>();
  run->engine = makeUiEngine(dark);
  auto* r = run.get();
  run->panel = std::make_unique<TimeZonePickerContent>(*run->engine, selected, [r](const QString& id) { r->picked.push_back(id); });
  run->panel->resize(420, 560);
  run->panel->setAutoFillBackground(true);
  QPalette pal = run->panel->palette();
  pal.setColor(QPalette::Window, run->engine->get<ThemeProvider>().scheme().surface);
  run->panel->setPalette(pal);
  run->panel->show();
  return run;
}

TEST(TimeZonePickerContent, TypingFiltersAndEnterOrClickPicks) {
  auto run = openZones(q("Asia/Tokyo"));
  auto* field = run->panel->searchField();
  EXPECT_EQ(field->objectName(), q("time-zone-search"));
  EXPECT_EQ(field->placeholderText(), q("搜索城市、时区或 UTC 偏移"));
  EXPECT_FALSE(run->panel->clearButton()->isVisible());
  QTest::keyClicks(field, q("beijing"));
  EXPECT_TRUE(run->panel->clearButton()->isVisible());
  // The clear button stands inside the field, at its end.
  EXPECT_EQ(run->panel->clearButton()->parentWidget(), field);
  EXPECT_TRUE(field->rect().contains(run->panel->clearButton()->geometry()));
  EXPECT_GT(run->panel->clearButton()->geometry().left(), field->width() / 2);
  EXPECT_EQ(run->panel->countLabel()->text(), q("1 个时区"));
  QTest::keyClick(field, Qt::Key_Return);
  ASSERT_EQ(run->picked.size(), 1u);
  EXPECT_EQ(run->picked[0], q("Asia/Shanghai"));
  QTest::mouseClick(run->panel->clearButton(), Qt::LeftButton, {}, run->panel->clearButton()->rect().center());
  EXPECT_TRUE(field->text().isEmpty());
  const QRect tokyo = run->panel->rowRect(q("Asia/Tokyo"));
  ASSERT_FALSE(tokyo.isEmpty());
  QTest::mouseClick(run->panel->list()->viewport(), Qt::LeftButton, {}, tokyo.center());
  ASSERT_EQ(run->picked.size(), 2u);
  EXPECT_EQ(run->picked[1], q("Asia/Tokyo"));
  QTest::keyClicks(field, q("zzzz"));
  EXPECT_TRUE(run->panel->emptyLabel()->isVisible());
  EXPECT_EQ(run->panel->emptyLabel()->text(), q("没有匹配的城市或时区"));
  EXPECT_EQ(run->panel->countLabel()->text(), q("0 个时区"));
}

// The list takes the keys: Down walks the zones, Return picks the current one as
// a click does; a screen reader hears each row by its city, zone, offset and mark.
TEST(TimeZonePickerContent, TheKeysWalkTheListAndReturnPicks) {
  auto run = openZones(q("Asia/Tokyo"));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(run->panel.get()));
  QAbstractScrollArea* list = run->panel->list();
  list->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(list->hasFocus());
  QTest::keyClick(list, Qt::Key_Home);
  QTest::keyClick(list, Qt::Key_Down);
  QTest::keyClick(list, Qt::Key_Return);
  ASSERT_EQ(run->picked.size(), 1u);
  EXPECT_EQ(run->picked[0], q("Asia/Tokyo"));  // the second of the catalogue
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(list);
  ASSERT_NE(a, nullptr);
  EXPECT_GE(a->childCount(), int(run->panel->model().filtered().size()));
  QAccessibleInterface* first = a->child(0);
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->text(QAccessible::Name).contains(q("Asia/Shanghai UTC+08:00"))) << first->text(QAccessible::Name).toStdString();
}

TEST(TimeZonePickerContent, Screenshots) {
  for (bool dark : {false, true}) {
    auto run = openZones(q("America/New_York"), dark);
    drainEvents(50);
    saveScreenshot(run->panel.get(), q("picker_time_zone_") + (dark ? q("dark") : q("light")),
                   run->engine->get<ThemeProvider>().scheme().surface);
    QTest::keyClicks(run->panel->searchField(), q("utc+09"));
    drainEvents(20);
    saveScreenshot(run->panel.get(), q("picker_time_zone_search_") + (dark ? q("dark") : q("light")),
                   run->engine->get<ThemeProvider>().scheme().surface);
  }
}

}  // namespace
