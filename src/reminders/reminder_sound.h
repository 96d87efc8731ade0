#pragma once

#include <QByteArray>
#include <QString>

// PCM WAV files of reminder sounds: the checks an imported file must pass,
// and the three built-in cue tones.
namespace ReminderSound {

inline constexpr qint64 maxFileBytes = 8'388'608;
inline constexpr int cueSampleRate = 22'050;

struct Validation {
  bool ok = false;
  qint64 durationMicros = 0;
  QString error;  // the message shown to the user when not ok
};

[[nodiscard]] Validation validate(const QByteArray& bytes);
// A complete mono 16-bit WAV file of the cue tone of `sound` ("gentle",
// "clear", "urgent"; anything else sounds as "clear").
[[nodiscard]] QByteArray cue(const QString& sound);

}  // namespace ReminderSound
