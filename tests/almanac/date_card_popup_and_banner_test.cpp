// The date card popup with its life ring, and the promotion banner among the day cards.

#include "almanac/date_card_data.h"
#include "almanac/life_progress_store.h"
#include "almanac/ui/cards/almanac_banner_ad_card.h"
#include "almanac/ui/cards/almanac_card_container.h"
#include "almanac/ui/cards/date_detail_card.h"
#include "almanac/ui/cards/date_detail_card_popup.h"
#include "almanac/ui/cards/swipe_card_viewer.h"
#include "calendar/calendar_world.h"
#include "calendar/event/event_store_fakes.h"
#include "user/network_image_cache.h"
#include "common/ui/common_dialog.h"
#include "common/ui/ov_app_bar_action_button.h"
#include "common/ui/ov_scale_fade.h"
#include "picker/ui/desktop_date_picker_widget.h"
#include "app/theme/theme_provider.h"
#include "remote_config/remote_config_manager.h"
#include "support/maker_services/scripted_server.h"
#include "user/user_manager.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTest>

namespace {

using calendar_test::at;
using calendar_test::CalendarWorld;

void signInAs(Engine& engine, const QString& nickname) {
  auto& users = engine.get<UserManager>();
  users.currentUser = UserInfo{.id = 7, .nickName = nickname};
  users.token = QStringLiteral("token");
  users.notifyAuthStateChanged();
}

// The open dialog that holds a button of this name (top-level order is no stacking order).
OvModalDialog* dialogWith(const char* buttonName) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<OvModalDialog*>(w); d && d->isVisible() &&
                                                   d->findChild<QPushButton*>(QString::fromLatin1(buttonName)))
      return d;
  return nullptr;
}

// --- Rings and the card facts ----------------------------------------------

TEST(DateDetailCard, RingsOrderValuesAndPercent) {
  const DateTime now = at(2025, 3, 8, 12);
  auto keys = [](const QList<DateDetailCard::Ring>& rings) {
    QStringList out;
    for (const auto& r : rings) out << r.key;
    return out;
  };
  // Today: five rings, the priority first.
  auto rings = DateDetailCard::ringsFor({2025, 3, 8}, now, QStringLiteral("year"), {}, 79, 67, 365);
  EXPECT_EQ(keys(rings), (QStringList{"year", "day", "week", "month", "life"}));
  EXPECT_DOUBLE_EQ(rings[1].value, 0.5);
  EXPECT_TRUE(rings.last().unset);
  // Another day has no day ring: the priority "day" falls to the first one left.
  rings = DateDetailCard::ringsFor({2025, 3, 9}, now, QStringLiteral("day"), {}, 79, 68, 365);
  EXPECT_EQ(keys(rings), (QStringList{"week", "month", "year", "life"}));
  EXPECT_DOUBLE_EQ(rings[0].value, 6 / 7.0);  // a Sunday
  // The year ring: 1 January 0 %, 31 December of a common year 100 %.
  EXPECT_EQ(DateDetailCard::percentText(DateDetailCard::ringsFor({2025, 1, 1}, now, "year", {}, 79, 1, 365)[0].value),
            QStringLiteral("0%"));
  EXPECT_EQ(DateDetailCard::percentText(364.0 / 365), QStringLiteral("100%"));
  EXPECT_EQ(DateDetailCard::percentText(0.125), QStringLiteral("13%"));
  // The life ring at the shown day, by the target lifetime.
  rings = DateDetailCard::ringsFor({2025, 3, 9}, now, "life", DateTriple{1995, 3, 9}, 80, 68, 365);
  EXPECT_EQ(rings[0].key, QStringLiteral("life"));
  EXPECT_NEAR(rings[0].value,
              double(DateTime::daysFromCivil(2025, 3, 9) - DateTime::daysFromCivil(1995, 3, 9)) / (80 * 365), 1e-12);
}

// The popup stood there at once; its card now fades in while it grows from 97 %
// (220 ms, ease-out cubic), and comes at once with animations off.
TEST(DateDetailCardPopup, TheCardFadesInWhileItGrows) {
  CalendarWorld w(at(2025, 3, 8, 10));
  auto& themes = w.engine->get<ThemeProvider>();
  themes.setAnimationsEnabled(true);
  QWidget window;
  window.resize(900, 700);
  window.show();
  OvModalDialog* dialog = DateDetailCardPopup::show(*w.engine, &window, {2025, 3, 8}, w.events());
  ASSERT_NE(dialog, nullptr);
  auto* entrance = dynamic_cast<OvScaleFade*>(dialog->entrance());
  ASSERT_NE(entrance, nullptr);
  EXPECT_LT(entrance->opacity(), 1);
  EXPECT_LT(entrance->scale(), 1);
  EXPECT_GE(entrance->scale(), 0.97);
  EXPECT_EQ(entrance->geometry(), dialog->card()->geometry());
  ASSERT_TRUE(waitUntil([&] { return !dialog->entrance(); }));
  EXPECT_EQ(dialog->card()->graphicsEffect(), nullptr);  // the card itself shows again
  dialog->closeWith(std::nullopt);
  themes.setAnimationsEnabled(false);
  OvModalDialog* still = DateDetailCardPopup::show(*w.engine, &window, {2025, 3, 8}, w.events());
  EXPECT_EQ(still->entrance(), nullptr);
  still->closeWith(std::nullopt);
}

TEST(DateDetailCardPopup, ReadsAheadAndSwipesByDays) {
  CalendarWorld w(at(2025, 3, 8, 10));
  auto& cache = w.engine->get<DateCardDataCache>();
  const int before = cache.size();
  QWidget window;
  window.resize(900, 700);
  window.show();
  OvModalDialog* dialog = DateDetailCardPopup::show(*w.engine, &window, {2025, 3, 8}, w.events());
  ASSERT_NE(dialog, nullptr);
  auto* popup = qobject_cast<DateDetailCardPopup*>(dialog->card());
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(cache.size() - before, 5);
  SwipeCardViewer* viewer = popup->viewer();
  QTest::qWait(20);
  viewer->navigate(1);
  ASSERT_TRUE(waitUntil([&] { return viewer->index() == 1; }));
  EXPECT_EQ(popup->dateAt(viewer->index()), (DateTriple{2025, 3, 9}));
  EXPECT_EQ(cache.size() - before, 6);  // only the farthest day ahead was new
  // A short slow drag springs back; a long one moves on.
  viewer->dragBy(-50);
  viewer->endDrag(0);
  ASSERT_TRUE(waitUntil([&] { return !viewer->isAnimating(); }));
  EXPECT_EQ(viewer->index(), 1);
  viewer->dragBy(0.3 * viewer->cardWidth());
  viewer->endDrag(0);
  ASSERT_TRUE(waitUntil([&] { return viewer->index() == 0; }));
  // A quick fling of a few pixels is enough.
  viewer->dragBy(-20);
  viewer->endDrag(-800);
  ASSERT_TRUE(waitUntil([&] { return viewer->index() == 1; }));
  // Across a clock change day by day (calendar days).
  EXPECT_EQ(popup->dateAt(237), (DateTriple{2025, 10, 31}));
  dialog->closeWith(std::nullopt);
}

// A short quick push let go in mid-move flings to the next day; the same push
// held still before letting go springs back, however fast its last move was.
TEST(DateDetailCardPopup, OnlyAReleaseInMidMoveFlingsTheCard) {
  struct Case {
    const char* name;
    int restMs;
    int index;
  };
  for (const Case& c : {Case{"let go at once", 1, 1}, Case{"let go after 60 ms", 60, 1},
                        Case{"let go after a 300 ms rest", 300, 0}}) {
    SCOPED_TRACE(c.name);
    CalendarWorld w(at(2025, 3, 8, 10));
    QWidget window;
    window.resize(900, 700);
    window.show();
    OvModalDialog* dialog = DateDetailCardPopup::show(*w.engine, &window, {2025, 3, 8}, w.events());
    ASSERT_NE(dialog, nullptr);
    auto* popup = qobject_cast<DateDetailCardPopup*>(dialog->card());
    SwipeCardViewer* viewer = popup->viewer();
    QTest::qWait(20);
    QWidget* card = viewer->card(0);
    ASSERT_NE(card, nullptr);
    const QPoint from = card->rect().center();
    QTest::mousePress(card, Qt::LeftButton, {}, from);
    QTest::mouseMove(card, from - QPoint(20, 0), 5);
    QTest::mouseMove(card, from - QPoint(40, 0), 5);
    QTest::mouseRelease(card, Qt::LeftButton, {}, from - QPoint(40, 0), c.restMs);
    ASSERT_TRUE(waitUntil([&] { return !viewer->isAnimating(); }));
    QTest::qWait(20);
    EXPECT_EQ(viewer->index(), c.index);
    dialog->closeWith(std::nullopt);
  }
}

TEST(DateDetailCardPopup, LifeRingAsksSignedOutUsersToSignIn) {
  CalendarWorld w(at(2025, 3, 8, 10));
  int signIns = 0;
  QWidget window;
  window.resize(900, 700);
  window.show();
  OvModalDialog* dialog =
      DateDetailCardPopup::show(*w.engine, &window, {2025, 3, 8}, w.events(), true, {}, [&] { ++signIns; });
  auto* popup = qobject_cast<DateDetailCardPopup*>(dialog->card());
  popup->pickBirthday();
  OvModalDialog* prompt = dialogWith("choice_yes");
  ASSERT_NE(prompt, nullptr);
  prompt->findChild<QPushButton*>(QStringLiteral("choice_yes"))->click();
  EXPECT_TRUE(waitUntil([&] { return signIns == 1; }));
  dialog->closeWith(std::nullopt);
}

TEST(DateDetailCardPopup, SavesLifetimeAndBirthdayAndOffersTheEventOnce) {
  CalendarWorld w(at(2025, 3, 8, 10));
  signInAs(*w.engine, QString());
  QWidget window;
  window.resize(900, 700);
  window.show();
  OvModalDialog* dialog = DateDetailCardPopup::show(*w.engine, &window, {2025, 3, 8}, w.events());
  auto* popup = qobject_cast<DateDetailCardPopup*>(dialog->card());
  EXPECT_EQ(popup->lifeExpectancyYears(), 79);
  // A birthday after today is refused; today is accepted.
  EXPECT_FALSE(popup->takePickedBirthday(DateInfo{2025, 3, 9}));
  EXPECT_FALSE(popup->pendingBirthday());
  // A lunar birthday: 1990, 四月十四 (8 May 1990).
  ASSERT_TRUE(popup->takePickedBirthday(DateInfo{1990, 4, 14, true, false}));
  EXPECT_EQ(popup->birthday(), (DateTriple{1990, 5, 8}));
  popup->saveLifeSettings(85);
  ASSERT_TRUE(waitUntil([&] { return dialogWith("choice_yes") != nullptr; }));
  OvModalDialog* offer = dialogWith("choice_yes");
  EXPECT_EQ(w.engine->preferences().getInt(QString::fromLatin1(LifeProgressStore::kPreferenceKey)), 85);
  EXPECT_TRUE(w.engine->get<UserManager>().getBirthday().has_value());
  offer->findChild<QPushButton*>(QStringLiteral("choice_yes"))->click();
  std::shared_ptr<CalendarItem> added;
  ASSERT_TRUE(waitUntil([&] {
    for (const auto& item : w.events().getAllEvents())
      if (item->specialData && item->specialData->type == SpecialEventType::birthday) added = item;
    return added != nullptr;
  }));
  EXPECT_EQ(added->title, QStringLiteral("我的生日"));
  EXPECT_TRUE(added->specialData->isLunar);
  EXPECT_EQ(added->specialData->lunarMonth, 4);
  EXPECT_EQ(added->specialData->lunarDay, 14);
  EXPECT_EQ(added->specialData->originYear, 1990);
  EXPECT_EQ(added->categoryId, QStringLiteral("default_category_birthday"));
  // The same birthday saved again offers no second event.
  ASSERT_TRUE(popup->takePickedBirthday(DateInfo{1990, 4, 14, true, false}));
  EXPECT_EQ(popup->offerCreateBirthdayEvent(DateInfo{1990, 4, 14, true, false}, {1990, 5, 8}), nullptr);
  // "取消" drops a picked birthday and shows the one before.
  popup->cancelLifeSettings();
  EXPECT_FALSE(popup->pendingBirthday());
  dialog->closeWith(std::nullopt);
}

// The lifetime stepper is a minus and a plus button (they were two painted
// chevrons the keys could not reach), each stepping by one year between 50
// and 120 and greyed at its end; the birthday row is a button too, so Tab and
// Space reach the birthday picker.
TEST(DateDetailCardPopup, TheLifeSettingsAnswerTheKeys) {
  CalendarWorld w(at(2025, 3, 8, 10));
  signInAs(*w.engine, QString());
  QWidget window;
  window.resize(900, 700);
  window.show();
  OvModalDialog* dialog = DateDetailCardPopup::show(*w.engine, &window, {2025, 3, 8}, w.events());
  auto* popup = qobject_cast<DateDetailCardPopup*>(dialog->card());
  OvModalDialog* settings = popup->showLifeSettings();
  QTest::qWait(50);
  auto* minus = settings->findChild<OvAppBarActionButton*>(QStringLiteral("life_years_minus"));
  auto* plus = settings->findChild<OvAppBarActionButton*>(QStringLiteral("life_years_plus"));
  ASSERT_TRUE(minus && plus);
  EXPECT_EQ(minus->iconSource(), OvIconSource(QStringLiteral("remove_circle_outline")));
  EXPECT_EQ(plus->iconSource(), OvIconSource(QStringLiteral("add_circle_outline")));
  EXPECT_FALSE(minus->accessibleName().isEmpty());
  EXPECT_FALSE(plus->accessibleName().isEmpty());
  auto* save = settings->findChild<QPushButton*>(QStringLiteral("life_save"));
  auto press = [](QWidget* button) {
    button->setFocus(Qt::TabFocusReason);
    QTest::keyClick(button, Qt::Key_Space);
  };
  for (int i = 0; i < 45; ++i) press(plus);  // 79 → 120, then no further
  EXPECT_FALSE(plus->isInteractive());
  EXPECT_TRUE(minus->isInteractive());
  press(minus);
  save->click();
  ASSERT_TRUE(waitUntil([&] { return popup->lifeExpectancyYears() == 119; }));

  settings = popup->showLifeSettings();
  QTest::qWait(50);
  minus = settings->findChild<OvAppBarActionButton*>(QStringLiteral("life_years_minus"));
  for (int i = 0; i < 75; ++i) press(minus);  // 119 → 50, then no further
  EXPECT_FALSE(minus->isInteractive());
  settings->findChild<QPushButton*>(QStringLiteral("life_save"))->click();
  ASSERT_TRUE(waitUntil([&] { return popup->lifeExpectancyYears() == 50; }));

  // The birthday row by the keys: the settings close and the picker opens after 300 ms.
  settings = popup->showLifeSettings();
  QTest::qWait(50);
  auto* row = settings->findChild<QPushButton*>(QStringLiteral("life_birthday_row"));
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->accessibleName(), QStringLiteral("生日，未设置"));
  EXPECT_EQ(row->focusPolicy() & Qt::TabFocus, Qt::TabFocus);
  QPointer<OvModalDialog> closing(settings);
  press(row);
  EXPECT_TRUE(waitUntil([&] { return !closing || !closing->isVisible(); }));
  EXPECT_TRUE(waitUntil([&] {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<OvModalDialog*>(top); d && d != dialog && d->isVisible() && d->findChild<DesktopDatePickerWidget*>())
        return true;
    return false;
  }));
  for (QWidget* top : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<OvModalDialog*>(top); d && d != dialog && d->isVisible()) d->closeWith(std::nullopt);
  dialog->closeWith(std::nullopt);
}

TEST(LifeProgressStore, ThePopupsSaveIsStoredByTheMainWindow) {
  CalendarWorld w(at(2025, 3, 8, 10));
  // Out-of-range values read as the default; bad arguments are refused.
  w.engine->preferences().setInt(QString::fromLatin1(LifeProgressStore::kPreferenceKey), 130);
  EXPECT_EQ(w.engine->get<LifeProgressStore>().lifeExpectancyYears(), 79);
  EXPECT_FALSE(LifeProgressStore::applyArgs(*w.engine, Json{{"lifeExpectancyYears", 200}}, {}));
  EXPECT_FALSE(LifeProgressStore::applyArgs(*w.engine, Json{{"lifeExpectancyYears", "80"}}, {}));
  std::optional<bool> ok;
  EXPECT_TRUE(LifeProgressStore::applyArgs(*w.engine, LifeProgressStore::toArgs(90, DateInfo{1988, 2, 29}),
                                           [&](bool stored) { ok = stored; }));
  ASSERT_TRUE(waitUntil([&] { return ok.has_value(); }));
  EXPECT_TRUE(*ok);
  EXPECT_EQ(w.engine->get<LifeProgressStore>().lifeExpectancyYears(), 90);
  EXPECT_EQ(w.engine->get<UserManager>().getBirthday(), at(1988, 2, 29));
}

// The card's rounded panel casts a soft shadow around it (it had none), stronger
// in the dark theme.
TEST(DateDetailCardPopup, TheCardCastsASoftShadowStrongerInTheDark) {
  int below[2] = {0, 0};
  for (bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    CalendarWorld w(at(2025, 1, 29, 15), dark);
    QWidget window;
    window.resize(900, 760);
    window.show();
    OvModalDialog* dialog = DateDetailCardPopup::show(*w.engine, &window, {2025, 1, 29}, w.events());
    QTest::qWait(350);
    auto* shown = qobject_cast<DateDetailCardPopup*>(dialog->card());
    ASSERT_NE(shown, nullptr);
    SwipeCardViewer* viewer = shown->viewer();
    const QImage shot = viewer->grab().toImage();
    const double dpr = shot.devicePixelRatio();
    const QRect card = viewer->cardRect();
    const auto lightness = [&](double x, double y) { return shot.pixelColor(QPointF(x * dpr, y * dpr).toPoint()).lightness(); };
    const int ground = lightness(2, 2);
    EXPECT_LT(lightness(card.center().x(), card.bottom() + 4), ground) << "a shadow just below the card";
    EXPECT_LT(lightness(card.left() - 3, card.center().y()), ground) << "and beside it";
    ASSERT_TRUE(viewer->cardShadow);
    below[dark] = viewer->cardShadow->color.alpha();
    dialog->closeWith(std::nullopt);
    QTest::qWait(50);
  }
  EXPECT_GT(below[1], below[0]) << "stronger in the dark theme";
}

TEST(DateDetailCardPopup, Screenshots) {
  for (bool dark : {false, true}) {
    CalendarWorld w(at(2025, 1, 29, 15), dark);
    signInAs(*w.engine, QStringLiteral("小澜"));
    QWidget window;
    window.resize(900, 760);
    window.show();
    OvModalDialog* dialog = DateDetailCardPopup::show(*w.engine, &window, {2025, 1, 29}, w.events());
    QTest::qWait(100);
    auto* shown = qobject_cast<DateDetailCardPopup*>(dialog->card());
    ASSERT_NE(shown, nullptr);
    QWidget* front = shown->viewer()->card(0);
    ASSERT_NE(front, nullptr);
    EXPECT_TRUE(front->isVisible());
    EXPECT_GT(front->height(), 300);
    saveScreenshot(shown, QStringLiteral("almanac_date_card_popup") + (dark ? "_dark" : "_light"), QColor(60, 60, 60));
    auto* popup = qobject_cast<DateDetailCardPopup*>(dialog->card());
    OvModalDialog* settings = popup->showLifeSettings();
    QTest::qWait(100);
    saveScreenshot(settings, QStringLiteral("almanac_life_dialog") + (dark ? "_dark" : "_light"), QColor(0, 0, 0));
    settings->closeWith(std::nullopt);
    dialog->closeWith(std::nullopt);
  }
}

// --- The promotion banner ---------------------------------------------------

RemoteBannerAdConfig bannerAd(const QString& id, const QString& link, const QString& image = {}) {
  RemoteBannerAdConfig ad;
  ad.id = id;
  ad.enabled = true;
  ad.title = QStringLiteral("春季特惠");
  ad.text = QStringLiteral("会员限时八折，立即体验全部高级功能。");
  ad.badge = QStringLiteral("限时");
  ad.styleToken = QStringLiteral(" Ocean_Blue ");
  ad.jumpUrl = link;
  ad.imageUrl = image;
  return ad;
}

TEST(RemoteAd, StylesAndTapOutcomes) {
  EXPECT_EQ(resolveRemoteAdStyle(QStringLiteral(" Ocean_Blue ")).accentColor.rgba(), 0xFF2D7FF9u);
  EXPECT_EQ(resolveRemoteAdStyle(QStringLiteral("emerald_green")).accentColor.rgba(), 0xFF1F9D6Bu);
  EXPECT_EQ(resolveRemoteAdStyle(QStringLiteral("BERRY_RED")).accentColor.rgba(), 0xFFD5535Cu);
  EXPECT_EQ(resolveRemoteAdStyle(QStringLiteral("sunset")).accentColor.rgba(), 0xFFC88719u);
  using A = RemoteAdTapAction;
  EXPECT_EQ(resolveRemoteAdTapAction(QStringLiteral("tavuri://x"), true), A::handledInternally);
  EXPECT_EQ(resolveRemoteAdTapAction(QStringLiteral(" https://example.com/a "), false), A::openExternalBrowser);
  EXPECT_EQ(resolveRemoteAdTapAction(QStringLiteral("ftp://example.com"), false), A::unsupportedUrl);
  EXPECT_EQ(resolveRemoteAdTapAction(QString(), false), A::unsupportedUrl);
  EXPECT_EQ(resolveRemoteAdTapAction(QStringLiteral("http://exa mple.com/%zz"), false), A::invalidUrl);
}

TEST(AlmanacBannerAdCard, ImpressionOnceAtHalfAndTapOutcomes) {
  CalendarWorld w(at(2025, 3, 8, 10));
  QStringList links;
  AlmanacPageHost host;
  host.onOpenDeepLink = [&](const QString& link, std::function<void(bool)> handled) {
    links << link;
    handled(link.startsWith(QStringLiteral("tavuri:")));
  };
  RemoteBannerAdConfig ad = bannerAd(QString(), QStringLiteral("https://example.com/sale"));
  AlmanacBannerAdCard card(*w.engine, ad, host);
  QStringList opened;
  card.openExternal = [&](const QString& url) {
    opened << url;
    return true;
  };
  EXPECT_EQ(card.promotionKey(), QStringLiteral("almanac_banner"));
  EXPECT_EQ(card.visibilityKey(), QStringLiteral("almanac-banner-almanac_banner"));
  auto& events = w.fakes.usage->events;
  card.reportVisibleFraction(0.49);
  EXPECT_TRUE(events.isEmpty());
  card.reportVisibleFraction(0.5);
  card.reportVisibleFraction(0);
  card.reportVisibleFraction(1);
  EXPECT_EQ(events, QStringList{QStringLiteral("ad_impression")});
  // Another promotion is a new impression.
  card.setAd(bannerAd(QStringLiteral("spring"), QStringLiteral("https://example.com/sale")));
  card.reportVisibleFraction(0.8);
  EXPECT_EQ(events.count(QStringLiteral("ad_impression")), 2);
  // A web link opens in the browser; the app's own link is handled; others get a toast.
  card.activate();
  EXPECT_EQ(opened, QStringList{QStringLiteral("https://example.com/sale")});
  card.setAd(bannerAd(QStringLiteral("spring"), QStringLiteral("tavuri://open?page=vip")));
  card.activate();
  EXPECT_EQ(opened.size(), 1);
  card.setAd(bannerAd(QStringLiteral("spring"), QStringLiteral("ftp://example.com")));
  card.activate();
  EXPECT_EQ(events.count(QStringLiteral("ad_click")), 3);
  EXPECT_EQ(links.size(), 3);
  // A screen reader hears one button named by the title, or "活动推荐" without one;
  // Return presses it like a click.
  card.setAd(bannerAd(QStringLiteral("spring"), QStringLiteral("https://example.com/sale")));
  card.show();
  QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(&card);
  ASSERT_TRUE(spoken);
  EXPECT_EQ(spoken->role(), QAccessible::Button);
  EXPECT_EQ(spoken->text(QAccessible::Name), card.accessibleName());
  RemoteBannerAdConfig untitled = bannerAd(QStringLiteral("spring"), QStringLiteral("https://example.com/sale"));
  untitled.title.clear();
  card.setAd(untitled);
  EXPECT_EQ(spoken->text(QAccessible::Name), QStringLiteral("活动推荐"));
  card.setFocus();
  QTest::keyClick(&card, Qt::Key_Return);
  EXPECT_EQ(events.count(QStringLiteral("ad_click")), 4);
  EXPECT_EQ(opened.size(), 2);
}

TEST(AlmanacBannerAdCard, AnOversizedPictureFallsBackToThePlaceholder) {
  CalendarWorld w(at(2025, 3, 8, 10));
  const QByteArray huge(50 * 1024 * 1024, 'x');
  ScriptedServer server([&](const EmuRequest&) {
    return ScriptedServer::Response{200, huge, "image/png"};
  });
  AlmanacBannerAdCard card(*w.engine, bannerAd(QStringLiteral("big"), QStringLiteral("https://example.com"),
                                               server.baseUrl() + QStringLiteral("/big.png")), {});
  card.resize(400, card.heightForWidth(400));
  card.show();
  ASSERT_TRUE(waitUntil([&] { return card.imageFailed(); }, 20000));
  // Wide: the placeholder box stays; narrow: no picture view.
  EXPECT_FALSE(card.pictureRect().isNull());
  card.resize(300, card.heightForWidth(300));
  EXPECT_TRUE(card.pictureRect().isNull());
}

TEST(RemoteConfigManager, AlmanacBannerIsStablePerDayAmongSeveral) {
  CalendarWorld w(at(2025, 3, 8, 10));
  auto& config = w.engine->get<RemoteConfigManager>();
  w.engine->preferences().setBool(QStringLiteral("remote_ad_first_launch_completed_v1"), true);
  config.restoreFromCache();
  EXPECT_FALSE(config.resolveAlmanacBannerAd(std::nullopt).enabled);
  Json list = Json::array();
  for (const char* id : {"a", "b", "c"})
    list.push_back(Json{{"id", id}, {"slot_id", "almanac_banner"}, {"enabled", true}, {"title", "T"},
                        {"jump_url", "https://example.com"}, {"style_token", "berry_red"}, {"badge", "新"}});
  config.setConfig(Json{{"ad_list", list}});
  const RemoteBannerAdConfig first = config.resolveAlmanacBannerAd(std::nullopt);
  EXPECT_TRUE(first.enabled);
  EXPECT_EQ(first.styleToken, QStringLiteral("berry_red"));
  EXPECT_EQ(first.badge, QStringLiteral("新"));
  for (int i = 0; i < 5; ++i) EXPECT_EQ(config.resolveAlmanacBannerAd(std::nullopt).id, first.id);
}

// The wide banner measured its title at the narrow size (16) but drew it at 17, so the
// card was shorter than what it painted and its button sat closer to the bottom edge
// than the 20 of padding: the card is as tall as it draws, in both layouts.
TEST(AlmanacBannerAdCard, TheCardIsAsTallAsWhatItDraws) {
  CalendarWorld w(at(2025, 3, 8, 10));
  RemoteBannerAdConfig ad = bannerAd(QStringLiteral("tall"), QStringLiteral("https://example.com"));
  ad.text = QStringLiteral("会员限时八折，立即体验全部高级功能，还有更多惊喜等你发现，快来看看吧，机会难得不要错过。");
  for (int width : {420, 336}) {
    AlmanacBannerAdCard card(*w.engine, ad, {});
    card.resize(width, card.heightForWidth(width));
    card.show();
    QTest::qWait(20);
    // Drawn at twice the size, so that half pixels count.
    QImage image(card.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    card.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    const QColor accent = resolveRemoteAdStyle(ad.styleToken).accentColor;
    // A column of the button past its rounded corner: the lowest row of its fill.
    const int x = int((20 + 13) * 2);
    int lowest = -1;
    for (int y = 0; y < image.height(); ++y)
      if (image.pixelColor(x, y).rgb() == accent.rgb()) lowest = y;
    ASSERT_GE(lowest, 0) << width;
    const double buttonBottom = (lowest + 1) / 2.0;
    const double frameBottom = card.height() - AlmanacCardContainer::kShadowSpace;
    EXPECT_GE(frameBottom - buttonBottom, 20.0) << width << ": the button reaches into the bottom padding";
    EXPECT_LT(frameBottom - buttonBottom, 21.5) << width;
  }
}

TEST(AlmanacBannerAdCard, Screenshots) {
  for (bool dark : {false, true}) {
    CalendarWorld w(at(2025, 3, 8, 10), dark);
    AlmanacBannerAdCard wide(*w.engine, bannerAd(QStringLiteral("w"), QStringLiteral("https://example.com")), {});
    wide.resize(420, wide.heightForWidth(420));
    wide.show();
    AlmanacBannerAdCard narrow(*w.engine, bannerAd(QStringLiteral("n"), QStringLiteral("https://example.com")), {});
    narrow.resize(336, narrow.heightForWidth(336));
    narrow.show();
    QTest::qWait(30);
    saveScreenshot(&wide, QStringLiteral("almanac_banner_wide") + (dark ? "_dark" : "_light"), w.surface());
    saveScreenshot(&narrow, QStringLiteral("almanac_banner_narrow") + (dark ? "_dark" : "_light"), w.surface());
  }
}

}  // namespace
