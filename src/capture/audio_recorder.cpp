#include "capture/audio_recorder.h"

#include <QAudioDevice>
#include <QAudioInput>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMediaFormat>
#include <QMediaRecorder>
#include <QUrl>

namespace {

class QtAudioRecorder final : public QObject, public AudioRecorder {
 public:
  QtAudioRecorder() {
    _session.setAudioInput(&_input);
    _session.setRecorder(&_recorder);
    QMediaFormat format(QMediaFormat::Mpeg4Audio);
    format.setAudioCodec(QMediaFormat::AudioCodec::AAC);
    _recorder.setMediaFormat(format);
    _recorder.setEncodingMode(QMediaRecorder::ConstantBitRateEncoding);
    _recorder.setAudioBitRate(128'000);
    _recorder.setAudioSampleRate(16'000);
    _recorder.setAudioChannelCount(1);
  }

  bool hasPermission() override { return !QMediaDevices::audioInputs().isEmpty(); }

  void start(const QString& path, std::function<void(QString)> started) override {
    _input.setDevice(QMediaDevices::defaultAudioInput());
    _recorder.setOutputLocation(QUrl::fromLocalFile(path));
    auto pending = std::make_shared<std::function<void(QString)>>(std::move(started));
    auto* guard = new QObject(this);
    const auto answer = [pending, guard](QString error) {
      guard->deleteLater();
      if (auto callback = std::exchange(*pending, nullptr)) callback(std::move(error));
    };
    connect(&_recorder, &QMediaRecorder::recorderStateChanged, guard, [answer](QMediaRecorder::RecorderState state) {
      if (state == QMediaRecorder::RecordingState) answer({});
    });
    connect(&_recorder, &QMediaRecorder::errorOccurred, guard,
            [answer](QMediaRecorder::Error, const QString& text) { answer(text.isEmpty() ? QStringLiteral("录音失败") : text); });
    _recorder.record();
  }

  void stop(std::function<void(std::optional<QString>)> stopped) override {
    const auto location = [this]() -> std::optional<QString> {
      const QUrl url = _recorder.actualLocation();
      if (url.isEmpty()) return std::nullopt;
      return url.toLocalFile();
    };
    if (_recorder.recorderState() == QMediaRecorder::StoppedState) {
      _recorder.stop();
      stopped(location());
      return;
    }
    auto* guard = new QObject(this);
    connect(&_recorder, &QMediaRecorder::recorderStateChanged, guard,
            [guard, location, stopped](QMediaRecorder::RecorderState state) {
              if (state != QMediaRecorder::StoppedState) return;
              guard->deleteLater();
              stopped(location());
            });
    _recorder.stop();
  }

 private:
  QMediaCaptureSession _session;
  QAudioInput _input;
  QMediaRecorder _recorder;
};

}  // namespace

std::unique_ptr<AudioRecorder> AudioRecorder::createDefault() { return std::make_unique<QtAudioRecorder>(); }
