// The assistant's conversation without a screen: submissions from typed text,
// pictures and speech against the emulator of the maker's services, on the
// engine's real stores.

#include "ai/entry/ai_floating_button.h"
#include "ai/panel/ai_panel_session.h"
#include "capture/audio_record_manager.h"
#include "capture/audio_recorder.h"
#include "capture/ocr_manager.h"
#include "capture/recognition_services.h"
#include "engine/clock.h"
#include "engine/engine.h"
#include "support/event_loop.h"
#include "support/maker_services/ai.h"
#include "support/maker_services/maker_services.h"
#include "support/maker_services/ocr.h"
#include "support/stdout_capture.h"
#include "user/user_manager.h"
#include "wiring/assistant_install.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

QString pnlText(const char* s) { return QString::fromUtf8(s); }

QByteArray pnlReply(const char* name) {
  QFile file(QStringLiteral(TEST_DATA_DIR "/ai/replies/") + QLatin1String(name));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
  return file.readAll();
}

// A recorder that writes a small file on start and hands it over on stop.
class PanelFakeRecorder final : public AudioRecorder {
 public:
  QString failure;
  std::optional<QString> last;
  bool hasPermission() override { return true; }
  void start(const QString& path, std::function<void(QString)> done) override {
    if (!failure.isEmpty()) return done(failure);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write("m4a");
    last = path;
    done({});
  }
  void stop(std::function<void(std::optional<QString>)> done) override { done(last); }
};

// Lists compared as UTF-8, so a failure prints readable text.
std::vector<std::string> pnlStd(const QStringList& list) {
  std::vector<std::string> out;
  for (const QString& s : list) out.push_back(s.toStdString());
  return out;
}

const char* pnlTypeName(MessageType type) {
  switch (type) {
    case MessageType::text: return "text";
    case MessageType::image: return "image";
    case MessageType::voice: return "voice";
    case MessageType::eventListImport: return "events";
    case MessageType::markdown: return "markdown";
    case MessageType::todoList: return "todos";
    case MessageType::specialEventCard: return "special";
    case MessageType::navLink: return "link";
    default: return "other";
  }
}

}  // namespace

class AiPanelSessionTest : public ::testing::Test {
 public:
  void SetUp() override {
    qputenv("XDG_RUNTIME_DIR", dir.path().toUtf8());
    clock = std::make_shared<ManualClock>(DateTime::local(2025, 3, 10, 9, 0).microsecondsSinceEpoch());
    engine = std::make_unique<Engine>(Engine::Options{.dataDir = dir.path(), .clock = clock});
    installAssistant(*engine);
    // The panels of these tests stand where the home page's assistant entry would.
    engine->get<AiFloatingButton>().anchorShown = [] { return true; };
    signIn();
    session().serviceConfig = {ai.baseUrl(), {}};
    recognition.point(engine->get<OcrManager>().services());
    recognition.point(engine->get<AudioRecordManager>().services());
    auto fake = std::make_unique<PanelFakeRecorder>();
    recorder = fake.get();
    engine->get<AudioRecordManager>().setRecorder(std::move(fake));
  }
  void signIn() {
    engine->get<UserManager>().currentUser = UserInfo{.id = 9};
    engine->get<UserManager>().token = pnlText("session-token-9");
  }
  void signOut() {
    engine->get<UserManager>().currentUser.reset();
    engine->get<UserManager>().token.reset();
  }
  AiPanelSession& session() { return engine->get<AiPanelSession>(); }
  AIChatMemory& chat() { return session().memory(); }

  // Sends what is in the input and waits until the submission has ended.
  void send(const QString& text) {
    session().setInputText(text);
    session().submit();
    ASSERT_TRUE(waitUntil([&] { return !session().isSending(); }, 20000));
  }
  QString picture(const QString& name) {
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    const QString path = QDir(dir.path()).filePath(name);
    EXPECT_TRUE(image.save(path, "png"));
    return path;
  }
  Json attachment(const QString& path) {
    return Json{{"imagePath", path.toStdString()}, {"imageWidth", 40}, {"imageHeight", 30}, {"isTemp", false}};
  }
  void scriptPictureText(const char* words) {
    recognition.script(RecognitionEmulator::generalPath, RecognitionEmulator::json("busy", 500));
    recognition.script(RecognitionEmulator::basicPath,
                       RecognitionEmulator::Response{200, QByteArray(R"({"words_result":[{"words":")") + QByteArray(words) +
                                                                  QByteArray(R"("}]})")});
  }
  QStringList actions() const {
    QStringList out;
    for (const auto& r : ai.requests) out << r.action;
    return out;
  }
  // One line per message: who, type, the start of what it shows and its marks.
  QStringList shown() {
    QStringList out;
    for (const AIChatMessagePtr& m : chat().messages()) {
      QString body = m->text;
      if (body.isEmpty() && m->extra.is_object()) body = json::getString(m->extra, "markdownData");
      QString line = QLatin1String(m->isUser ? "U " : "A ") + QLatin1String(pnlTypeName(m->type));
      if (!body.isEmpty()) line += u' ' + body.section(u'\n', 0, 0).left(20);
      if (m->extra.is_object() && json::optBool(m->extra, "isError").value_or(false)) line += QStringLiteral(" !");
      if (m->isLoading) line += QStringLiteral(" …");
      out << line;
    }
    return out;
  }

  QTemporaryDir dir;
  MakerServices services;
  AiServiceEmulator ai{&services};
  RecognitionEmulator recognition{&services};
  std::shared_ptr<ManualClock> clock;
  std::unique_ptr<Engine> engine;
  PanelFakeRecorder* recorder = nullptr;
};

// What one submission shows and sends, from its input and the service's replies.
TEST_F(AiPanelSessionTest, SubmissionsShowAndSendWhatTheirInputAndRepliesMake) {
  const QString stop = pnlText("这次先停在这里，有需要随时再叫我。");
  struct Row {
    const char* name;
    std::function<void(AiPanelSessionTest&)> arrange;
    const char* input;
    QStringList actions;
    QStringList shown;
    const char* inputAfter;
  };
  const QString capability = pnlText("我目前只支持Oruvelia相关内容：");
  const std::vector<Row> rows = {
      {"not configured: the text and the line, nothing sent",
       [](AiPanelSessionTest& t) { t.session().serviceConfig.baseUrl.clear(); }, "明天下午开会", {},
       {pnlText("U text 明天下午开会"), pnlText("A text ") + AiError::notConfiguredText().left(20)}, ""},
      {"signed out, text only", [](AiPanelSessionTest& t) { t.signOut(); }, "你好", {},
       {pnlText("U text 你好"), pnlText("A text 请先登录再使用 AI 功能。")}, ""},
      {"signed out with a picture: nothing recognised, the text stays",
       [](AiPanelSessionTest& t) {
         t.signOut();
         t.session().addCapturedImage(t.attachment(t.picture(QStringLiteral("a.png"))));
       },
       "看看这张图", {}, {pnlText("U image"), pnlText("A text 请先登录再使用 AI 功能。")}, "看看这张图"},
      {"blocked text never reaches the service", {}, "帮我查查赌博网站", {},
       {pnlText("U text 帮我查查赌博网站"), pnlText("A text 抱歉，我只能协助Oruvelia相关事项")}, ""},
      {"a local intent asks no intention",
       {}, "国庆怎么拼假", {QStringLiteral("parse-leave-params")},
       {pnlText("U text 国庆怎么拼假"), pnlText("A text 已识别到需求，开始处理..."), pnlText("A markdown ## 🎉 国庆节 拼假攻略"),
        pnlText("A link 去看看节假日")},
       ""},
      {"no intent and a deadline notice: the extraction runs",
       [](AiPanelSessionTest& t) { t.ai.script("intention", AiServiceEmulator::plain("[]")); },
       "您的会员将于2025年3月20日到期，请及时续费", {QStringLiteral("intention"), QStringLiteral("extract-schedule")},
       {pnlText("U text 您的会员将于2025年3月20日到期，请"), pnlText("A markdown - **2025-03-20** 会员到"),
        pnlText("A events 我整理出了1条日程")},
       ""},
      {"no intent and a short task: the quick to-do",
       [](AiPanelSessionTest& t) { t.ai.script("intention", AiServiceEmulator::plain("[]")); }, "整理发票，提交报销",
       {QStringLiteral("intention")},
       {pnlText("U text 整理发票，提交报销"), pnlText("A text 我没识别出明确意图，但这像一条待办。要不"), pnlText("A todos 我整理出了1条待办")}, ""},
      {"no intent and nothing to fall back on: the capability text",
       [](AiPanelSessionTest& t) { t.ai.script("intention", AiServiceEmulator::plain("[]")); }, "天空为什么是蓝的",
       {QStringLiteral("intention")}, {pnlText("U text 天空为什么是蓝的"), QStringLiteral("A text ") + capability}, ""},
      {"a note with a clock time becomes an event",
       [](AiPanelSessionTest& t) {
         t.ai.script("intention", AiServiceEmulator::plain(pnlReply("intention.note-at-time.json")));
       },
       "记一下明天9:30交材料", {QStringLiteral("intention"), QStringLiteral("extract-schedule")},
       {pnlText("U text 记一下明天9:30交材料"), pnlText("A markdown 未识别到有效内容。")},
       ""},
      {"a refused connection",
       [](AiPanelSessionTest& t) { t.session().serviceConfig.baseUrl = QStringLiteral("https://127.0.0.1:1"); }, "你好",
       {}, {pnlText("U text 你好"), pnlText("A text 网络连接异常，请检查网络后重试。 !")}, ""},
      {"a time-out",
       [](AiPanelSessionTest& t) {
         t.session().serviceConfig.plainMs = 300;
         t.ai.script("intention", AiServiceEmulator::silent());
       },
       "你好", {QStringLiteral("intention")}, {pnlText("U text 你好"), pnlText("A text 请求超时，请稍后重试。 !")}, ""},
      {"a server error",
       [](AiPanelSessionTest& t) { t.ai.script("intention", AiServiceEmulator::plain("oops", 500)); }, "你好",
       {QStringLiteral("intention")}, {pnlText("U text 你好"), pnlText("A text 出错了，请稍后重试。 !")}, ""},
      {"a failed recognition ends the submission and keeps the text",
       [](AiPanelSessionTest& t) {
         t.recognition.script(RecognitionEmulator::tokenPath, RecognitionEmulator::json(R"({"access_token":""})"));
         t.session().addCapturedImage(t.attachment(t.picture(QStringLiteral("c.png"))));
       },
       "帮我加到日程", {}, {pnlText("U image"), pnlText("A text 图片识别失败：OCR token获取失败 !")}, "帮我加到日程"},
      {"a picture's words with the typed text",
       [](AiPanelSessionTest& t) {
         t.scriptPictureText("3月12日 15:00 项目评审");
         t.ai.script("intention", AiServiceEmulator::plain("[]"));
         t.session().addCapturedImage(t.attachment(t.picture(QStringLiteral("b.png"))));
       },
       "帮我加到日程", {QStringLiteral("intention"), QStringLiteral("extract-schedule")},
       {pnlText("U image"), pnlText("U text 帮我加到日程"), pnlText("A markdown 未识别到有效内容。")}, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    session().clearChat();
    ai.requests.clear();
    signIn();
    session().serviceConfig = {ai.baseUrl(), {}};
    if (row.arrange) row.arrange(*this);
    send(pnlText(row.input));
    EXPECT_EQ(pnlStd(actions()), pnlStd(row.actions));
    EXPECT_EQ(shown(), row.shown) << "shown:\n" << shown().join(u'\n').toStdString();
    EXPECT_EQ(session().inputText().toStdString(), row.inputAfter);
    EXPECT_FALSE(chat().busy());
  }
  // The picture's words go to the service after the typed text.
  const QString sent = json::getString(ai.requests.front().json, "currentInput");
  EXPECT_EQ(sent, pnlText("帮我加到日程\n图片识别的文字内容如下：\n3月12日 15:00 项目评审")) << sent.toStdString();
  EXPECT_EQ(session().lastSubmitText(), pnlText("帮我加到日程"));
}

// Each picture's words are logged as its recognition returns, on one line; a
// failed recognition logs no result.
TEST_F(AiPanelSessionTest, EachRecognisedPictureLogsItsWords) {
  struct Row {
    const char* name;
    std::function<void(AiPanelSessionTest&)> arrange;
    int pictures;
    const char* logged;  // the result line, or null for none
  };
  const std::vector<Row> rows = {
      {"a failed recognition",
       [](AiPanelSessionTest& t) {
         t.recognition.script(RecognitionEmulator::tokenPath, RecognitionEmulator::json(R"({"access_token":""})"));
       },
       1, nullptr},
      {"one picture, words on two lines",
       [](AiPanelSessionTest& t) {
         t.recognition.script(RecognitionEmulator::generalPath, RecognitionEmulator::json("busy", 500));
         t.recognition.script(RecognitionEmulator::basicPath,
                              RecognitionEmulator::json(R"({"words_result":[{"words":"3月12日 15:00"},{"words":"项目评审"}]})"));
       },
       1, "OCR result: 3月12日 15:00\\n项目评审\n"},
      {"two pictures, one line each",
       [](AiPanelSessionTest& t) {
         t.scriptPictureText("周五 交周报");
         t.scriptPictureText("周五 交周报");
       },
       2, "OCR result: 周五 交周报\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    session().clearChat();
    ai.script("intention", AiServiceEmulator::plain("[]"));
    row.arrange(*this);
    for (int i = 0; i < row.pictures; ++i)
      session().addCapturedImage(attachment(picture(QStringLiteral("log%1.png").arg(i))));
    StdoutCapture log;
    send(pnlText("帮我加到日程"));
    const QString text = log.text();
    if (row.logged) {
      EXPECT_EQ(log.count(pnlText(row.logged)), row.pictures) << text.toStdString();
    }
    EXPECT_EQ(log.count(QStringLiteral("OCR result: ")), row.logged ? row.pictures : 0) << text.toStdString();
  }
}

// Three requests in one reply run in turn; stopping during the second keeps the
// third from running and ends with the stop text, no error mark.
TEST_F(AiPanelSessionTest, StopDuringTheSecondOfThreeIntentsEndsTheSubmission) {
  ai.script("intention", AiServiceEmulator::plain(pnlReply("intention.three.json")));
  ai.script("parse-almanac-query", AiServiceEmulator::silent());
  ai.onRequest = [this](const AiServiceEmulator::Request& r) {
    if (r.action == QLatin1String("parse-almanac-query")) QTimer::singleShot(0, &session(), [this] { session().cancelCurrentTask(); });
  };
  send(pnlText("帮我处理这三件事"));
  EXPECT_EQ(pnlStd(actions()), pnlStd({"intention", "parse-leave-params", "parse-almanac-query"}));
  const QStringList lines = shown();
  EXPECT_EQ(lines, (QStringList{pnlText("U text 帮我处理这三件事"), pnlText("A text 发现了 3 个独立需求，帮你依次处理.."),
                                pnlText("A markdown ## 🎉 国庆节 拼假攻略"), pnlText("A link 去看看节假日"),
                                pnlText("A text 这次先停在这里，有需要随时再叫我。")}))
      << lines.join(u'\n').toStdString();
  EXPECT_FALSE(lines.contains(pnlText("A text 已识别到需求，开始处理...")));
  EXPECT_EQ(lines.back().toStdString(), "A text 这次先停在这里，有需要随时再叫我。");
  drainEvents(200);
  EXPECT_EQ(actions().size(), 3);  // nothing after the stop
  EXPECT_EQ(shown(), lines);
}

// Stop while the intention request is in flight: the stop text, idle at once,
// and the late answer changes nothing of the next submission.
TEST_F(AiPanelSessionTest, AStoppedSubmissionNeverTouchesTheNextOne) {
  ai.script("intention", AiServiceEmulator::silent());
  session().setInputText(pnlText("你好"));
  session().submit();
  ASSERT_TRUE(waitUntil([&] { return ai.requests.size() == 1; }, 20000));
  EXPECT_TRUE(session().isSending());
  // A panel closed and opened again sees the same running submission.
  auto& button = engine->get<AiFloatingButton>();
  button.showAIPopover();
  button.closePopover();
  EXPECT_TRUE(session().isSending());
  button.showAIPopover();
  EXPECT_TRUE(session().isSending());
  session().cancelCurrentTask();
  EXPECT_FALSE(session().isSending());
  EXPECT_EQ(shown().back(), pnlText("A text 这次先停在这里，有需要随时再叫我。"));

  // The next one (a chat) runs to its end; the first one's answer arrives too late to matter.
  ai.script("intention", AiServiceEmulator::plain(R"([{"action":"chat","origin_text":"讲个笑话"}])"));
  send(pnlText("讲个笑话"));
  EXPECT_EQ(shown().back(), pnlText("A markdown 你好，我在。"));
  EXPECT_FALSE(session().isSending());
}

// Speech is acted on alone: what is typed stays in the input, unsent and unshown.
TEST_F(AiPanelSessionTest, RecognisedSpeechIsSubmittedAloneAndTheTypedTextWaits) {
  recognition.script(RecognitionEmulator::speechPath, RecognitionEmulator::json(R"({"err_no":0,"result":["国庆怎么拼假"]})"));
  session().setInputText(pnlText("草稿"));
  std::optional<bool> started;
  session().startVoiceRecording([&](bool ok) { started = ok; });
  ASSERT_TRUE(waitUntil([&] { return started.has_value(); }, 20000));
  ASSERT_TRUE(*started);
  session().finishVoiceRecording();
  ASSERT_TRUE(waitUntil([&] { return ai.requests.size() == 1 && !session().isSending(); }, 20000));
  EXPECT_EQ(actions(), QStringList{QStringLiteral("parse-leave-params")});
  const QStringList lines = shown();
  EXPECT_EQ(lines.front(), QStringLiteral("U voice"));
  EXPECT_FALSE(lines.contains(pnlText("U text 草稿")));
  EXPECT_EQ(session().inputText(), pnlText("草稿"));
  EXPECT_EQ(chat().messages().front()->extra["recognizing"], false);
}

// The voice flow's other outcomes, each leaving the panel idle.
TEST_F(AiPanelSessionTest, VoiceWithoutTextSignedOutOrWithoutARecorder) {
  struct Row {
    const char* name;
    std::function<void(AiPanelSessionTest&)> arrange;
    QStringList shown;
  };
  const std::vector<Row> rows = {
      {"blank speech",
       [](AiPanelSessionTest& t) {
         t.recognition.script(RecognitionEmulator::speechPath, RecognitionEmulator::json(R"({"err_no":0,"result":["  "]})"));
       },
       {QStringLiteral("U voice"), pnlText("A text 未识别到有效语音内容。")}},
      {"signed out", [](AiPanelSessionTest& t) { t.signOut(); },
       {QStringLiteral("U voice"), pnlText("A text 请先登录再使用 AI 功能。")}},
      {"recognition fails",
       [](AiPanelSessionTest& t) {
         t.recognition.script(RecognitionEmulator::speechPath,
                              RecognitionEmulator::json(R"({"err_no":3301,"err_msg":"speech quality error."})"));
       },
       {QStringLiteral("U voice"), pnlText("A text 语音识别失败：speech qualit")}},
      {"the recorder fails: nothing is delivered",
       [](AiPanelSessionTest& t) { t.recorder->failure = QStringLiteral("no input device"); }, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    session().clearChat();
    signIn();
    recorder->failure.clear();
    row.arrange(*this);
    std::optional<bool> started;
    session().startVoiceRecording([&](bool ok) { started = ok; });
    ASSERT_TRUE(waitUntil([&] { return started.has_value(); }, 20000));
    session().finishVoiceRecording();
    ASSERT_TRUE(waitUntil([&] { return shown().size() == row.shown.size(); }, 20000));
    drainEvents(100);
    EXPECT_EQ(shown(), row.shown) << "shown:\n" << shown().join(u'\n').toStdString();
    EXPECT_FALSE(session().isSending());
    if (!row.shown.isEmpty()) { EXPECT_EQ(chat().messages().front()->extra["recognizing"], false); }
  }
  EXPECT_TRUE(ai.requests.isEmpty());
}

// The voice entry asks the panel for its dialog; the panel is open afterwards.
TEST_F(AiPanelSessionTest, TheVoiceEntryOpensThePanelAndAsksForTheDialog) {
  int asked = 0;
  QObject::connect(&session(), &AiPanelSession::voiceInputRequested, [&] { ++asked; });
  engine->get<AiFloatingButton>().showVoiceInput();
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(engine->get<AiFloatingButton>().isPopoverOpen());
  engine->get<AiFloatingButton>().showAIPopover(pnlText("选中的文字"));
  EXPECT_EQ(session().inputText(), pnlText("选中的文字"));
  engine->get<AiFloatingButton>().showAIPopover(QString());
  EXPECT_EQ(session().inputText(), pnlText("选中的文字"));
}

// Speech recognised while a typed request runs waits for it and is then answered on its own; it
// never rides on the next typed request. While a request runs no new recording starts.
TEST_F(AiPanelSessionTest, SpeechRecognisedDuringARequestIsAnsweredAfterItAndNeverTakesTheNextOne) {
  recognition.script(RecognitionEmulator::speechPath, RecognitionEmulator::json(R"({"err_no":0,"result":["国庆怎么拼假"]})"));
  std::optional<bool> started;
  ASSERT_TRUE(session().startVoiceRecording([&](bool ok) { started = ok; }));
  ASSERT_TRUE(waitUntil([&] { return started.has_value(); }, 20000));
  ASSERT_TRUE(*started);
  // Typed and sent while the recording runs; its answer comes late.
  AiServiceEmulator::Reply late = AiServiceEmulator::plain(R"([{"action":"chat","origin_text":"讲个笑话"}])");
  late.headerDelayMs = 1500;
  ai.script("intention", late);
  session().setInputText(pnlText("讲个笑话"));
  session().submit();
  ASSERT_TRUE(waitUntil([&] { return ai.requests.size() == 1; }, 20000));
  ASSERT_TRUE(session().isSending());
  int asked = 0;
  QObject::connect(&session(), &AiPanelSession::voiceInputRequested, [&] { ++asked; });
  session().handleVoiceInput();
  EXPECT_EQ(asked, 0) << "no recording starts while a request runs";
  session().finishVoiceRecording();
  // The typed request ends, then the speech is answered by itself.
  ASSERT_TRUE(waitUntil([&] { return actions().contains(QStringLiteral("parse-leave-params")) && !session().isSending(); }, 20000));
  EXPECT_EQ(actions(), (QStringList{QStringLiteral("intention"), QStringLiteral("chat"), QStringLiteral("parse-leave-params")}));
  // The next typed request is the typed text's own.
  ai.script("intention", AiServiceEmulator::plain(R"([{"action":"chat","origin_text":"再讲一个"}])"));
  send(pnlText("再讲一个"));
  ASSERT_GE(ai.requests.size(), qsizetype(5));
  EXPECT_EQ(ai.requests.last().action, QStringLiteral("chat"));
  EXPECT_TRUE(shown().contains(pnlText("U text 再讲一个")));
  EXPECT_TRUE(session().inputText().isEmpty());
  session().handleVoiceInput();
  EXPECT_EQ(asked, 1) << "idle again: the voice entry works";
}
