#pragma once

#include <QString>

// Plays one sound at a time: a WAV file once or looping, or the desktop's beep.
class SoundPlayer {
 public:
  virtual ~SoundPlayer() = default;
  // False when the file cannot be played (missing, not a PCM WAV).
  virtual bool play(const QString& file, bool loop) = 0;
  virtual void stop() = 0;
  virtual void beep() = 0;
};
