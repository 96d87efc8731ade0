#include "weather/city_repository.h"

#include "engine/engine.h"
#include "support/event_loop.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

CityItem row(const char* id, const char* zh, const char* leader = "", const char* lat = "", const char* lon = "") {
  return CityItem{id, zh, "", "", "", leader, "", lat, lon};
}

QList<CityItem> catalogue() {
  Engine engine(Engine::Options{});
  auto& repo = engine.get<CityRepository>();
  CityRepository::Rows rows;
  repo.loadAll([&rows](CityRepository::Rows r, const QString&) { rows = std::move(r); });
  EXPECT_TRUE(waitUntil([&] { return rows != nullptr; }));
  return rows ? *rows : QList<CityItem>{};
}

}  // namespace

TEST(CityRepository, TheShippedCatalogueHoldsEveryPopularCity) {
  const QList<CityItem> rows = catalogue();
  ASSERT_GT(rows.size(), 100);
  const QList<CityItem> hot = CityRepository::resolveHotCitiesByIds(rows);
  ASSERT_EQ(hot.size(), 43);
  EXPECT_EQ(hot.first().cityZh, "北京");
  EXPECT_EQ(hot[26].cityZh, "乌鲁木齐");
  EXPECT_EQ(hot.last().cityZh, "三亚");
  QSet<QString> ids;
  for (const CityItem& c : rows) ids.insert(c.id);
  EXPECT_EQ(ids.size(), rows.size()) << "ids are unique";
}

// The catalogue reaches every county: places below the popular cities, with the
// hierarchy the picker shows, pinyin to search by, and a point for the nearest-city rule.
TEST(CityRepository, TheShippedCatalogueReachesCounties) {
  const QList<CityItem> rows = catalogue();
  ASSERT_GT(rows.size(), 3000);
  const struct {
    const char* zh;
    const char* en;
    const char* leader;
    const char* province;
  } cases[] = {
      {"正定", "Zhengding", "石家庄", "河北"},                   // a county of a prefecture city
      {"凯里", "Kaili", "黔东南苗族侗族自治州", "贵州"},         // of an autonomous prefecture
      {"仙桃", "Xiantao", "仙桃", "湖北"},                       // directly under its province
      {"东城", "Dongcheng", "北京", "北京"},                     // a district of a municipality
      {"六安", "Lu'an", "六安", "安徽"},                         // a place-name reading
      {"承德县", "Chengdexian", "承德", "河北"},                 // beside the city it is named after
  };
  for (const auto& c : cases) {
    const auto it = std::find_if(rows.begin(), rows.end(), [&](const CityItem& r) { return r.cityZh == c.zh; });
    ASSERT_NE(it, rows.end()) << c.zh;
    EXPECT_EQ(it->cityEn, c.en) << c.zh;
    EXPECT_EQ(it->leaderZh, c.leader) << c.zh;
    EXPECT_EQ(it->provinceZh, c.province) << c.zh;
    EXPECT_TRUE(it->id.size() == 9 && it->id.startsWith("101")) << it->id.toStdString();
    EXPECT_EQ(CityRepository::search(it->cityEn.toLower(), rows).count(*it), 1) << "found by its pinyin";
    bool latOk = false, lonOk = false;
    const double lat = it->lat.toDouble(&latOk), lon = it->lon.toDouble(&lonOk);
    ASSERT_TRUE(latOk && lonOk) << c.zh;
    EXPECT_EQ(CityRepository::findNearestCity(lat, lon, rows)->id, it->id) << c.zh << " is its own nearest city";
  }
  // Zhengding's county seat lies about 15 km north of Shijiazhuang's centre.
  EXPECT_EQ(CityRepository::findNearestCity(38.147, 114.57, rows)->cityZh, "正定");
}

TEST(CityRepository, SearchIsOneLiteralCaseBlindTerm) {
  const QList<CityItem> rows = catalogue();
  const QList<CityItem> bei = CityRepository::search("bei", rows);
  EXPECT_EQ(CityRepository::search("BEI", rows), bei);
  ASSERT_FALSE(bei.isEmpty());
  EXPECT_EQ(bei.first().cityZh, "北京");
  EXPECT_TRUE(std::any_of(bei.begin(), bei.end(), [](const CityItem& c) { return c.cityZh == "武汉"; }))
      << "found by its province Hubei";
  EXPECT_TRUE(CityRepository::search("(", rows).isEmpty());
  EXPECT_TRUE(CityRepository::search("1010", rows).isEmpty()) << "never by id";
  EXPECT_EQ(CityRepository::search("", rows).size(), rows.size());
}

TEST(CityRepository, ALoadFailureCachesNothing) {
  QTemporaryDir dir;
  Engine engine(Engine::Options{});
  auto& repo = engine.get<CityRepository>();
  repo.assetPath = dir.filePath("city.json");
  QString error;
  bool called = false;
  repo.loadAll([&](CityRepository::Rows r, const QString& e) {
    called = true;
    error = e;
    EXPECT_FALSE(r);
  });
  ASSERT_TRUE(waitUntil([&] { return called; }));
  EXPECT_FALSE(error.isEmpty());
  EXPECT_FALSE(repo.cached());
  QString parseError;
  EXPECT_FALSE(CityRepository::parse("[1]", &parseError));
  EXPECT_FALSE(CityRepository::parse("{}", &parseError));
}

TEST(CityRepository, NamesLoseOneAdministrativeSuffix) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"北京市", "北京"}, {"浦东新区", "浦东"}, {"香港特别行政区", "香港"}, {"延边朝鲜族自治州", "延边朝鲜族"},
               {"市", "市"},       {"城区", "城"},     {" 海淀区 ", "海淀"},       {"", ""}};
  for (const auto& c : cases) EXPECT_EQ(CityRepository::normalizeCityName(c.in), c.out) << c.in;
}

TEST(CityRepository, PlaceNamesMatchExactlyBeforeLoosely) {
  const QList<CityItem> rows = {row("1", "海淀南"), row("2", "海淀"), row("3", "余杭", "杭州"), row("4", "杭州"),
                                row("5", "")};
  EXPECT_EQ(CityRepository::matchCityByName("海淀区", rows)->id, "2");
  EXPECT_EQ(CityRepository::matchCityByName("杭州", rows)->id, "3");
  EXPECT_FALSE(CityRepository::matchCityByName("  ", rows));
  EXPECT_FALSE(CityRepository::matchCityByName("纽约", rows)) << "an empty row name matches nothing";
}

TEST(CityRepository, NearestCityTakesTheEarlierOfEqualDistances) {
  const QList<CityItem> rows = {row("1", "a", "", "x", "1"), row("2", "b", "", "10", "10"),
                                row("3", "c", "", "10", "10"), row("4", "d", "", "40", "116")};
  EXPECT_EQ(CityRepository::findNearestCity(10.1, 10.1, rows)->id, "2");
  EXPECT_EQ(CityRepository::findNearestCity(-80, -170, rows)->id, "2") << "no distance limit";
  EXPECT_FALSE(CityRepository::findNearestCity(0, 0, {}));
  // Coordinates in any form the number reader takes: blanks, a plus sign, an exponent.
  const QList<CityItem> forms = {row("1", "a", "", "20", "20"), row("2", "b", "", " 1.01e1 ", "+10.1"),
                                 row("3", "c", "", "10.1.1", "10.1")};
  EXPECT_EQ(CityRepository::findNearestCity(10.1, 10.1, forms)->id, "2");
  const QList<CityItem> all = catalogue();
  EXPECT_EQ(CityRepository::findNearestCity(31.23041, 121.47369, all)->cityZh, "上海");
}
