#pragma once

#include "platform/sound_player.h"

#include <memory>

class QSoundEffect;

// Qt Multimedia's low-latency effect player.
class QtSoundPlayer final : public SoundPlayer {
 public:
  QtSoundPlayer();
  ~QtSoundPlayer() override;
  bool play(const QString& file, bool loop) override;
  void stop() override;
  void beep() override;

 private:
  std::unique_ptr<QSoundEffect> _effect;
};
