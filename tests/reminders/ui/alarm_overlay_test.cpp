#include "common/ui/ui_test_support.h"
#include "engine/method_channel.h"
#include "reminders/continuous_reminder.h"
#include "reminders/ui/continuous_reminder_overlay.h"
#include "support/event_loop.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

QString payloadOf(const QString& eventId, const QString& title, const QString& body, int hour, int minute) {
  ContinuousReminder r{eventId, title, body, DateTime::local(2025, 3, 3, hour, minute)};
  return r.payload({});
}

// The host's side of the channel as the overlay uses it.
struct FakeAlarmHost {
  MethodChannel channel{QStringLiteral("tavuri/reminder")};
  QStringList ringing;
  QStringList calls;
  int answerAfterMs = 0;
  FakeAlarmHost(Engine& engine) {
    MethodChannel::link(engine.channel(QStringLiteral("tavuri/reminder")), channel);
    channel.setMethodCallHandler([this](const QString& method, const Json& args, Reply reply) {
      calls << method;
      if (method == QLatin1String("activeSessions")) return reply(CallResult::success(json::fromStringList(ringing)));
      auto answer = [this, method, args, reply] {
        if (method == QLatin1String("cancelOwners")) {
          const QString owner = args.at("owners").at(0).get<QString>();
          ringing.removeIf([&](const QString& p) { return ContinuousReminder::ownerPayload(p) == owner; });
        } else if (method == QLatin1String("snooze")) {
          const QString id = args.at("id").get<QString>();
          ringing.removeIf([&](const QString& p) { return ContinuousReminder::parse(p)->id() == id; });
        }
        reply(CallResult::success());
      };
      if (answerAfterMs > 0) QTimer::singleShot(answerAfterMs, &channel, answer);
      else answer();
    });
  }
};

struct OverlayFixture {
  explicit OverlayFixture(bool dark = false, QSize size = {1024, 768}) : engine(makeUiEngine(dark)), host(*engine) {
    window.resize(size);
    auto* layout = new QVBoxLayout(&window);
    auto* content = new QLabel(QStringLiteral("日历内容"));
    layout->addWidget(content);
    window.show();
  }
  ContinuousReminderOverlay& make() {
    overlay = new ContinuousReminderOverlay(*engine, &window);
    return *overlay;
  }
  std::unique_ptr<Engine> engine;
  FakeAlarmHost host;
  QWidget window;
  ContinuousReminderOverlay* overlay = nullptr;
};

TEST(AlarmOverlay, ShowsTheEarliestAndCountsTheOthers) {
  OverlayFixture f;
  f.host.ringing = {payloadOf("b", "复盘", "", 8, 5), payloadOf("a", "晨会", "3 楼会议室", 8, 0), QStringLiteral("ovrem:bad")};
  auto& overlay = f.make();
  ASSERT_TRUE(waitUntil([&] { return overlay.isVisible(); }));
  ASSERT_EQ(overlay.sessions().size(), 2);  // the bad payload is never shown
  EXPECT_EQ(overlay.sessions()[0].eventId, QStringLiteral("a"));
  EXPECT_EQ(overlay.surfaceRect().size(), QSize(480, 660));
  for (bool dark : {false, true}) {
    OverlayFixture g(dark);
    g.host.ringing = f.host.ringing;
    auto& o = g.make();
    ASSERT_TRUE(waitUntil([&] { return o.isVisible(); }));
    saveScreenshot(&g.window, dark ? QStringLiteral("alarm_overlay_dark") : QStringLiteral("alarm_overlay_light"),
                   Qt::white);
  }
}

TEST(AlarmOverlay, SnoozeMovesOnAtOnceAndStopEndsTheItem) {
  OverlayFixture f;
  f.host.ringing = {payloadOf("a", "晨会", "", 8, 0), payloadOf("a__2025-03-04", "晨会", "", 8, 1),
                    payloadOf("b", "复盘", "", 8, 5)};
  auto& overlay = f.make();
  ASSERT_TRUE(waitUntil([&] { return overlay.sessions().size() == 3; }));
  overlay.snoozeButton()->click();
  ASSERT_TRUE(waitUntil([&] { return !overlay.isBusy() && overlay.sessions().size() == 2; }));
  EXPECT_TRUE(f.host.calls.contains("snooze"));
  EXPECT_EQ(overlay.sessions()[0].eventId, QStringLiteral("a__2025-03-04"));
  // Stop sends the reminder's own item.
  overlay.stopButton()->click();
  ASSERT_TRUE(waitUntil([&] { return !overlay.isBusy() && overlay.sessions().size() == 1; }));
  EXPECT_EQ(overlay.sessions()[0].eventId, QStringLiteral("b"));
  overlay.stopButton()->click();
  ASSERT_TRUE(waitUntil([&] { return !overlay.isVisible(); }));
}

TEST(AlarmOverlay, ASlowHostShowsTheErrorAndTheButtonsComeBack) {
  OverlayFixture f;
  f.host.ringing = {payloadOf("a", "晨会", "", 8, 0)};
  auto& overlay = f.make();
  ASSERT_TRUE(waitUntil([&] { return overlay.isVisible(); }));
  f.host.answerAfterMs = 6000;
  overlay.snoozeButton()->click();
  EXPECT_FALSE(overlay.snoozeButton()->isEnabled());
  ASSERT_TRUE(waitUntil([&] { return !overlay.isBusy(); }, 8000));
  EXPECT_EQ(overlay.errorText(), QStringLiteral("延迟提醒未成功，请重试"));
  EXPECT_TRUE(overlay.snoozeButton()->isEnabled());
  saveScreenshot(&f.window, QStringLiteral("alarm_overlay_error"), Qt::white);
}

TEST(AlarmOverlay, NarrowWindowsGetTheWholeAreaAndTapsOutsideDoNothing) {
  OverlayFixture narrow(false, {599, 700});
  narrow.host.ringing = {payloadOf("a", "一个很长很长的标题，第一行；一个很长很长的标题，第二行；一个很长很长的标题，第三行；第四行；第五行", "", 8, 0)};
  auto& o = narrow.make();
  ASSERT_TRUE(waitUntil([&] { return o.isVisible(); }));
  EXPECT_EQ(o.surfaceRect(), o.rect());
  saveScreenshot(&narrow.window, QStringLiteral("alarm_overlay_narrow"), Qt::white);

  OverlayFixture wide(false, {600, 800});
  wide.host.ringing = narrow.host.ringing;
  auto& w = wide.make();
  ASSERT_TRUE(waitUntil([&] { return w.isVisible(); }));
  EXPECT_NE(w.surfaceRect(), w.rect());
  leftClick(&w, QPointF(5, 5));
  drainEvents(50);
  EXPECT_TRUE(w.isVisible());
  EXPECT_FALSE(wide.host.calls.contains("snooze"));
}

// A window too short for the card's column (900 × 620, three lines of title
// and of body): the column scrolls, and its buttons can be brought into view.
TEST(AlarmOverlay, AShortWindowScrollsTheColumnToItsButtons) {
  OverlayFixture f(false, {900, 620});
  const QString longText = QStringLiteral("一个很长很长的标题，第一行；一个很长很长的标题，第二行；一个很长很长的标题，第三行；第四行");
  f.host.ringing = {payloadOf("a", longText, longText, 8, 0), payloadOf("b", "复盘", "", 8, 5)};
  auto& overlay = f.make();
  ASSERT_TRUE(waitUntil([&] { return overlay.isVisible(); }));
  drainEvents(50);
  const QRect card = overlay.surfaceRect();
  EXPECT_EQ(card.height(), 620 - 64);
  QScrollBar* bar = overlay.surfaceScroll()->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0) << "the column does not scroll";
  bar->setValue(bar->maximum());
  drainEvents(50);
  for (QPushButton* b : {overlay.snoozeButton(), overlay.stopButton()}) {
    const QRect shown(b->mapTo(&overlay, QPoint(0, 0)), b->size());
    EXPECT_TRUE(card.contains(shown)) << b->text().toStdString();
  }
  saveScreenshot(&f.window, QStringLiteral("alarm_overlay_short_scrolled"), Qt::white);

  // A window tall enough shows all at once, nothing to scroll.
  OverlayFixture tall(false, {1024, 768});
  tall.host.ringing = {payloadOf("a", "晨会", "3 楼会议室", 8, 0)};
  auto& t = tall.make();
  ASSERT_TRUE(waitUntil([&] { return t.isVisible(); }));
  drainEvents(50);
  EXPECT_EQ(t.surfaceScroll()->verticalScrollBar()->maximum(), 0);
}

TEST(AlarmOverlay, NoHostNoOverlay) {
  auto engine = makeUiEngine();
  QWidget window;
  window.resize(800, 600);
  auto* overlay = new ContinuousReminderOverlay(*engine, &window);
  drainEvents(1200);
  EXPECT_FALSE(overlay->isVisible());
  EXPECT_TRUE(overlay->sessions().isEmpty());
}

}  // namespace
