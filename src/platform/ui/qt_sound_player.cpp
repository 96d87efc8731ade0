#include "platform/ui/qt_sound_player.h"

#include "reminders/reminder_sound.h"

#include <QApplication>
#include <QAudioOutput>
#include <QFile>
#include <QMediaPlayer>
#include <QSoundEffect>
#include <QUrl>

namespace {

QUrl soundUrl(const QString& file) {
  return file.startsWith(QLatin1String(":/")) ? QUrl(QStringLiteral("qrc") + file) : QUrl::fromLocalFile(file);
}

}  // namespace

QtSoundPlayer::QtSoundPlayer() = default;

QtSoundPlayer::~QtSoundPlayer() { stop(); }

bool QtSoundPlayer::play(const QString& file, bool loop) {
  stop();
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
