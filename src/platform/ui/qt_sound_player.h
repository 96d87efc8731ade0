#pragma once

#include "platform/sound_player.h"

#include <memory>

class QAudioOutput;
class QMediaPlayer;
class QSoundEffect;

// Qt Multimedia: PCM WAV files through the low-latency effect player (they
// may loop); other formats (the completion sounds) once through the media
// player. Where Qt Multimedia cannot play (no backend, plugin or output
// device) nothing plays, `play` answers false, and that is logged once.
class QtSoundPlayer final : public SoundPlayer {
 public:
  QtSoundPlayer();
  ~QtSoundPlayer() override;
  bool play(const QString& file, bool loop) override;
  void stop() override;
  void beep() override;

 private:
  std::unique_ptr<QSoundEffect> _effect;
  std::unique_ptr<QMediaPlayer> _media;
  std::unique_ptr<QAudioOutput> _output;
  bool _toldUnavailable = false;
};
