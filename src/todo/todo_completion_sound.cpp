#include "todo/todo_completion_sound.h"

#include "engine/engine.h"
#include "platform/media_playback.h"
#include "settings/settings_manager.h"
#include "utils/log.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QPointer>
#include <QTimer>
#include <QUrl>

TodoCompletionSound::TodoCompletionSound(Engine& engine) : _engine(engine) {}

std::optional<QString> TodoCompletionSound::_mapCompletionSoundToAsset(const QString& soundId) {
  static const QStringList known = {QStringLiteral("success"), QStringLiteral("notification"), QStringLiteral("ding"),
                                    QStringLiteral("correct"), QStringLiteral("click")};
  if (!known.contains(soundId)) return std::nullopt;
  return QStringLiteral("audio/todo/%1.m4a").arg(soundId);
}

void TodoCompletionSound::play(bool force, Done done) {
  const auto& settings = _engine.get<SettingsManager>();
  const QString& sound = settings.get(Setting::todoCompletionSound);
  const bool wanted = force || (settings.get(Setting::todoCompletionSoundEnabled) && sound != QLatin1String("none"));
  const auto asset = wanted ? _mapCompletionSoundToAsset(sound) : std::nullopt;
  if (!asset) {
    if (done) QTimer::singleShot(0, this, std::move(done));
    return;
  }
  QPointer<TodoCompletionSound> self(this);
  const bool ownPlayer = !_playAsset;
  auto finished = [self, ownPlayer, done = std::move(done)](const QString& error) {
    if (!error.isEmpty()) {
      logLine(QStringLiteral("播放完成音效失败: ") + error);
      // Told once: the media player is not tried again this run.
      if (self && ownPlayer) self->_unplayable = error;
    }
    if (done) done();
  };
  if (_playAsset) return _playAsset(*asset, std::move(finished));
  if (!_unplayable.isEmpty()) {
    if (done) QTimer::singleShot(0, this, std::move(done));
    return;
  }
  // No player is made where none can play: the backend would crash, not fail.
  if (const QString reason = media_playback::unavailableReason(); !reason.isEmpty())
    return QTimer::singleShot(0, this, [finished = std::move(finished), reason] { finished(reason); });
  playWithMediaPlayer(*asset, std::move(finished));
}

void TodoCompletionSound::playWithMediaPlayer(const QString& assetPath, std::function<void(const QString& error)> done) {
  if (!_todoPlayer) {
    _todoPlayer = new QMediaPlayer(this);
    _todoAudioOutput = new QAudioOutput(this);
    _todoPlayer->setAudioOutput(_todoAudioOutput);
    // Stopping at the end keeps the loaded sound ready for the next completion.
    connect(_todoPlayer, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
      if (status == QMediaPlayer::EndOfMedia) _todoPlayer->stop();
    });
  }
  const QUrl source(QStringLiteral("qrc:/") + assetPath);
  if (_todoPlayer->source() != source) _todoPlayer->setSource(source);
  auto answered = std::make_shared<bool>(false);
  auto answer = [answered, done](const QString& error) {
    if (*answered) return;
    *answered = true;
    if (done) done(error);
  };
  auto* context = new QObject(this);
  connect(_todoPlayer, &QMediaPlayer::playbackStateChanged, context, [answer, context](QMediaPlayer::PlaybackState s) {
    if (s != QMediaPlayer::PlayingState) return;
    answer({});
    context->deleteLater();
  });
  connect(_todoPlayer, &QMediaPlayer::errorOccurred, context, [answer, context](QMediaPlayer::Error, const QString& e) {
    answer(e.isEmpty() ? QStringLiteral("playback error") : e);
    context->deleteLater();
  });
  _todoPlayer->setPosition(0);
  _todoPlayer->play();
}
