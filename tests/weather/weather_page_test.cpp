#include "weather/ui/weather_app_widget.h"

#include "app/theme/theme_provider.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/material_icon.h"
#include "engine/engine.h"
#include "support/event_loop.h"
#include "support/screenshots.h"
#include "support/maker_services/weather.h"
#include "user/user_manager.h"
#include "weather/ui/city_manage_page.h"
#include "common/search/ui/search_highlighted_text.h"
#include "weather/ui/weather_scene.h"
#include "weather/weather_manager.h"

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// Drains for a moment, then runs what is still queued and lays `page` out now:
// on a loaded machine a timed drain can end between a queued rebuild and the
// layout it asked for, and a size read then would be a panel's made size.
void settleLayouts(QWidget* page) {
  drainEvents(50);
  // Twice: a queued rebuild posts the layout requests of the widgets it makes.
  for (int i = 0; i < 2; ++i) QCoreApplication::sendPostedEvents();
  if (page->layout()) page->layout()->activate();
}

using Fault = WeatherServiceEmulator::Fault;

struct WeatherPageWorld {
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  std::unique_ptr<Engine> engine;
  WeatherServiceEmulator service;

  explicit WeatherPageWorld(bool dark = false, bool signedIn = true) {
    clock->setMillis(DateTime::local(2025, 10, 15, 9, 30).millisecondsSinceEpoch());
    engine = std::make_unique<Engine>(Engine::Options{.clock = clock});
    auto& themes = engine->get<ThemeProvider>();
    themes.setAnimationsEnabled(false);
    themes.setChoice(dark ? 2 : 1, QStringLiteral("default"));
    auto config = weather().serviceClient().config();
    config.baseUrl = service.baseUrl();
    weather().serviceClient().setConfig(config);
    if (signedIn) {
      auto& user = engine->get<UserManager>();
      user.currentUser = UserInfo{.id = 1, .nickName = "u"};
      user.token = QStringLiteral("token-1");
    }
  }
  WeatherManager& weather() { return engine->get<WeatherManager>(); }
  CityItem city(const char* id) { return *service.cityById(QString::fromLatin1(id)); }
  void select(const char* id) {
    bool done = false;
    weather().selectCity(city(id), [&done] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
  }
  std::unique_ptr<WeatherAppWidget> open(QSize size = {1280, 800}) {
    auto page = std::make_unique<WeatherAppWidget>(*engine);
    page->resize(size);
    page->show();
    settleLayouts(page.get());
    return page;
  }
};

QString shot(QWidget* w, const QString& name) {
  return saveScreenshot(w->grab(), name);
}

template <class T = QAbstractButton>
T* child(QWidget* w, const QString& name) {
  return w->findChild<T*>(name);
}

}  // namespace

TEST(WeatherScene, TheFirstMatchingRuleDecides) {
  using D = WeatherScene::Decor;
  const struct {
    const char* text;
    D decor;
  } cases[] = {{" 晴 ", D::clear},      {"晴转多云", D::cloudy}, {"多云转晴", D::cloudy}, {"晴热", D::clear},
               {"炎热", D::hot},        {"阴", D::overcast},     {"雷阵雨", D::rain},     {"雨夹雪", D::rain},
               {"雷电", D::storm},      {"冰雹", D::hail},       {"雷阵雨伴有冰雹", D::rain}, {"小雪", D::snow},
               {"大雾", D::fog},        {"霾", D::defaultType},  {"沙尘暴", D::dusty},    {"", D::defaultType}};
  for (const auto& c : cases) EXPECT_EQ(WeatherScene::forText(c.text).decor, c.decor) << c.text;
  EXPECT_EQ(WeatherScene::forText("").shade, 0);
  // The same scene on the same area is the same picture.
  QImage a(300, 200, QImage::Format_ARGB32_Premultiplied), b = a;
  for (QImage* img : {&a, &b}) {
    QPainter p(img);
    WeatherScene::forText("小雨").paint(p, QRectF(0, 0, 300, 200));
  }
  EXPECT_EQ(a, b);
}

// The fog bands are softened by a Gaussian of sigma 12: across the first band
// (40 high, centred at a fifth of the height) the painted alpha follows a
// 40-pixel box blurred by that Gaussian, within a level or two.
TEST(WeatherScene, FogBandsAreSoftenedBySigmaTwelve) {
  const QSize size(400, 600);
  QImage fog(size, QImage::Format_ARGB32_Premultiplied);
  fog.fill(Qt::transparent);
  {
    QPainter p(&fog);
    WeatherScene::forText("大雾").paintDecoration(p, QRectF(QPointF(0, 0), QSizeF(size)));
  }
  const double sigma = 12, peak = 255 * 0.12;
  const auto phi = [](double x) { return 0.5 * std::erfc(-x / std::sqrt(2.0)); };
  // Five bands 40 high, centred at (0.2 + 0.12 i) of the height.
  const auto expected = [&](double y) {
    double sum = 0;
    for (int i = 0; i < 5; ++i) {
      const double c = (0.2 + 0.12 * i) * size.height();
      sum += phi((c + 20 - y) / sigma) - phi((c - 20 - y) / sigma);
    }
    return peak * sum;
  };
  for (int offset : {0, 10, 20, 25, 30, 35, 40}) {
    const double y = 0.2 * size.height() + offset;
    EXPECT_NEAR(qAlpha(fog.pixel(size.width() / 2, int(y))), expected(y + 0.5), 2.5) << "offset " << offset;
  }
  // Nothing is drawn beside the bands, beyond the blur's reach.
  EXPECT_EQ(qAlpha(fog.pixel(size.width() / 2, size.height() - 10)), 0);
}

TEST(WeatherPageText, RelativeDaysCountCalendarDates) {
  const DateTime now = DateTime::local(2025, 10, 15, 23, 50);
  EXPECT_EQ(WeatherAppWidget::relativeDayLabel(DateTime::local(2025, 10, 15), now), "今天");
  EXPECT_EQ(WeatherAppWidget::relativeDayLabel(DateTime::local(2025, 10, 16), now), "明天");
  EXPECT_EQ(WeatherAppWidget::relativeDayLabel(DateTime::local(2025, 10, 17), now), "后天");
  EXPECT_EQ(WeatherAppWidget::relativeDayLabel(DateTime::local(2025, 10, 18), now), "周六");
  EXPECT_EQ(WeatherAppWidget::relativeDayLabel(DateTime::local(2025, 10, 14), now), "周二");
  EXPECT_EQ(WeatherAppWidget::parseWeatherDate("2025-x-07", now), DateTime::local(2025, 1, 7));
  EXPECT_EQ(WeatherAppWidget::parseWeatherDate("20251007", now), now);
}

TEST(WeatherPage, ShowsTheSelectedCityAndFollowsTheRail) {
  for (bool dark : {false, true}) {
    WeatherPageWorld w(dark);
    w.select("101020100");
    w.select("101010100");
    auto page = w.open();
    ASSERT_EQ(page->sources().size(), 3);  // the current location, then the two cities
    EXPECT_EQ(page->selectedSourceKey(), "city:101010100");
    EXPECT_TRUE(page->stateTitle().isEmpty());
    ASSERT_TRUE(child<QWidget>(page.get(), "weather_trend"));
    const QString suffix = dark ? "dark" : "light";
    shot(page.get(), "weather_page_1280_" + suffix);
    page->resize(900, 800);
    drainEvents(50);
    shot(page.get(), "weather_page_900_" + suffix);
    // A tap on Shanghai's tile shows it and makes it the manager's choice, from the cache.
    const qsizetype requests = w.service.requests.size();
    auto* tile = child(page.get(), "weather_source_city:101020100");
    ASSERT_TRUE(tile);
    tile->click();
    ASSERT_TRUE(waitUntil([&] { return w.weather().selectedCity()->id == "101020100"; }));
    EXPECT_EQ(page->selectedSourceKey(), "city:101020100");
    // The forced refresh goes out on a later turn: wait for its answer to reach the
    // page, then for no second one.
    EXPECT_TRUE(waitUntil([&] {
      return w.service.requests.size() >= requests + 1 && !page->isLoading("city:101020100");
    }));
    drainEvents(100);
    EXPECT_EQ(w.service.requests.size(), requests + 1) << "the forced refresh of the new source";
    EXPECT_EQ(w.service.requests.last().query.value("cityid"), "101020100");
  }
}

// An index card shows its whole value: a long living-index description wraps
// onto as many lines as it needs, and the grid takes the height of its cards.
TEST(WeatherPage, IndexCardsWrapTheirWholeValue) {
  WeatherPageWorld w;
  w.service.indexDesc = QStringLiteral("天气较凉，建议着厚外套加毛衣等服装，年老体弱者宜着大衣、呢外套加羊毛衫，外出注意防风保暖。");
  w.select("101010100");
  auto page = w.open(QSize(900, 800));
  QWidget* life = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (life = child<QWidget>(page.get(), "weather_life_index")) != nullptr; }));
  settleLayouts(page.get());
  ASSERT_TRUE(life->hasHeightForWidth());
  EXPECT_EQ(life->height(), life->heightForWidth(life->width()));
  // Six indices in three rows; one line of value would make each card 44.5 high.
  EXPECT_GT(life->height(), 3 * 44.5 + 2 * 4 + 3 * 11 * 1.3);
  QWidget* pro = child<QWidget>(page.get(), "weather_pro_index");
  ASSERT_TRUE(pro);
  EXPECT_EQ(pro->height(), pro->heightForWidth(pro->width()));
  life->window()->resize(900, 2000);
  settleLayouts(page.get());
  shot(page.get(), "weather_page_index_wrapped_light");
}

TEST(WeatherPage, ATileEasesIntoSelectionAndNarrowPanelsFloat) {
  WeatherPageWorld w;
  w.select("101020100");
  w.select("101010100");
  w.engine->get<ThemeProvider>().setAnimationsEnabled(true);
  auto page = w.open();
  const auto selection = [&](const char* key) {
    auto* tile = child(page.get(), QStringLiteral("weather_source_") + key);
    return tile ? tile->property("selection").toDouble() : -1.0;
  };
  // The first rail shows the selection as it is.
  EXPECT_EQ(selection("city:101010100"), 1.0);
  EXPECT_EQ(selection("city:101020100"), 0.0);
  EXPECT_TRUE(child(page.get(), "weather_source_city:101010100")->graphicsEffect()) << "the selected tile's shadow";
  // A new choice starts from the old looks and eases over.
  // (Choosing rebuilds the list: the loop ends there.)
  for (const WeatherPageSource& source : page->sources())
    if (source.key() == "city:101020100") {
      page->chooseSource(source);
      break;
    }
  EXPECT_EQ(selection("city:101020100"), 0.0);
  EXPECT_EQ(selection("city:101010100"), 1.0);
  ASSERT_TRUE(waitUntil([&] { return selection("city:101020100") == 1.0 && selection("city:101010100") == 0.0; }));
  EXPECT_FALSE(child(page.get(), "weather_source_city:101010100")->graphicsEffect());
  // Panels lie flat in a wide window and float on a shadow in a narrow one.
  auto* rail = child<QWidget>(page.get(), "weather_rail");
  ASSERT_TRUE(rail);
  EXPECT_FALSE(rail->graphicsEffect());
  page->resize(600, 800);
  // The narrow layout follows the resize event a turn later; a loaded machine takes longer.
  EXPECT_TRUE(waitUntil([&] {
    rail = child<QWidget>(page.get(), "weather_rail");
    return rail && rail->graphicsEffect();
  }));
  shot(page.get(), "weather_page_600_narrow");
  page->resize(1280, 800);
  EXPECT_TRUE(waitUntil([&] {
    rail = child<QWidget>(page.get(), "weather_rail");
    return rail && !rail->graphicsEffect();
  }));
}

TEST(WeatherPage, EachSceneUnderThePage) {
  const char* texts[] = {"晴", "炎热", "多云", "阴", "小雨", "小雪", "冰雹", "雷电", "大雾", "沙尘暴", "霾"};
  WeatherPageWorld w;
  w.weather().gateStatus = WeatherGateStatus::bypassed;
  for (const char* text : texts) {
    WeatherDay today = testWeatherDay(DateTime::local(2025, 10, 15), text, "yin", 12, 21);
    today.airLevel = "良";
    today.air = "58";
    showTestForecast(*w.engine, {today, testWeatherDay(DateTime::local(2025, 10, 16), "多云", "yun", 10, 18)});
    auto page = w.open();
    EXPECT_TRUE(page->stateTitle().isEmpty()) << text;
    const auto decor = WeatherScene::forText(text).decor;
    shot(page.get(), QStringLiteral("weather_scene_%1").arg(int(decor)));
  }
}

// Without a weather service origin the page asked for a sign-in that could not
// bring weather: it says the service is not configured, signed in or not.
TEST(WeatherPage, WithoutAServiceItSaysItIsNotConfigured) {
  for (bool dark : {false, true})
    for (bool signedIn : {false, true}) {
      WeatherPageWorld w(dark, signedIn);
      w.weather().serviceClient().setConfig({});
      auto page = w.open();
      EXPECT_EQ(page->stateTitle(), "天气服务未配置") << signedIn;
      for (const char* button : {"weather_request_location", "weather_switch_city", "weather_reload", "weather_manage"})
        EXPECT_FALSE(child(page.get(), button)) << button;
      if (signedIn) shot(page.get(), dark ? "weather_panel_not_configured_dark" : "weather_panel_not_configured_light");
    }
}

TEST(WeatherPage, MessagePanelsForSourcesWithoutWeather) {
  {
    WeatherPageWorld w(false, /*signedIn=*/false);
    auto page = w.open();
    EXPECT_EQ(page->stateTitle(), "登录后可查看天气");
    EXPECT_FALSE(child(page.get(), "weather_request_location")) << "no sign-in button while sign-in is not offered";
    EXPECT_FALSE(child(page.get(), "weather_login"));
  }
  {
    // With sign-in offered, "登录账号" opens it and a sign-in fetches the weather.
    WeatherPageWorld w(false, /*signedIn=*/false);
    int opened = 0;
    w.engine->get<UserManager>().signInPanel = [&] {
      return UserManager::SignInPanel([&](QWidget*, std::function<void()> closed) {
        ++opened;
        auto& user = w.engine->get<UserManager>();
        user.currentUser = UserInfo{.id = 1, .nickName = "u"};
        user.token = QStringLiteral("token-1");
        closed();
      });
    };
    auto page = w.open();
    EXPECT_EQ(page->stateTitle(), "登录后可查看天气");
    auto* login = child(page.get(), "weather_login");
    ASSERT_TRUE(login);
    EXPECT_EQ(login->text(), "登录账号");
    shot(page.get(), "weather_panel_signed_out");
    login->click();
    EXPECT_EQ(opened, 1);
    // Signed in, the page asks again: here the next step is the location.
    EXPECT_TRUE(waitUntil([&] { return page->stateTitle() == "需要位置权限以显示当前城市天气"; }))
        << page->stateTitle().toStdString();
  }
  WeatherPageWorld w;
  auto page = w.open();
  EXPECT_EQ(page->stateTitle(), "需要位置权限以显示当前城市天气");
  ASSERT_TRUE(child(page.get(), "weather_request_location"));
  shot(page.get(), "weather_panel_pending");
  // No location service here: the address forecast stands in.
  child(page.get(), "weather_request_location")->click();
  ASSERT_TRUE(waitUntil([&] { return page->stateTitle().isEmpty(); }));
  EXPECT_EQ(w.engine->get<AdaptiveOperationFeedback>().currentMessage(), "定位服务未开启，已改用 IP 天气显示");
  // A saved city whose fetch fails, then "重新加载" asks past the cache.
  w.service.fault = Fault::status500;
  w.select("101280101");
  EXPECT_TRUE(waitUntil([&] { return page->stateTitle() == "暂无天气数据"; }, 10000)) << page->stateTitle().toStdString();
  shot(page.get(), "weather_panel_no_data");
  w.service.fault = Fault::none;
  const qsizetype before = w.service.requests.size();
  auto* reload = child(page.get(), "weather_reload");
  ASSERT_TRUE(reload);
  reload->click();
  ASSERT_TRUE(waitUntil([&] { return page->stateTitle().isEmpty(); }));
  EXPECT_EQ(w.service.requests.size(), before + 1);
  EXPECT_EQ(w.service.requests.last().query.value("cityid"), "101280101");
}

// While the shown city's own load runs, its panel says so: left at "暂无天气数据"
// with a reload button, a reload pressed then was dropped as a repeat of that load.
TEST(WeatherPage, TheShownCitysLoadInFlightShowsAsLoading) {
  WeatherPageWorld w;
  auto page = w.open();
  w.service.fault = Fault::status500;
  w.service.delayMs = 400;
  bool selected = false;
  w.weather().selectCity(w.city("101280101"), [&selected] { selected = true; });
  ASSERT_TRUE(waitUntil([&] { return page->isLoading("city:101280101"); }));
  EXPECT_EQ(page->stateTitle(), "正在刷新天气");
  ASSERT_TRUE(waitUntil([&] { return selected && !page->isLoading("city:101280101"); }));
  EXPECT_EQ(page->stateTitle(), "暂无天气数据");
}

TEST(WeatherPage, RevisionChangesWhileLoadingAskOnce) {
  WeatherPageWorld w;
  w.select("101020100");
  w.weather().setCurrentLocationSourceVisible(false);
  w.service.delayMs = 300;
  w.select("101010100");
  w.service.requests.clear();
  auto page = w.open();
  // Beijing is being refreshed by the manager; the page asks for Shanghai (cached) only.
  for (int i = 0; i < 3; ++i) w.weather().bumpWeatherRevision();
  ASSERT_TRUE(waitUntil([&] { return !page->isLoading("city:101010100"); }));
  drainEvents(400);
  EXPECT_LE(w.service.requests.size(), 1);
}

TEST(CityPicker, SearchChipsAndTheKnownLocation) {
  WeatherPageWorld w;
  CityPickerPage picker(*w.engine, std::nullopt);
  picker.resize(560, 640);
  picker.show();
  ASSERT_TRUE(waitUntil([&] { return !picker.hotCities().isEmpty(); }));
  EXPECT_EQ(picker.hotCities().size(), 43);
  auto* clear = picker.searchField()->findChild<QAction*>("city_search_clear");
  ASSERT_TRUE(clear);
  EXPECT_FALSE(clear->isVisible()) << "no clear button without a query";
  picker.searchField()->setText("bei");
  ASSERT_FALSE(picker.results().isEmpty());
  EXPECT_LE(picker.results().size(), 200);
  EXPECT_EQ(picker.results().first().cityZh, "北京");
  EXPECT_TRUE(clear->isVisible());
  drainEvents();
  shot(&picker, "city_picker_search_light");
  // The found part of the query stands out in the result's name.
  picker.searchField()->setText("北");
  auto* name = child<SearchHighlightedText>(&picker, "city_result_name");
  ASSERT_TRUE(name);
  EXPECT_FALSE(name->highlightedRanges().isEmpty()) << name->fields().text.toStdString();
  picker.searchField()->setText("   ");
  EXPECT_TRUE(picker.results().isEmpty());
  EXPECT_FALSE(clear->isVisible()) << "blanks are no query";
  picker.searchField()->setText("zzzz");
  EXPECT_TRUE(child<QWidget>(&picker, "city_no_results"));
  EXPECT_TRUE(child<QWidget>(&picker, "city_no_results_icon"));
  drainEvents();
  shot(&picker, "city_picker_no_results_light");
  // The clear button empties the field and gives the keyboard back to it.
  picker.setFocus();
  ASSERT_NE(picker.focusWidget(), picker.searchField());
  clear->trigger();
  EXPECT_TRUE(picker.searchField()->text().isEmpty());
  EXPECT_EQ(picker.focusWidget(), picker.searchField());
  drainEvents();
  shot(&picker, "city_picker_light");
  // With coordinates known the location row answers at once, without a location request.
  w.weather().deviceLat = 39.91;
  w.weather().deviceLng = 116.40;
  QSignalSpy picked(&picker, &CityPickerPage::picked);
  picker.pickCurrentLocation();
  ASSERT_EQ(picked.size(), 1);
  const auto result = picked[0][0].value<CityPickerResult>();
  EXPECT_EQ(result.type, CityPickerResult::Type::location);
  EXPECT_EQ(result.city.cityZh, "北京");
  // The same search in the dark look.
  WeatherPageWorld dark(true);
  CityPickerPage darkPicker(*dark.engine, std::nullopt);
  darkPicker.resize(560, 640);
  darkPicker.show();
  ASSERT_TRUE(waitUntil([&] { return !darkPicker.hotCities().isEmpty(); }));
  darkPicker.searchField()->setText("bei");
  EXPECT_EQ(darkPicker.results().size(), 200) << "more rows match: the first 200 show";
  EXPECT_EQ(darkPicker.results().first().cityZh, "北京");
  drainEvents();
  shot(&darkPicker, "city_picker_search_dark");
}

TEST(CityPicker, ATypedQueryIsMatchedOnceTheCatalogueLoads) {
  WeatherPageWorld w;
  CityPickerPage picker(*w.engine, std::nullopt);
  EXPECT_TRUE(child<QWidget>(&picker, "city_loading")) << "a spinner while the catalogue loads";
  picker.searchField()->setText("shang");
  EXPECT_TRUE(picker.results().isEmpty());
  ASSERT_TRUE(waitUntil([&] { return !picker.results().isEmpty(); }));
  EXPECT_EQ(picker.results().first().cityZh, "上海");
}

TEST(CityManager, LimitsRemovalAndOrder) {
  for (bool dark : {false, true}) {
    WeatherPageWorld w(dark);
    for (const char* id : {"101010100", "101020100", "101280101", "101280601", "101040100"}) w.select(id);
    CityManagePage manager(*w.engine, false);
    manager.resize(520, 620);
    manager.show();
    drainEvents(200);
    shot(&manager, dark ? "city_manager_dark" : "city_manager_light");
    auto& feedback = w.engine->get<AdaptiveOperationFeedback>();
    manager.openPicker();
    EXPECT_EQ(feedback.currentMessage(), "最多添加 5 个天气城市");
    manager.setEditing(true);
    drainEvents();
    shot(&manager, dark ? "city_manager_edit_dark" : "city_manager_edit_light");
    EXPECT_EQ(manager.rowKeys().first(), "current");
    // The remove buttons are drawn in the error colour.
    auto* remove = child<QWidget>(&manager, "city_remove_city:101020100");
    ASSERT_TRUE(remove);
    const QColor error = w.engine->get<ThemeProvider>().scheme().error;
    const QImage removeImage = remove->grab().toImage();
    int reddish = 0;
    for (int y = 0; y < removeImage.height(); ++y)
      for (int x = 0; x < removeImage.width(); ++x) {
        const QColor c = removeImage.pixelColor(x, y);
        if (std::abs(c.red() - error.red()) + std::abs(c.green() - error.green()) + std::abs(c.blue() - error.blue()) < 60)
          ++reddish;
      }
    EXPECT_GT(reddish, 10) << "the remove icon takes the error colour";
    // The location row dragged by its handle below the third row: it takes position 2.
    auto* handle = child<QWidget>(&manager, "city_drag_current");
    auto* third = child<QWidget>(&manager, "city_row_city:101020100");
    ASSERT_TRUE(handle && third);
    QTest::mousePress(handle, Qt::LeftButton, {}, handle->rect().center());
    const QPoint below = handle->mapFromGlobal(third->mapToGlobal(QPoint(10, third->height() - 4)));
    QTest::mouseMove(handle, below);
    ASSERT_TRUE(child<QWidget>(&manager, "subtask_drop_line"));
    if (!dark) shot(&manager, "city_manager_dragging");
    QTest::mouseRelease(handle, Qt::LeftButton, {}, below);
    ASSERT_TRUE(waitUntil([&] { return manager.rowKeys().value(2) == "current"; }));
    EXPECT_EQ(manager.rowKeys().mid(0, 3), (QStringList{"city:101010100", "city:101020100", "current"}));
    // As reorderable lists count: the first of the rows dropped after the last moves to the end.
    const QStringList before = manager.rowKeys();
    manager.onReorder(0, int(before.size()));
    const QStringList moved = before.mid(1) << before.first();
    EXPECT_EQ(manager.rowKeys(), moved);
    manager.onReorder(1, 2);  // its own place: nothing moves
    EXPECT_EQ(manager.rowKeys(), moved);
    w.weather().setCurrentLocationSourceVisible(false);
    for (const char* id : {"101010100", "101020100", "101280101", "101280601"}) manager.removeRow(QStringLiteral("city:") + id);
    ASSERT_TRUE(waitUntil([&] { return w.weather().savedCities().size() == 1; }));
    manager.removeRow("city:101040100");
    EXPECT_EQ(feedback.currentMessage(), "请至少保留一个天气来源");
    EXPECT_EQ(w.weather().savedCities().size(), 1);
  }
}

// The active row's tint moves to the row made active over 200 ms, the old
// row's fading as the new one's grows; the list as first opened shows it at once.
TEST(CityManager, TheActiveTintMovesToTheChosenRowOverTwoHundredMilliseconds) {
  WeatherPageWorld w;
  w.select("101010100");
  w.select("101020100");
  w.engine->get<ThemeProvider>().setAnimationsEnabled(true);
  CityManagePage manager(*w.engine, false);
  manager.resize(520, 620);
  manager.show();
  drainEvents(100);
  const QString beijing = QStringLiteral("city:101010100"), shanghai = QStringLiteral("city:101020100");
  auto* change = manager.findChild<QVariantAnimation*>(QStringLiteral("city_row_tint"));
  ASSERT_TRUE(change);
  EXPECT_EQ(change->duration(), 200);
  EXPECT_EQ(change->state(), QAbstractAnimation::Stopped);
  EXPECT_EQ(manager.rowTint(shanghai), 1.0);
  EXPECT_EQ(manager.rowTint(beijing), 0.0);
  EXPECT_EQ(manager.rowTint(QStringLiteral("current")), 0.0);

  QList<std::pair<double, double>> seen;  // (Beijing, Shanghai) at each step
  QObject::connect(change, &QVariantAnimation::valueChanged, &manager,
          [&] { seen.append({manager.rowTint(beijing), manager.rowTint(shanghai)}); });
  manager.tapRow(beijing);
  ASSERT_TRUE(waitUntil([&] { return w.weather().selectedCity()->id == "101010100" && manager.rowTint(beijing) == 1.0; }));
  EXPECT_EQ(manager.rowTint(shanghai), 0.0);
  const bool between = std::any_of(seen.begin(), seen.end(), [](auto s) { return s.first > 0 && s.first < 1; });
  EXPECT_TRUE(between) << "the tint changes in steps, not at once";
  for (const auto& [b, sh] : seen) EXPECT_DOUBLE_EQ(b + sh, 1.0);
}

// A row whose day has no weather icon shows a cloud outline in the icon's 32 × 32 box.
TEST(CityManager, ARowWithoutWeatherShowsACloudOutline) {
  WeatherPageWorld w;
  CityManagePage manager(*w.engine, false);
  manager.resize(520, 620);
  manager.show();
  drainEvents(100);
  ASSERT_EQ(manager.rowKeys(), QStringList{"current"});
  auto* row = child<QWidget>(&manager, "city_row_current");
  ASSERT_TRUE(row);
  QImage painted = row->grab().toImage();
  const double dpr = painted.devicePixelRatio();
  const QRectF box(row->width() - 12 - 32, row->height() / 2.0 - 16, 32, 32);
  // The same row with a cloud outline drawn afresh over the row's ground.
  QImage expected = painted;
  {
    QPainter p(&expected);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ground = painted.pixelColor(QPointF((box.left() - 4) * dpr, box.center().y() * dpr).toPoint());
    p.fillRect(box, ground);
    paintMaterialIcon(p, QStringLiteral("cloud_outlined"), box, 24, w.engine->get<ThemeProvider>().scheme().onSurfaceVariant);
  }
  int differing = 0, inked = 0;
  const QRect px = QRectF(box.topLeft() * dpr, box.size() * dpr).toRect();
  const QColor ground = expected.pixelColor(px.topLeft());
  for (int y = px.top(); y <= px.bottom(); ++y)
    for (int x = px.left(); x <= px.right(); ++x) {
      const QColor a = painted.pixelColor(x, y), b = expected.pixelColor(x, y);
      if (std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) > 40) ++differing;
      if (b != ground) ++inked;
    }
  EXPECT_GT(inked, 20) << "the reference cloud is drawn";
  EXPECT_LT(differing, 10) << "the row shows a cloud outline where its day has no icon";
}

// The page keeps still pictures of its panels (the blurred scene behind the glass
// panels, each panel's drawing). After a resize and after a change of look, the
// same page must show exactly what a page opened fresh in that state shows: a
// picture kept from before would show the blur of the old size.
TEST(WeatherPage, CachedPanelsRedrawAfterAResizeAndALookChange) {
  WeatherPageWorld w;
  w.weather().gateStatus = WeatherGateStatus::bypassed;
  showTestForecast(*w.engine, {testWeatherDay(DateTime::local(2025, 10, 15), "小雨", "yu", 12, 21),
                               testWeatherDay(DateTime::local(2025, 10, 16), "多云", "yun", 10, 18)});
  const auto picture = [](QWidget* page) { return page->grab().toImage(); };
  auto page = w.open({1280, 800});
  auto* rail = child<QWidget>(page.get(), "weather_rail");
  ASSERT_TRUE(rail);
  const QSize railSize = rail->size();
  const QImage railBefore = rail->grab().toImage();

  // Narrower, still wide enough to keep the arrangement: the same panels stay, at
  // their sizes, over a scene and a blur of the new size.
  page->resize(1000, 800);
  settleLayouts(page.get());
  ASSERT_EQ(child<QWidget>(page.get(), "weather_rail"), rail) << "the same panel, not a rebuilt one";
  ASSERT_EQ(rail->size(), railSize);
  EXPECT_TRUE(rail->grab().toImage() != railBefore) << "the rail shows the blur of the new size";
  {
    auto fresh = w.open({1000, 800});
    EXPECT_TRUE(picture(page.get()) == picture(fresh.get())) << "as a page opened at the new size";
  }

  // Dark look: the page paints white over the weather's own scene in either look,
  // so it must match a page opened in the dark look, with no picture of the light one.
  w.engine->get<ThemeProvider>().setChoice(2, QStringLiteral("default"));
  settleLayouts(page.get());
  ASSERT_TRUE(w.engine->get<ThemeProvider>().isDark());
  auto fresh = w.open({1000, 800});
  EXPECT_TRUE(picture(page.get()) == picture(fresh.get())) << "as a page opened in the dark look";
  shot(page.get(), "weather_page_1000_after_resize_and_dark");
}
