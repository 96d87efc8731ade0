// The weather: reading a week's reply, the popup snapshot, the city catalogue
// (load, search, nearest city) and the weather page's painting.
#include "engine/engine.h"
#include "user/user_manager.h"
#include "weather/city_repository.h"
#include "weather/ui/weather_app_widget.h"
#include "weather/weather_manager.h"
#include "weather/weather_service_client.h"

#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QPixmap>

#include <benchmark/benchmark.h>

namespace {

// A reply of seven days with 24 hourly rows and six indices each, dated from today.
QByteArray weekReply(const DateTime& today) {
  Json days = Json::array();
  for (int i = 0; i < 7; ++i) {
    Json hours = Json::array();
    for (int h = 0; h < 24; ++h)
      hours.push_back(Json{{"hours", QStringLiteral("%1时").arg(h).toStdString()}, {"wea", "多云"}, {"wea_img", "yun"},
                           {"tem", std::to_string(10 + h % 9)}, {"win", "东南风"}, {"win_speed", "2级"}});
    Json index = Json::array();
    for (int k = 0; k < 6; ++k) index.push_back(Json{{"title", "穿衣指数"}, {"level", "适宜"}, {"desc", "天气较好。"}});
    days.push_back(Json{{"date", weatherDateText(today.addDays(i)).toStdString()}, {"week", "星期三"}, {"wea", "多云"},
                        {"wea_img", "yun"}, {"wea_day", "多云"}, {"wea_day_img", "yun"}, {"tem", "16"}, {"tem1", "21"},
                        {"tem2", "12"}, {"air", "42"}, {"air_level", "优"}, {"hours", hours}, {"index", index},
                        {"humidity", "65%"}, {"visibility", "10km"}, {"pressure", "1013"}, {"sunrise", "06:05"},
                        {"sunset", "17:32"}, {"uvIndex", "3"}, {"uvDescription", "中等"}, {"air_tips", "很好"},
                        {"win", Json::array({"东南风"})}, {"win_speed", "3级"}, {"win_meter", "12km/h"}});
  }
  return json::dumpBytes(Json{{"city", "上海"}, {"country", "中国"}, {"update_time", "x"}, {"data", days}});
}

QList<CityItem> catalogue() {
  QFile file(QStringLiteral(":/assets/city.json"));
  (void)file.open(QIODevice::ReadOnly);
  return CityRepository::parse(file.readAll(), nullptr).value_or(QList<CityItem>{});
}

// An engine signed in with a forecast of today shown.
std::unique_ptr<Engine> engineWithForecast() {
  auto engine = std::make_unique<Engine>(Engine::Options{});
  auto& user = engine->get<UserManager>();
  user.currentUser = UserInfo{.id = 1};
  user.token = QStringLiteral("t");
  const DateTime now = DateTime::now(engine->clock());
  const auto info = WeatherServiceClient::parseReply(weekReply(now), nullptr);
  engine->get<WeatherManager>().applyPopupSnapshot(
      Json{{"weatherInfo", info->toJson()}, {"lastFetchAt", now.millisecondsSinceEpoch()}});
  return engine;
}

void BM_ParseWeekReply(benchmark::State& state) {
  const QByteArray body = weekReply(DateTime::local(2025, 10, 15));
  for (auto _ : state) {
    QString error;
    auto info = WeatherServiceClient::parseReply(body, &error);
    benchmark::DoNotOptimize(info);
  }
  state.counters["bytes"] = double(body.size());
}
BENCHMARK(BM_ParseWeekReply)->Unit(benchmark::kMicrosecond);

void BM_PopupSnapshotExportAndApply(benchmark::State& state) {
  auto main = engineWithForecast();
  Engine popup(Engine::Options{.kind = EngineKind::almanacPopup});
  for (auto _ : state) {
    popup.get<WeatherManager>().applyPopupSnapshot(main->get<WeatherManager>().exportPopupSnapshot());
  }
}
BENCHMARK(BM_PopupSnapshotExportAndApply)->Unit(benchmark::kMicrosecond);

void BM_CatalogueLoad(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(catalogue());
}
BENCHMARK(BM_CatalogueLoad)->Unit(benchmark::kMillisecond);

void BM_CitySearchPerKey(benchmark::State& state) {
  const QList<CityItem> rows = catalogue();
  const QStringList keys = {"b", "be", "bei", "s", "sh", "shang"};
  for (auto _ : state)
    for (const QString& k : keys) benchmark::DoNotOptimize(CityRepository::search(k, rows));
  state.SetItemsProcessed(state.iterations() * keys.size());
}
BENCHMARK(BM_CitySearchPerKey)->Unit(benchmark::kMicrosecond);

void BM_NearestCity(benchmark::State& state) {
  const QList<CityItem> rows = catalogue();
  for (auto _ : state) benchmark::DoNotOptimize(CityRepository::findNearestCity(31.2304, 121.4737, rows));
}
BENCHMARK(BM_NearestCity)->Unit(benchmark::kMicrosecond);

void BM_PageFirstPaint(benchmark::State& state) {
  auto engine = engineWithForecast();
  for (auto _ : state) {
    WeatherAppWidget page(*engine);
    page.resize(1280, 800);
    QPixmap target(page.size());
    page.render(&target);
    benchmark::DoNotOptimize(target);
  }
}
BENCHMARK(BM_PageFirstPaint)->Unit(benchmark::kMillisecond);

void BM_PageRepaintWithCachedBlur(benchmark::State& state) {
  auto engine = engineWithForecast();
  WeatherAppWidget page(*engine);
  page.resize(1280, 800);
  QPixmap target(page.size());
  page.render(&target);
  for (auto _ : state) page.render(&target);
}
BENCHMARK(BM_PageRepaintWithCachedBlur)->Unit(benchmark::kMillisecond);

void BM_HourlyStripPaint(benchmark::State& state) {
  auto engine = engineWithForecast();
  WeatherAppWidget page(*engine);
  page.resize(1280, 800);
  page.show();
  QCoreApplication::processEvents();
  QWidget* strip = page.findChild<QWidget*>(QStringLiteral("weather_hour_strip"));
  if (!strip) {
    state.SkipWithError("no hourly strip");
    return;
  }
  QPixmap target(strip->size());
  for (auto _ : state) strip->render(&target);
}
BENCHMARK(BM_HourlyStripPaint)->Unit(benchmark::kMicrosecond);

}  // namespace
