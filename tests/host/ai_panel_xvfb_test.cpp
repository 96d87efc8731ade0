// The assistant panel in the real program on a private X display, signed in as
// the emulator's user 7, its AI service answering by script: the panel opened
// from the rail's entry by the pointer, then typed requests give an import
// card (confirmed into the real event store), an answer with a chart, one
// with a suggestion button about the events just imported, the leave plan
// card, and the voice dialog; the chat cleared from the header. Once light,
// once dark. Each step waits for the program or the service to have done its
// part, then for the screen to hold still.

#include "host_process_helpers.h"
#include "host_screen.h"
#include "standalone_emulator.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QPainter>
#include <QDate>
#include <QStandardPaths>


namespace ai_panel_xvfb {

QString text(const char* s) { return QString::fromUtf8(s); }

// A model's streamed answer of `answer`, in pieces of 40 characters.
Json streamed(const QString& answer) {
  Json events = Json::array();
  for (qsizetype i = 0; i < answer.size(); i += 40)
    events.push_back(Json{{"choices", Json::array({Json{{"delta", Json{{"content", answer.mid(i, 40)}}}}})}});
  events.push_back("[DONE]");
  return events;
}

// The 1024 × 768 window stands in the middle of the 1280 × 800 screen; the
// panel opens beside the rail's assistant entry, 480 wide, its input bar at
// the foot.
const QPoint kEntry(159, 603);
const QPoint kInput(420, 730);
const QPoint kVoice(223, 736);
const QPoint kClearChat(645, 214);
const QRect kPanel(188, 192, 478, 580);
const QRect kMessages(188, 250, 450, 450);
const QRect kInputBar(200, 710, 455, 52);
const QRect kWelcomeLogo(200, 204, 48, 40);

// The colour most of a picture's opaque pixels have (in steps of 8 per channel).
QColor mostCommonOpaqueColour(const QImage& picture) {
  QHash<QRgb, int> counts;
  const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c.alpha() < 250 || (c.red() > 230 && c.green() > 230 && c.blue() > 230)) continue;  // not the white marks
      ++counts[qRgb(c.red() / 8 * 8 + 4, c.green() / 8 * 8 + 4, c.blue() / 8 * 8 + 4)];
    }
  QRgb best = 0;
  int most = -1;
  for (auto it = counts.cbegin(); it != counts.cend(); ++it)
    if (it.value() > most) most = it.value(), best = it.key();
  return QColor(best);
}

struct Run {
  HostScreen& screen;
  HostProcess& host;
  StandaloneEmulator& emulator;
  QString theme;
  QColor primary;  // the default colour preset's in this theme

  // The AI actions the service was asked so far.
  QStringList actions() const {
    QStringList names;
    for (const Json& line : emulator.requests())
      if (json::getString(line, "path").startsWith(QStringLiteral("/1.0/tavuri/ai/")))
        names << json::getString(line, "action");
    return names;
  }
  // The body of the last request of `action` ("" when none came).
  QString lastBody(const QString& action) const {
    QString body;
    for (const Json& line : emulator.requests())
      if (json::getString(line, "action") == action) body = json::getString(line, "body");
    return body;
  }
  // Queues the routing of the next request and the replies of its actions.
  bool script(const Json& intents, const QList<std::pair<const char*, Json>>& replies) {
    if (!intents.is_null() &&
        !emulator.control(QStringLiteral("/_emu/ai/script"), Json{{"action", "intention"}, {"body", json::dump(intents)}}))
      return false;
    for (const auto& [action, reply] : replies) {
      Json body = reply;
      body["action"] = action;
      if (!emulator.control(QStringLiteral("/_emu/ai/script"), body)) return false;
    }
    return true;
  }
  // Types a request into the panel's input and sends it with Enter (in ASCII:
  // xdotool's borrowed keys for other characters can race the program's keymap); whether the
  // service was then asked `action` (once more than before) and the screen settled.
  bool ask(const QString& request, const QString& action) {
    const qsizetype before = actions().count(action);
    // The input may hold the focus already: the click alone need not change the screen.
    if (!clickX11Screen(screen.x.display, kInput) || !screen.type(request, 30) || !screen.xdotool({"key", "Return"}))
      return false;
    if (!waitUntil([&] { return actions().count(action) > before; }, 30000)) return false;
    // A loaded machine can pause while the answer is still coming: the request ends
    // when the bar's stop control goes. (A chat cleared before that gets the answer.)
    do {
      if (!screen.settle(30000)) return false;
    } while (sending());
    return true;
  }
  // Whether the input bar shows its stop control, a round button in the primary colour.
  bool sending() const { return screen.pixelsNear(kInputBar, primary) > 400; }
  // The program's last lines, for a failure's message.
  std::string tail() {
    QStringList submitted;
    for (const QString& line : host.readOutput().split(u'\n'))
      if (line.startsWith(QStringLiteral("submit text"))) submitted << line;
    return QString(submitted.join(u"\n") + u"\n" + lastBody(QStringLiteral("intention")).right(300) + u"\n" +
                   host.readOutput().right(2000))
        .toStdString();
  }
  void shoot(const QString& face) { screen.shoot(QStringLiteral("ai_") + face + u'_' + theme); }
  // Pixels of the message list in the theme's primary colour (bars, buttons, marks).
  int primaryPixels() const { return screen.pixelsNear(kMessages, primary); }
};

// The panel's faces in one launch of the program, in `theme` ("light" or "dark").
void runPanel(const Xvfb& x, StandaloneEmulator& emulator, const QString& theme) {
  HostProcess host;
  host.environmentOverrides = {{"QT_QPA_PLATFORM", "xcb"},
                               {"DISPLAY", x.display},
                               {"ORUVELIA_ACCOUNT_API_BASE_URL", emulator.origin},
                               {"ORUVELIA_AI_API_BASE_URL", emulator.origin},
                               {"ORUVELIA_EXTRA_CA_FILE", QStringLiteral(TEST_DATA_DIR "/tls/ca.pem")},
                               // No Secret Service: the session's token goes to the file of the data folder.
                               {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + host.home.path() + "/runtime/no-bus"}};
  // Signed in as the emulator's user 7, as the account tests leave the session.
  const QString config = host.home.path() + "/config/cn.morvane.tavurion";
  QDir().mkpath(config);
  QFile prefs(config + "/preferences.json");
  ASSERT_TRUE(prefs.open(QIODevice::WriteOnly));
  prefs.write(json::dumpBytes(Json{{"policiesAccepted", true},
                                   {"macMenuBarTipShown", true},
                                   {"macIcsDefaultAppPromptDisabled", true},
                                   {"enableCloudSync", false},
                                   {"lastDesktopTabId", "calendar"},
                                   {"themeMode", theme == u"dark" ? 2 : 1},
                                   {"auth_token", "tk-valid"},
                                   {"auth_user_info", R"({"id":7,"login_count":3,"nick_name":"小林","phone":"13800138000"})"}}));
  prefs.close();
  host.start();
  ASSERT_TRUE(host.waitForOutput("HomePage initState", 60000)) << host.readOutput().toStdString();
  ASSERT_TRUE(host.waitForOutput("View width:", 30000)) << host.readOutput().toStdString();
  HostScreen screen{x, {}, host.process.processId()};
  ASSERT_TRUE(screen.settle(30000));
  Run run{screen, host, emulator, theme, theme == u"dark" ? QColor(0x63, 0x66, 0xF1) : QColor(0x3B, 0x82, 0xF6)};

  // The welcome face, opened from the rail by the pointer.
  // A click the window takes while its start-up still keeps it busy can be lost
  // on a loaded machine: the entry is clicked again until the panel opens.
  bool opened = false;
  for (int attempt = 0; attempt < 3 && !opened; ++attempt) {
    screen.click(kEntry);  // settles, or gives up when the screen did not change
    opened = host.waitForOutput("AIPlannerPopover initState called", 10000);
  }
  ASSERT_TRUE(opened) << host.readOutput().toStdString();
  // The click's settle can end on the entry's pressed look before the panel's first
  // frame: the welcome face is the screen once its greeting's logo, the app's own, is there.
  const QColor logo =
      mostCommonOpaqueColour(QImage(QStringLiteral(TEST_DATA_DIR "/../../src/app/assets/images/logo_transparent.png")));
  ASSERT_TRUE(logo.isValid());
  const auto panelShown = [&] { return screen.pixelsNear(kWelcomeLogo, logo) > 150; };
  while (!panelShown() && screen.settle(30000)) {
  }
  ASSERT_TRUE(panelShown())
      << saveScreenshot(screen.last, QStringLiteral("host/oruvelia_xvfb_ai_not_opened_") + theme, ScreenshotFile::always)
             .toStdString();
  const QImage welcome = screen.last;
  run.shoot(QStringLiteral("welcome"));

  // An import card of two overlapping meetings of tomorrow, confirmed: both go
  // into the real event store.
  const QString day = QDate::currentDate().addDays(1).toString(Qt::ISODate);
  const Json extracted{{"events", Json::array({Json{{"title", "方案评审"},
                                                    {"start", json::toStd(day + "T09:30:00")},
                                                    {"end", json::toStd(day + "T11:00:00")},
                                                    {"description", "带上打印稿"}},
                                               Json{{"title", "候选人面试"},
                                                    {"start", json::toStd(day + "T10:30:00")},
                                                    {"end", json::toStd(day + "T11:30:00")}}})},
                       {"todos", Json::array()}};
  ASSERT_TRUE(run.script(Json::array({Json{{"action", "create"}, {"need_data", false}, {"origin_text", "x"}}}),
                         {{"extract-schedule", Json{{"events", streamed(json::dump(extracted))}}}}));
  ASSERT_TRUE(run.ask(QStringLiteral("review at 9:30 tomorrow, interview at 10:30"), QStringLiteral("extract-schedule")))
      << run.tail();
  ASSERT_TRUE(host.waitForOutput(text("初始化 EventListImportWidget，事件数: 2"))) << host.readOutput().toStdString();
  run.shoot(QStringLiteral("import_card"));
  const QString eventsFile = host.home.path() + "/data/cn.morvane.tavurion/events.db";
  EXPECT_TRUE(storedEventTitles(eventsFile).isEmpty()) << "the card writes only when confirmed";
  ASSERT_TRUE(screen.click({594, 671}));  // "确认"
  ASSERT_TRUE(waitUntil([&] { return storedEventTitles(eventsFile).size() == 2; }, 20000)) << host.readOutput().toStdString();
  EXPECT_EQ(storedEventTitles(eventsFile), (QStringList{text("候选人面试"), text("方案评审")}));
  ASSERT_TRUE(screen.settle());  // the success toast gone
  run.shoot(QStringLiteral("import_card_imported"));

  // A summary with a bar chart.
  const Json range{{"need_data", true}, {"start_date", json::toStd(day)}, {"end_date", json::toStd(day)},
                   {"origin_text", "x"}};
  Json summarize = range;
  summarize["action"] = "summarize";
  const QString summary = text(
      "## 明天的安排\n\n上午评审和面试**撞在一起**，下午空闲。\n\n"
      "```chart\n{\"type\":\"bar\",\"title\":\"各时段安排\",\"unit\":\"小时\",\"series\":[{\"label\":\"上午\",\"value\":2},"
      "{\"label\":\"中午\",\"value\":0},{\"label\":\"下午\",\"value\":0.5},{\"label\":\"晚上\",\"value\":1}]}\n```\n\n"
      "记得提前十分钟到会议室。");
  const int bluesBefore = run.primaryPixels();
  ASSERT_TRUE(run.script(Json::array({summarize}), {{"summarize-schedule", Json{{"events", streamed(summary)}}}}));
  ASSERT_TRUE(run.ask(QStringLiteral("sum up tomorrow"), QStringLiteral("summarize-schedule"))) << run.tail();
  EXPECT_TRUE(run.lastBody(QStringLiteral("summarize-schedule")).contains(text("候选人面试")))
      << "the summary is asked about the stored events";
  EXPECT_GT(run.primaryPixels(), bluesBefore + 400) << "the chart's bars are drawn";
  run.shoot(QStringLiteral("chart_answer"));

  // The conflict of the two imported meetings, answered with a suggestion button.
  Json conflict = range;
  conflict["action"] = "conflict";
  const QString advice = text(
      "## 明天有 1 处冲突\n\n**方案评审**（09:30~11:00）和**候选人面试**（10:30~11:30）重叠半小时。\n\n"
      "建议把面试推迟到下午两点。[apply_suggestion:1]\n"
      "```json\n{\"user_data\":{\"suggestion_id\":1,\"action\":\"update\",\"suggestion\":\"把候选人面试改到明天下午两点\","
      "\"event_ids\":[]}}\n```\n");
  ASSERT_TRUE(run.script(Json::array({conflict}), {{"conflict-schedule", Json{{"events", streamed(advice)}}}}));
  ASSERT_TRUE(run.ask(QStringLiteral("any clashes tomorrow?"), QStringLiteral("conflict-schedule"))) << run.tail();
  EXPECT_TRUE(run.lastBody(QStringLiteral("conflict-schedule")).contains(text("方案评审")));
  run.shoot(QStringLiteral("suggestion_answer"));

  // The leave plan of next year's National Day.
  ASSERT_TRUE(run.script(Json::array({Json{{"action", "plan_leave"}, {"need_data", false}, {"origin_text", "x"}}}),
                         {{"parse-leave-params",
                           Json{{"body", R"({"holiday_name":"国庆节","hint_date":"2027-10-01","max_leave_days":3})"}}}}));
  ASSERT_TRUE(run.ask(QStringLiteral("how to stretch the National Day holiday"), QStringLiteral("parse-leave-params")))
      << run.tail();
  // The card is taller than the list: back to its head.
  ASSERT_TRUE(screen.xdotool({"mousemove", "420", "500"}));
  ASSERT_TRUE(screen.xdotool({"click", "--repeat", "5", "--delay", "60", "4"}));
  ASSERT_TRUE(screen.settle());
  run.shoot(QStringLiteral("leave_plan"));

  // The voice dialog over the panel. Without an audio input it says so; its
  // cancel closes it and leaves the conversation as it was.
  const QImage beforeVoice = screen.last;
  ASSERT_TRUE(screen.click(kVoice));
  ASSERT_TRUE(host.waitForOutput("Handling voice input")) << host.readOutput().toStdString();
  run.shoot(QStringLiteral("voice_dialog"));
  ASSERT_TRUE(screen.key(QStringLiteral("Escape")));
  EXPECT_LT(hostScreenDifference(screen.last, beforeVoice), kHostScreenCaretPixels);

  // The header's clear control: the welcome face again.
  // On a loaded machine a settle can end on a pause between the clear's repaints:
  // wait for the welcome face itself.
  // A message still on its way when the chat was cleared lands in the cleared
  // chat, as it should: clearing again must then show the welcome face.
  ASSERT_FALSE(run.sending());
  ASSERT_TRUE(screen.click(kClearChat));
  // The welcome's settings button stands where the header's clear button was: the
  // pointer goes back beside the panel, where it was when the welcome was first seen.
  const auto pointerAway = [&] {
    (void)screen.xdotool({"mousemove", QString::number(kEntry.x()), QString::number(kEntry.y())});
  };
  pointerAway();
  int difference = INT_MAX;
  QImage now;
  QElapsedTimer sinceGrab, sinceClear;
  sinceClear.start();
  waitUntil([&] {
    if (sinceGrab.isValid() && sinceGrab.elapsed() < 40) return false;  // a grab is 4 MB
    sinceGrab.start();
    now = grabX11Screen(x.display);
    // The spot of the clear button, where the welcome's settings button now stands
    // (drawn hovered or not, its frame reaching past the clear button's spot), is left out
    // of the comparison.
    const auto withoutClearSpot = [](QImage image) {
      QPainter p(&image);
      p.fillRect(QRect(kClearChat - QPoint(42, 16), QSize(64, 52)), Qt::magenta);
      return image.copy(kPanel);
    };
    difference = hostScreenDifference(withoutClearSpot(now), withoutClearSpot(welcome));
    if (difference < 400) {
      screen.last = now;
      return true;
    }
    // A lost click is tried again, only while the conversation still shows (no welcome logo):
    // on the welcome face that spot is the settings button.
    if (sinceClear.elapsed() > 4000) {
      screen.last = now;
      if (!panelShown()) (void)screen.click(kClearChat);
      pointerAway();
      sinceClear.restart();
    }
    return false;
  }, 20000);
  EXPECT_LT(difference, 400)
      << saveScreenshot(now, QStringLiteral("host/oruvelia_xvfb_ai_not_cleared_") + theme, ScreenshotFile::always)
             .toStdString()
      << saveScreenshot(welcome, QStringLiteral("host/oruvelia_xvfb_ai_welcome_then_") + theme, ScreenshotFile::always)
             .toStdString()
      << host.readOutput().right(3000).toStdString();
  EXPECT_EQ(storedEventTitles(eventsFile).size(), 2) << "clearing the chat keeps what was imported";
  EXPECT_EQ(host.process.state(), QProcess::Running);
  host.terminateAndExpectCleanExit();
}

TEST(AiPanelXvfb, ThePanelFromTheRailWithItsCardsChartsAndVoiceLightAndDark) {
  if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) GTEST_SKIP() << "xdotool is not installed";
  Xvfb x;
  if (!x.start(QStringLiteral("1280x800x24"))) GTEST_SKIP() << "Xvfb is not available";
  StandaloneEmulator emulator;
  ASSERT_TRUE(emulator.start()) << emulator.process.readAllStandardError().toStdString();
  ASSERT_TRUE(emulator.addFault({{"path", "/1.0/app/config"}, {"status", 503}}));  // no promotion over the window
  for (const char* theme : {"light", "dark"}) {
    SCOPED_TRACE(theme);
    runPanel(x, emulator, QString::fromLatin1(theme));
    if (HasFatalFailure()) return;
  }
}

}  // namespace ai_panel_xvfb
