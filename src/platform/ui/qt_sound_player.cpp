#include "platform/ui/qt_sound_player.h"

#include "platform/media_playback.h"
#include "reminders/reminder_sound.h"
#include "utils/log.h"

#include <QApplication>
#include <QAudioOutput>
#include <QFile>
#include <QMediaPlayer>
#include <QSoundEffect>
#include <QUrl>

#include <utility>

namespace {

QUrl soundUrl(const QString& file) {
  return file.startsWith(QLatin1String(":/")) ? QUrl(QStringLiteral("qrc") + file) : QUrl::fromLocalFile(file);
}

}  // namespace

QtSoundPlayer::QtSoundPlayer() = default;

QtSoundPlayer::~QtSoundPlayer() { stop(); }

bool QtSoundPlayer::play(const QString& file, bool loop) {
  stop();
  // No player is made where none can play: the backend would crash, not fail.
  if (const QString reason = media_playback::unavailableReason(); !reason.isEmpty()) {
    if (!std::exchange(_toldUnavailable, true)) logLine(QStringLiteral("[Sound] 无法播放声音，已跳过: ") + reason);
    return false;
  }
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly) || f.size() > ReminderSound::maxFileBytes) return false;
  const QByteArray head = f.read(12);
  if (head.startsWith("RIFF")) {
    // Only files that read as PCM WAV reach the effect player; anything
    // else would fail later and silently.
    f.seek(0);
    if (!ReminderSound::validate(f.readAll()).ok) return false;
    _effect = std::make_unique<QSoundEffect>();
    _effect->setSource(soundUrl(file));
    _effect->setLoopCount(loop ? QSoundEffect::Infinite : 1);
    _effect->play();
    return true;
  }
  if (loop) return false;
  if (!_media) {
    _media = std::make_unique<QMediaPlayer>();
    _output = std::make_unique<QAudioOutput>();
    _media->setAudioOutput(_output.get());
  }
  _media->setSource(soundUrl(file));
  _media->play();
  return true;
}

void QtSoundPlayer::stop() {
  if (_effect) _effect->stop();
  _effect.reset();
  if (_media) _media->stop();
}

void QtSoundPlayer::beep() { QApplication::beep(); }
