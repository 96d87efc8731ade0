// The dashboard's layout: kinds and sizes, the stored form with its repairs,
// the grid packing, the card options and the world-clock city list.

#include "overview/overview_item.h"
#include "overview/overview_options.h"
#include "overview/overview_snapshot.h"

#include <gtest/gtest.h>

namespace {

QStringList ids(const QList<OverviewItem>& items) {
  QStringList out;
  for (const auto& i : items) out << i.id();
  return out;
}

QStringList defaultIds() { return ids(OverviewItem::defaults()); }

TEST(OverviewItem, KindsSizesAndIds) {
  EXPECT_EQ(OverviewKinds::all().size(), 17);
  EXPECT_EQ((OverviewItem{OverviewKind::almanac, OverviewSize::large}).id(), QStringLiteral("almanac.large"));
  EXPECT_EQ((OverviewItem{OverviewKind::analogClock, OverviewSize::small}).id(), QStringLiteral("analogClock.small"));
  for (OverviewKind k : OverviewKinds::all()) {
    EXPECT_TRUE(OverviewKinds::sizes(k).contains(OverviewKinds::defaultSize(k))) << OverviewKinds::name(k).toStdString();
    EXPECT_EQ(OverviewKinds::sizes(k).contains(OverviewSize::extraLarge), k == OverviewKind::almanac);
  }
  EXPECT_EQ(OverviewKinds::sizes(OverviewKind::flipClock), QList<OverviewSize>{OverviewSize::medium});
  EXPECT_EQ(OverviewSizes::rowSpan(OverviewSize::extraLarge), 4);
  EXPECT_EQ(OverviewSizes::columnSpan(OverviewSize::extraLarge), 2);
}

TEST(OverviewItem, EncodesTheStoredForm) {
  const QList<OverviewItem> items{{OverviewKind::calendar, OverviewSize::large},
                                  {OverviewKind::analogClock, OverviewSize::small}};
  EXPECT_EQ(OverviewItem::encode(items),
            QStringLiteral(R"({"version":2,"items":[{"kind":"calendar","size":"large"},{"kind":"analogClock","size":"small"}]})"));
  EXPECT_EQ(OverviewItem::decode(OverviewItem::encode(items)), items);
}

TEST(OverviewItem, DecodeRepairsAndFallsBack) {
  struct Case {
    std::optional<QString> text;
    QStringList expected;
  };
  const QString tooLong = QString(16385, QLatin1Char(' '));
  const Case cases[] = {
      {std::nullopt, defaultIds()},
      {tooLong, defaultIds()},
      {QStringLiteral("[]"), defaultIds()},
      {QStringLiteral("{}"), defaultIds()},
      {QStringLiteral(R"({"version":3,"items":[]})"), defaultIds()},
      {QStringLiteral(R"({"version":2.5,"items":[]})"), defaultIds()},
      {QStringLiteral(R"({"version":2.0,"items":[]})"), {}},
      {QStringLiteral(R"({"version":1e0,"items":[]})"), {}},
      {QStringLiteral("not json"), defaultIds()},
      {QStringLiteral(R"({"version":1,"items":{}})"), defaultIds()},
      {QStringLiteral(R"({"version":1,"items":[]})"), {}},
      {QStringLiteral(R"({"version":2,"items":[{"kind":"clock","size":"small"},5]})"), {}},
      {QStringLiteral(R"({"version":2,"items":[{"kind":"almanac","size":"small"},{"kind":"almanac","size":"medium"}]})"),
       {QStringLiteral("almanac.large")}},
      {QStringLiteral(R"({"version":2,"items":[{"kind":"analogClock","size":"medium"}]})"), {QStringLiteral("analogClock.small")}},
      {QStringLiteral(R"({"version":2,"items":[{"kind":"flipClock","size":"large"}]})"), {QStringLiteral("flipClock.medium")}},
      {QStringLiteral(R"({"version":2,"items":[{"kind":"motto","size":"large"}]})"), {QStringLiteral("motto.medium")}},
      {QStringLiteral(R"({"version":2,"items":[{"kind":"Calendar","size":"large"},{"kind":"todo","size":"SMALL"}]})"), {}},
      {QStringLiteral(R"({"version":1,"items":[{"kind":"todo","size":"small"},{"kind":"todo","size":"small"}]})"),
       {QStringLiteral("todo.small")}},
  };
  for (const Case& c : cases) EXPECT_EQ(ids(OverviewItem::decode(c.text)), c.expected) << c.text.value_or("<none>").left(80).toStdString();
}

TEST(OverviewGrid, WidthsGiveUnitsAndColumns) {
  struct Case {
    double width;
    double unit;
    int columns;
  };
  const Case cases[] = {{407, 195.5, 2}, {408, 196, 2}, {703, 196, 2}, {704, 164, 4}, {831, 164, 4},
                        {832, 196, 4},   {1060, 196, 4}, {1255, 196, 4}, {1256, 196, 6}, {0, 1, 2}, {-5, 1, 2}};
  for (const Case& c : cases) {
    const OverviewGrid grid({}, c.width);
    EXPECT_DOUBLE_EQ(grid.unit, c.unit) << c.width;
    EXPECT_EQ(grid.columns, c.columns) << c.width;
    EXPECT_DOUBLE_EQ(grid.width, c.columns * (c.unit + 16) - 16) << c.width;
    EXPECT_DOUBLE_EQ(grid.height, 0) << c.width;
    EXPECT_TRUE(grid.rects.isEmpty());
  }
  EXPECT_DOUBLE_EQ(OverviewGrid({}, 0).width, 18);
}

// (row, column) of a card's top-left cell.
std::pair<int, int> cell(const OverviewGrid& g, const QString& id) {
  const QRectF r = g.rects.value(id);
  return {int(std::lround(r.top() / g.pitch())), int(std::lround(r.left() / g.pitch()))};
}

TEST(OverviewGrid, PacksTheDefaultLayout) {
  const OverviewGrid four(OverviewItem::defaults(), 900);
  ASSERT_EQ(four.columns, 4);
  EXPECT_EQ(cell(four, "calendar.large"), std::make_pair(0, 0));
  EXPECT_EQ(cell(four, "agenda.large"), std::make_pair(0, 2));
  EXPECT_EQ(cell(four, "todo.medium"), std::make_pair(2, 0));
  EXPECT_EQ(cell(four, "weather.medium"), std::make_pair(2, 2));
  EXPECT_EQ(cell(four, "dates.medium"), std::make_pair(3, 0));
  EXPECT_EQ(cell(four, "notes.medium"), std::make_pair(3, 2));
  EXPECT_DOUBLE_EQ(four.height, 4 * 212 - 16);
  EXPECT_EQ(four.rects.value("calendar.large"), QRectF(0, 0, 408, 408));
  const OverviewGrid two(OverviewItem::defaults(), 500);
  ASSERT_EQ(two.columns, 2);
  EXPECT_DOUBLE_EQ(two.height, 8 * 212 - 16);
  EXPECT_EQ(cell(two, "notes.medium"), std::make_pair(7, 0));
}

TEST(OverviewGrid, FillsHolesDensely) {
  const QList<OverviewItem> items{{OverviewKind::todo, OverviewSize::medium},
                                  {OverviewKind::motto, OverviewSize::small},
                                  {OverviewKind::calendar, OverviewSize::large},
                                  {OverviewKind::analogClock, OverviewSize::small}};
  const OverviewGrid g(items, 900);
  EXPECT_EQ(cell(g, "todo.medium"), std::make_pair(0, 0));
  EXPECT_EQ(cell(g, "motto.small"), std::make_pair(0, 2));
  EXPECT_EQ(cell(g, "calendar.large"), std::make_pair(1, 0));
  EXPECT_EQ(cell(g, "analogClock.small"), std::make_pair(0, 3));
  // An extra-large almanac: smaller cards fill the columns beside it first.
  const OverviewGrid tall({{OverviewKind::almanac, OverviewSize::extraLarge},
                           {OverviewKind::todo, OverviewSize::medium},
                           {OverviewKind::notes, OverviewSize::large},
                           {OverviewKind::weather, OverviewSize::medium}},
                          900);
  EXPECT_EQ(cell(tall, "almanac.extraLarge"), std::make_pair(0, 0));
  EXPECT_EQ(cell(tall, "todo.medium"), std::make_pair(0, 2));
  EXPECT_EQ(cell(tall, "notes.large"), std::make_pair(1, 2));
  EXPECT_EQ(cell(tall, "weather.medium"), std::make_pair(3, 2));
  EXPECT_DOUBLE_EQ(tall.rects.value("almanac.extraLarge").height(), 4 * 212 - 16);
}

TEST(OverviewOptions, FlagsNumbersAndCopies) {
  const auto parsed = json::parse(QStringLiteral(R"({"seconds":"false","dial":2.0,"hands":3,"smooth":false})"));
  ASSERT_TRUE(parsed);
  const OverviewOptions o(*parsed);
  EXPECT_TRUE(o.flag("seconds"));  // wrong type: the fallback
  EXPECT_FALSE(o.flag("smooth"));
  EXPECT_EQ(o.number("dial"), 0);  // a real number, not an integer
  EXPECT_EQ(o.number("hands"), 3);
  EXPECT_EQ(o.number("missing", -1), -1);
  const OverviewOptions changed = o.withValue("dial", 1).withValue("new", true);
  EXPECT_EQ(o.number("dial"), 0);
  EXPECT_EQ(changed.number("dial"), 1);
  EXPECT_EQ(json::dump(changed.values()), QStringLiteral(R"({"seconds":"false","dial":1,"hands":3,"smooth":false,"new":true})"));
}

QStringList mapIds(const OverviewOptions::Map& map) {
  QStringList out;
  for (const auto& e : map) out << e.first;
  return out;
}

TEST(OverviewOptions, DecodeKeepsObjectsAndCarriesOldSizesOver) {
  struct Case {
    std::optional<QString> text;
    QStringList ids;
  };
  const Case cases[] = {
      {QString(65537, QLatin1Char(' ')), {}},
      {QStringLiteral("[]"), {}},
      {QStringLiteral(R"({"version":2,"items":{}})"), {}},
      {QStringLiteral(R"({"version":1,"items":[]})"), {}},
      {QStringLiteral(R"({"version":1,"items":{"clock":5,"analogClock.small":{"dial":1}}})"), {"analogClock.small"}},
      {QStringLiteral(R"({"version":1,"items":{"analogClock.medium":{"dial":2}}})"), {"analogClock.small"}},
  };
  for (const Case& c : cases) EXPECT_EQ(mapIds(OverviewOptions::decode(c.text)), c.ids);
  // Medium wins over small for the large almanac; an existing small clock keeps its own.
  const auto almanac = OverviewOptions::decode(QStringLiteral(
      R"({"version":1,"items":{"almanac.small":{"hours":false},"almanac.medium":{"gods":false}}})"));
  ASSERT_EQ(mapIds(almanac), QStringList{"almanac.large"});
  EXPECT_FALSE(almanac.first().second.flag("gods"));
  EXPECT_TRUE(almanac.first().second.flag("hours"));
  const auto clocks = OverviewOptions::decode(QStringLiteral(
      R"({"version":1,"items":{"analogClock.small":{"dial":1},"analogClock.medium":{"dial":3}}})"));
  ASSERT_EQ(mapIds(clocks), QStringList{"analogClock.small"});
  EXPECT_EQ(clocks.first().second.number("dial"), 1);
  // Round trip in stored order.
  OverviewOptions::Map map;
  OverviewOptionsMap::set(map, "analogClock.small", OverviewOptions().withValue("seconds", false).withValue("dial", 2));
  OverviewOptionsMap::set(map, "arrange.medium", OverviewOptions().withValue("plan:local", 3));
  const QString text = OverviewOptions::encode(map);
  EXPECT_EQ(text, QStringLiteral(
                      R"({"version":1,"items":{"analogClock.small":{"seconds":false,"dial":2},"arrange.medium":{"plan:local":3}}})"));
  EXPECT_EQ(OverviewOptions::decode(text), map);
}

TEST(OverviewWorldCities, ReadWriteTable) {
  auto read = [](const char* text) {
    const auto parsed = json::parse(QString::fromUtf8(text));
    EXPECT_TRUE(parsed);
    QStringList out;
    for (const auto& c : OverviewOptions(*parsed).worldCities()) out << c.zone + QLatin1Char('=') + c.label();
    return out;
  };
  EXPECT_EQ(read("{}"), (QStringList{"Asia/Tokyo=东京", "Europe/London=伦敦", "America/New_York=纽约"}));
  EXPECT_EQ(read(R"({"worldCities":[]})"), QStringList{});
  EXPECT_EQ(read(R"({"cities":["Asia/Tokyo","Asia/Tokyo","Mars/Olympus"]})"), QStringList{"Asia/Tokyo=东京"});
  EXPECT_EQ(read(R"({"worldCities":[{"zone":"Mars/Base"},{"zone":"Europe/Paris","name":"  总部  "},7,{"zone":3}]})"),
            QStringList{"Europe/Paris=总部"});
  // An unreadable list falls back to the older form.
  EXPECT_EQ(read(R"({"worldCities":"Asia/Tokyo","cities":["Europe/Paris"]})"), QStringList{"Europe/Paris=巴黎"});
  // Ten valid entries read as the first eight; a name is trimmed and cut to 40 code points.
  Json ten = Json::array();
  for (int i = 0; i < 10; ++i) ten.push_back(Json{{"zone", "Asia/Singapore"}, {"name", ""}});
  ten[0]["name"] = json::toStd(QStringLiteral("  ") + QString(50, QChar(0x540D)) + QStringLiteral("  "));
  const OverviewOptions opts(Json{{"worldCities", ten}});
  const auto cities = opts.worldCities();
  ASSERT_EQ(cities.size(), 8);
  EXPECT_EQ(cities[0].name, QString(40, QChar(0x540D)));
  EXPECT_EQ(cities[1].label(), QStringLiteral("新加坡"));
  EXPECT_EQ(opts.withWorldCities(cities).values()["worldCities"].size(), 8u);
  // Writing keeps other keys.
  const OverviewOptions written = OverviewOptions(Json{{"seconds", false}, {"cities", Json::array({"Asia/Tokyo"})}})
                                      .withWorldCities({{"Asia/Shanghai", ""}});
  EXPECT_EQ(json::dump(written.values()),
            QStringLiteral(R"({"seconds":false,"cities":["Asia/Tokyo"],"worldCities":[{"zone":"Asia/Shanghai","name":""}]})"));
}

ArrangeItem plan(qint64 id, bool enable, bool deleted = false) {
  ArrangeItem p;
  p.id = id;
  p.name = QStringLiteral("方案%1").arg(id);
  p.enable = enable;
  p.isDelete = deleted;
  return p;
}

TEST(OverviewArrangePlan, ChoiceTable) {
  const OverviewOptions none;
  auto idOf = [](const std::optional<ArrangeItem>& p) { return p ? p->id : qint64(-1); };
  EXPECT_EQ(idOf(overviewArrangePlan({plan(1, false), plan(2, true)}, none, "local")), 2);
  EXPECT_EQ(idOf(overviewArrangePlan({plan(1, false), plan(2, false)}, none, "local")), 1);
  EXPECT_EQ(idOf(overviewArrangePlan({}, none, "local")), -1);
  const OverviewOptions chosen = none.withValue("plan:local", 1);
  EXPECT_EQ(idOf(overviewArrangePlan({plan(1, false), plan(2, true)}, chosen, "local")), 1);
  // A chosen plan that is deleted is not replaced by another.
  EXPECT_EQ(idOf(overviewArrangePlan({plan(1, true, true), plan(2, true)}, chosen, "local")), -1);
  // Under another account the local choice does not count.
  EXPECT_EQ(idOf(overviewArrangePlan({plan(1, false), plan(2, true)}, chosen, "42")), 2);
}

TEST(OverviewSnapshotHelpers, ClockAndTimingShareLists) {
  EXPECT_EQ(OverviewSnapshot::clock(DateTime::local(2025, 3, 5, 8, 5)), QStringLiteral("08:05"));
  EXPECT_EQ(OverviewSnapshot::clock(std::nullopt), QString());
  const OverviewSnapshot s(DateTime::local(2025, 3, 5, 8));
  const OverviewSnapshot later = s.at(DateTime::local(2025, 3, 5, 9));
  EXPECT_EQ(later.shared().get(), s.shared().get());
  EXPECT_EQ(later.time(), DateTime::local(2025, 3, 5, 9));
  EXPECT_EQ(s.data().weatherHint, QStringLiteral("设置城市后查看天气"));
  EXPECT_EQ(s.data().shiftAccount, QStringLiteral("local"));
}

}  // namespace
