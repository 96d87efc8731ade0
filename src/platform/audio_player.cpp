#include "platform/audio_player.h"

#include "platform/media_playback.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QTimer>
#include <QUrl>

namespace {

// QMediaPlayer over QAudioOutput, made on the first play: where Qt Multimedia
// cannot play (missing plugins or output) the backend would crash, so nothing
// is made and the play fails.
class QtAudioPlayer final : public AudioPlayer {
 public:
  void play(const QString& path) override {
    stop();
    ++_run;
    _playing = true;
    if (const QString reason = media_playback::unavailableReason(); !reason.isEmpty()) {
      fail(reason);
      return;
    }
    if (!_media) {
      _media = std::make_unique<QMediaPlayer>();
      _output = std::make_unique<QAudioOutput>();
      _media->setAudioOutput(_output.get());
      connect(_media.get(), &QMediaPlayer::positionChanged, this, &AudioPlayer::positionChanged);
      connect(_media.get(), &QMediaPlayer::durationChanged, this, &AudioPlayer::durationChanged);
      connect(_media.get(), &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        if (!_playing) return;
        if (status == QMediaPlayer::EndOfMedia) {
          _playing = false;
          Q_EMIT finished();
        } else if (status == QMediaPlayer::InvalidMedia) {
          fail(_media->errorString().isEmpty() ? QStringLiteral("无法播放该录音") : _media->errorString());
        }
      });
      connect(_media.get(), &QMediaPlayer::errorOccurred, this,
              [this](QMediaPlayer::Error, const QString& text) { fail(text.isEmpty() ? QStringLiteral("无法播放该录音") : text); });
    }
    _media->setSource(QUrl::fromLocalFile(path));
    _media->play();
  }

  void stop() override {
    ++_run;
    _playing = false;
    if (_media) _media->stop();
  }

 private:
  // Told once per play, and not after a stop or another play.
  void fail(const QString& error) {
    if (!_playing) return;
    _playing = false;
    if (_media) _media->stop();
    QTimer::singleShot(0, this, [this, error, run = _run] {
      if (run == _run) Q_EMIT failed(error);
    });
  }

  std::unique_ptr<QMediaPlayer> _media;
  std::unique_ptr<QAudioOutput> _output;
  bool _playing = false;
  int _run = 0;
};

}  // namespace

std::unique_ptr<AudioPlayer> AudioPlayer::createDefault() { return std::make_unique<QtAudioPlayer>(); }
