#include "capture/audio_record_manager.h"
#include "capture/audio_recorder.h"
#include "support/maker_services/ocr.h"
#include "engine/engine.h"
#include "engine/preferences_store.h"
#include "support/event_loop.h"
#include "support/stdout_capture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QString asrUtf8(const char* s) { return QString::fromUtf8(s); }

// A recorder that writes a marker file on start and reports it on stop.
class FakeAudioRecorder final : public AudioRecorder {
 public:
  bool permission = true;
  QString failure;
  QStringList started;
  int stops = 0;
  bool recording = false;
  std::optional<QString> last;

  bool hasPermission() override { return permission; }
  void start(const QString& path, std::function<void(QString)> done) override {
    started.append(path);
    if (!failure.isEmpty()) return done(failure);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write("m4a");
    recording = true;
    last = path;
    done({});
  }
  void stop(std::function<void(std::optional<QString>)> done) override {
    ++stops;
    recording = false;
    done(last);
  }
};

class AudioRecordManagerTest : public ::testing::Test {
 protected:
  AudioRecordManagerTest() : clock(std::make_shared<ManualClock>(1'767'225'600'000'000)) {
    qputenv("XDG_RUNTIME_DIR", folder.path().toUtf8());
    engine = std::make_unique<Engine>(Engine::Options{.dataDir = folder.path(), .clock = clock});
    engine->preferences().setString(QStringLiteral("deviceUniqueId"), QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF"));
    auto fake = std::make_unique<FakeAudioRecorder>();
    recorder = fake.get();
    voice().setRecorder(std::move(fake));
    emulator.point(voice().services());
    recording = QDir(folder.path()).filePath(QStringLiteral("voice.m4a"));
    QFile file(recording);
    if (file.open(QIODevice::WriteOnly)) file.write(QByteArray("\x00\x01\xfe\xff audio", 10));
  }
  ~AudioRecordManagerTest() override {
    if (hadRuntime) qputenv("XDG_RUNTIME_DIR", savedRuntime);
    else qunsetenv("XDG_RUNTIME_DIR");
  }

  AudioRecordManager& voice() { return engine->get<AudioRecordManager>(); }
  AudioRecordManager::AsrOutcome asr() {
    std::optional<AudioRecordManager::AsrOutcome> out;
    voice().asr(recording, nullptr, [&out](AudioRecordManager::AsrOutcome o) { out = std::move(o); });
    EXPECT_TRUE(waitUntil([&out] { return out.has_value(); }, 20000));
    return out.value_or(AudioRecordManager::AsrOutcome{{}, QStringLiteral("no answer")});
  }

  bool hadRuntime = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
  QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
  QTemporaryDir folder;
  std::shared_ptr<ManualClock> clock;
  RecognitionEmulator emulator;
  std::unique_ptr<Engine> engine;
  FakeAudioRecorder* recorder = nullptr;
  QString recording;
};

}  // namespace

TEST_F(AudioRecordManagerTest, SendsTheRecordingInTheServicesShape) {
  const auto out = asr();
  EXPECT_EQ(out.error, QString());
  EXPECT_EQ(out.text, QStringLiteral("ok"));
  const auto token = emulator.last(RecognitionEmulator::tokenPath);
  ASSERT_TRUE(token);
  EXPECT_EQ(token->target, "/1.0/baidu/token?type=speech");
  const auto request = emulator.last(RecognitionEmulator::speechPath);
  ASSERT_TRUE(request);
  EXPECT_EQ(request->method, "POST");
  EXPECT_EQ(request->header("Content-Type"), "application/json");
  EXPECT_EQ(request->header("Accept"), "application/json");
  const Json body = Json::parse(request->body.toStdString());
  std::vector<std::string> keys;
  for (const auto& item : body.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"format", "rate", "channel", "cuid", "token", "speech", "len"}));
  EXPECT_EQ(body["format"], "m4a");
  EXPECT_EQ(body["rate"], 16000);
  EXPECT_EQ(body["channel"], 1);
  EXPECT_EQ(body["cuid"], "6F9619FF8B86D011B42D00C04FC964FF");
  EXPECT_EQ(body["token"], "tok/en+1");
  EXPECT_EQ(body["speech"], QByteArray("\x00\x01\xfe\xff audio", 10).toBase64().toStdString());
  EXPECT_EQ(body["len"], 10);
}

TEST_F(AudioRecordManagerTest, RepliesBecomeTextOrTheServicesError) {
  struct Case {
    const char* name;
    RecognitionEmulator::Response reply;
    const char* text;
    const char* error;
  };
  const QList<Case> cases = {
      {"two results on two lines", RecognitionEmulator::json(R"({"err_no":0,"result":["今天","开会"]})"), "今天\n开会", ""},
      {"error with its text", RecognitionEmulator::json(R"({"err_no":3301,"err_msg":"speech quality error."})"), "",
       "speech quality error."},
      {"error without text", RecognitionEmulator::json(R"({"err_no":3301})"), "", "语音识别失败"},
      {"no result list", RecognitionEmulator::json(R"({"err_no":0,"err_msg":"success."})"), "", "success."},
      {"status is not consulted", RecognitionEmulator::json(R"({"err_no":0,"result":["好"]})", 500), "好", ""},
      {"not json", RecognitionEmulator::json("<html>"), "", "FormatException"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    emulator.script(RecognitionEmulator::speechPath, c.reply);
    const auto out = asr();
    EXPECT_EQ(out.text, asrUtf8(c.text));
    if (c.error[0] == 0) EXPECT_EQ(out.error, QString());
    else EXPECT_TRUE(out.error.startsWith(asrUtf8(c.error))) << out.error.toStdString();
  }
  EXPECT_EQ(emulator.count(RecognitionEmulator::tokenPath), 1);
}

TEST_F(AudioRecordManagerTest, TokenFailuresAndStalls) {
  emulator.script(RecognitionEmulator::tokenPath, RecognitionEmulator::json(R"({"access_token":""})"));
  EXPECT_EQ(asr().error, asrUtf8("ASR token获取失败"));
  emulator.script(RecognitionEmulator::tokenPath, RecognitionEmulator::json("no", 401));
  EXPECT_EQ(asr().error, asrUtf8("Get baidu token failed: 401 no"));
  EXPECT_EQ(emulator.count(RecognitionEmulator::speechPath), 0);
  voice().services().speechTimeoutMs = 300;
  emulator.script(RecognitionEmulator::speechPath, RecognitionEmulator::held());
  EXPECT_TRUE(asr().error.startsWith(QStringLiteral("TimeoutException")));
}

TEST(AudioRecordDeviceKey, KeepsLettersAndDigits) {
  EXPECT_EQ(AudioRecordManager::deviceKey(QStringLiteral("--!!")), QStringLiteral("tavuri"));
  EXPECT_EQ(AudioRecordManager::deviceKey(QString()), QStringLiteral("tavuri"));
  EXPECT_EQ(AudioRecordManager::deviceKey(QString(70, QLatin1Char('a'))), QString(60, QLatin1Char('a')));
  EXPECT_EQ(AudioRecordManager::deviceKey(asrUtf8("ab-12_设备")), QStringLiteral("ab12"));
}

TEST_F(AudioRecordManagerTest, RecordingNeedsPermissionAndGetsAFreshPrivateFile) {
  StdoutCapture log;
  recorder->permission = false;
  std::optional<std::optional<QString>> denied;
  voice().startRecord([&denied](std::optional<QString> path, QString) { denied = path; });
  ASSERT_TRUE(waitUntil([&denied] { return denied.has_value(); }));
  EXPECT_FALSE(denied->has_value());
  EXPECT_TRUE(recorder->started.isEmpty());
  EXPECT_FALSE(log.text().contains(QStringLiteral("Recording to: ")));

  recorder->permission = true;
  std::optional<QString> first;
  voice().startRecord([&first](std::optional<QString> path, QString) { first = path; });
  ASSERT_TRUE(waitUntil([&first] { return first.has_value(); }));
  EXPECT_EQ(*first, QDir(folder.path()).filePath(QStringLiteral("ai_audio_1767225600000.m4a")));
  EXPECT_TRUE(log.text().contains(QStringLiteral("Recording to: ") + *first));
  std::optional<QString> stopped;
  bool stopAnswered = false;
  voice().stopRecord([&](std::optional<QString> path) {
    stopped = path;
    stopAnswered = true;
  });
  ASSERT_TRUE(waitUntil([&stopAnswered] { return stopAnswered; }));
  EXPECT_EQ(stopped, first);

  clock->advanceMillis(1);
  std::optional<QString> second;
  voice().startRecord([&second](std::optional<QString> path, QString) { second = path; });
  ASSERT_TRUE(waitUntil([&second] { return second.has_value(); }));
  EXPECT_NE(*second, *first);
}

TEST_F(AudioRecordManagerTest, RecorderFailureReachesTheCaller) {
  recorder->failure = QStringLiteral("no encoder");
  std::optional<QString> error;
  voice().startRecord([&error](std::optional<QString>, QString e) { error = e; });
  ASSERT_TRUE(waitUntil([&error] { return error.has_value(); }));
  EXPECT_EQ(*error, QStringLiteral("no encoder"));
}
