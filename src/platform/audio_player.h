#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class Engine;

// Plays one local audio file at a time (the assistant's voice messages). Every
// report arrives on a later turn of the event loop; a file that cannot be played
// ends in `failed` instead of `finished`.
class AudioPlayer : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  ~AudioPlayer() override = default;

  // Plays `path` from its beginning.
  virtual void play(const QString& path) = 0;
  // Stops; no report follows.
  virtual void stop() = 0;

  // The Qt Multimedia player of the default audio output.
  [[nodiscard]] static std::unique_ptr<AudioPlayer> createDefault();

 Q_SIGNALS:
  void positionChanged(qint64 ms);
  void durationChanged(qint64 ms);
  void finished();
  void failed(const QString& error);
};

// Where an engine's screens get their players (an engine service); tests set `make`.
class AudioPlayers final {
 public:
  explicit AudioPlayers(Engine&) {}
  std::function<std::unique_ptr<AudioPlayer>()> make = &AudioPlayer::createDefault;
  [[nodiscard]] std::unique_ptr<AudioPlayer> create() const { return make(); }
};
