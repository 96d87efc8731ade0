#include "platform/ui/qt_sound_player.h"

#include "reminders/reminder_sound.h"

#include <QApplication>
#include <QFile>
#include <QSoundEffect>
#include <QUrl>

QtSoundPlayer::QtSoundPlayer() = default;
QtSoundPlayer::~QtSoundPlayer() = default;

bool QtSoundPlayer::play(const QString& file, bool loop) {
  stop();
  // Only files that read as PCM WAV are handed to the player; anything else
  // would fail later and silently.
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly) || f.size() > ReminderSound::maxFileBytes) return false;
  if (!ReminderSound::validate(f.readAll()).ok) return false;
  _effect = std::make_unique<QSoundEffect>();
  _effect->setSource(file.startsWith(QLatin1String(":/")) ? QUrl(QStringLiteral("qrc") + file) : QUrl::fromLocalFile(file));
  _effect->setLoopCount(loop ? QSoundEffect::Infinite : 1);
  _effect->play();
  return true;
}

void QtSoundPlayer::stop() {
  if (_effect) _effect->stop();
  _effect.reset();
}

void QtSoundPlayer::beep() { QApplication::beep(); }
