#include "capture/audio_record_manager.h"

#include "capture/audio_recorder.h"
#include "capture/recognition_client.h"
#include "engine/engine.h"
#include "platform/device_identity.h"
#include "utils/json.h"
#include "utils/log.h"

#include <QDir>
#include <QFile>
#include <QFutureWatcher>
#include <QPointer>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

namespace {

struct RecordingBytes {
  QByteArray bytes;
  QString error;
};

RecordingBytes readRecording(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {{}, QStringLiteral("录音文件无法读取：") + file.errorString()};
  return {file.readAll(), {}};
}

}  // namespace

AudioRecordManager::AudioRecordManager(Engine& engine)
    : _engine(engine),
      _client(new RecognitionClient(engine, QStringLiteral("speech"), QStringLiteral("Get baidu token failed: "), this)) {}

AudioRecordManager::~AudioRecordManager() = default;

RecognitionServices& AudioRecordManager::services() { return _client->services; }

void AudioRecordManager::setRecorder(std::unique_ptr<AudioRecorder> recorder) { _recorder = std::move(recorder); }

AudioRecorder& AudioRecordManager::recorder() {
  if (!_recorder) _recorder = AudioRecorder::createDefault();
  return *_recorder;
}

QString AudioRecordManager::deviceKey(const QString& deviceId) {
  QString key;
  for (const QChar c : deviceId)
    if (c.unicode() < 128 && c.isLetterOrNumber()) key.append(c);
  if (key.isEmpty()) return QStringLiteral("tavuri");
  return key.left(60);
}

void AudioRecordManager::hasPermission(std::function<void(bool)> done) {
  const bool granted = recorder().hasPermission();
  QTimer::singleShot(0, this, [done, granted] { done(granted); });
}

void AudioRecordManager::startRecord(std::function<void(std::optional<QString>, QString)> done) {
  hasPermission([this, done](bool granted) {
    if (!granted) return done(std::nullopt, {});
    _seconds = 0;
    const QString path =
        QDir(_client->privateTempDir()).filePath(QStringLiteral("ai_audio_%1.m4a").arg(_engine.clock().nowMillis()));
    _currentPath = path;
    logLine(QStringLiteral("Recording to: ") + path);
    recorder().start(path, [this, path, done](QString error) {
      if (!error.isEmpty()) {
        // What a failed start left behind is nobody's: it goes.
        QFile::remove(path);
        _currentPath.reset();
        return done(std::nullopt, error);
      }
      if (!_timer) {
        _timer = new QTimer(this);
        _timer->setInterval(1000);
        connect(_timer, &QTimer::timeout, this, [this] { ++_seconds; });
      }
      _timer->start();
      done(path, {});
    });
  });
}

void AudioRecordManager::stopRecord(std::function<void(std::optional<QString>)> done) {
  if (_timer) _timer->stop();
  recorder().stop([this, done](std::optional<QString> path) {
    QTimer::singleShot(0, this, [done, path] { done(path); });
  });
}

void AudioRecordManager::asr(const QString& path, QObject* context, std::function<void(AsrOutcome)> done) {
  const QPointer<QObject> guard(context);
  const bool hasContext = context != nullptr;
  const auto answer = [guard, hasContext, done](AsrOutcome outcome) {
    if (hasContext && !guard) return;
    done(std::move(outcome));
  };
  auto* watcher = new QFutureWatcher<RecordingBytes>(this);
  connect(watcher, &QFutureWatcher<RecordingBytes>::finished, this, [this, watcher, context, answer] {
    watcher->deleteLater();
    RecordingBytes recording = watcher->result();
    if (!recording.error.isEmpty()) return answer({{}, recording.error});
    _engine.get<DeviceIdentity>().getDeviceUniqueId([this, context, answer, recording](const QString& deviceId) {
      const QString cuid = deviceKey(deviceId);
      _client->accessToken(context, [this, context, answer, recording, cuid](RecognitionClient::TokenResult token) {
        if (!token.error.isEmpty()) return answer({{}, token.error});
        if (!token.token) return answer({{}, QStringLiteral("ASR token获取失败")});
        QString base = _client->services.speechBaseUrl;
        while (base.endsWith(QLatin1Char('/'))) base.chop(1);
        if (base.isEmpty()) return answer({{}, QStringLiteral("未配置识别服务")});
        Json body = Json::object();
        body["format"] = "m4a";
        body["rate"] = 16000;
        body["channel"] = 1;
        body["cuid"] = cuid;
        body["token"] = *token.token;
        body["speech"] = recording.bytes.toBase64().toStdString();
        body["len"] = recording.bytes.size();
        RecognitionClient::Request request;
        request.url = base + QStringLiteral("/server_api");
        request.headers = {{"Content-Type", "application/json"}, {"Accept", "application/json"}};
        request.postBody = json::dumpBytes(body);
        request.timeoutMs = _client->services.speechTimeoutMs;
        _client->send(request, context, [answer](RecognitionClient::HttpReply reply) {
          if (!reply.error.isEmpty()) return answer({{}, reply.error});
          QString parseError;
          const std::optional<Json> value = json::parse(reply.body, &parseError);
          if (!value) return answer({{}, QStringLiteral("FormatException: ") + parseError});
          logLine(QStringLiteral("ASR Response: ") + json::dump(*value));
          const Json empty = Json::object();
          const Json& map = value->is_object() ? *value : empty;
          const auto errNo = map.find("err_no");
          const auto result = map.find("result");
          if (errNo != map.end() && errNo->is_number() && errNo->get<double>() == 0 && result != map.end() &&
              result->is_array()) {
            QStringList lines;
            for (const Json& item : *result) lines.append(RecognitionClient::valueText(item));
            return answer({lines.join(QLatin1Char('\n')), {}});
          }
          const auto message = map.find("err_msg");
          answer({{}, message != map.end() ? RecognitionClient::valueText(*message) : QStringLiteral("语音识别失败")});
        });
      });
    });
  });
  watcher->setFuture(QtConcurrent::run(&readRecording, path));
}
