#pragma once

#include <QWidget>

#include <memory>

class AudioPlayer;
class Engine;
class QToolButton;

// A recorded question in the conversation: a bubble with a play or stop button
// and the length in seconds, filled from the left as it plays, wider for longer
// recordings (96 to 360). Each message has its own player; a file that cannot be
// played puts the bubble back to its start and says so in a toast.
class VoiceMessageWidget final : public QWidget {
  Q_OBJECT

 public:
  VoiceMessageWidget(Engine& engine, QString voicePath, int duration, QWidget* parent = nullptr);
  ~VoiceMessageWidget() override;

  // The bubble's width for a length of `seconds` (clamped to 1 … 60).
  [[nodiscard]] static double bubbleWidth(int seconds);
  // The known length: the player's once it has told one, else the recorded one.
  [[nodiscard]] int knownSeconds() const;
  // The played part, 0 … 1.
  [[nodiscard]] double playedFraction() const;
  [[nodiscard]] bool isPlaying() const { return _isPlaying; }
  [[nodiscard]] QToolButton* button() const { return _button; }
  [[nodiscard]] QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void play();
  void stop();
  void reset();
  void refresh();

  Engine& _engine;
  QString _voicePath;
  int _duration;
  std::unique_ptr<AudioPlayer> _player;
  QToolButton* _button = nullptr;
  bool _isPlaying = false;
  qint64 _positionMs = 0;
  qint64 _totalMs = 0;
};
