#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class AudioRecorder;
class Engine;
class QTimer;
class RecognitionClient;
struct RecognitionServices;

// Voice input for the assistant (an engine service:
// `engine.get<AudioRecordManager>()`): records the microphone and turns a
// recording into text through the speech service, with its own access token
// ("type=speech") cached in memory. Answers arrive on a later turn and never
// after `context` is gone (a null context: the manager). Failures are values:
// `error` holds a text fit to show the user.
//
//   voice.startRecord([](std::optional<QString> path, QString error) { … });
//   voice.stopRecord([&](std::optional<QString> path) {
//     if (path) voice.asr(*path, this, [](AsrOutcome out) { … out.text … });
//   });
class AudioRecordManager final : public QObject {
  Q_OBJECT

 public:
  explicit AudioRecordManager(Engine& engine);
  ~AudioRecordManager() override;

  struct AsrOutcome {
    QString text;   // the result lines joined by "\n"
    QString error;  // "ASR token获取失败", the service's err_msg, "语音识别失败", …
  };

  void hasPermission(std::function<void(bool)> done);
  // Starts a recording "ai_audio_<ms>.m4a" in a private temporary folder. Without
  // permission gives none and creates nothing; a recorder failure gives `error`
  // and deletes what the recorder left of the file.
  void startRecord(std::function<void(std::optional<QString> path, QString error)> done);
  // Stops the ticker and the recorder; gives what the recorder reports.
  void stopRecord(std::function<void(std::optional<QString> path)> done);
  // The recording's text. The file is left as it is.
  void asr(const QString& path, QObject* context, std::function<void(AsrOutcome)> done);

  // Seconds recorded by the current recording (a 1 s ticker).
  [[nodiscard]] int seconds() const { return _seconds; }
  [[nodiscard]] std::optional<QString> currentPath() const { return _currentPath; }

  // The device key sent as "cuid": ASCII letters and digits of the device id,
  // at most 60, "tavuri" when none is left.
  [[nodiscard]] static QString deviceKey(const QString& deviceId);

  // The services' addresses and time-outs (tests point them at a local server).
  [[nodiscard]] RecognitionServices& services();
  // Replaces the recorder (tests use a fake).
  void setRecorder(std::unique_ptr<AudioRecorder> recorder);

 private:
  AudioRecorder& recorder();

  Engine& _engine;
  RecognitionClient* _client;
  std::unique_ptr<AudioRecorder> _recorder;
  std::optional<QString> _currentPath;
  QTimer* _timer = nullptr;
  int _seconds = 0;
};
