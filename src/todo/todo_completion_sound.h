#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class Engine;
class QAudioOutput;
class QMediaPlayer;

// The sound a completed to-do makes (the settings "todoCompletionSoundEnabled" and
// "todoCompletionSound" choose it). A service of each engine.
class TodoCompletionSound final : public QObject {
  Q_OBJECT

 public:
  using Done = std::function<void()>;
  // Plays one sound asset and reports an error text, or empty.
  using AssetPlayer = std::function<void(const QString& assetPath, std::function<void(const QString& error)>)>;

  explicit TodoCompletionSound(Engine& engine);

  // Plays the chosen sound (`force`: even when switched off, as the settings'
  // preview does); `done` runs once playback has started, or when nothing plays.
  // A sound that cannot play (no backend, plugin or output device, or a failed
  // playback) is logged once and from then on skipped.
  void play(bool force = false, Done done = {});
  // The resource of a sound id, or nothing for an unknown one.
  [[nodiscard]] static std::optional<QString> _mapCompletionSoundToAsset(const QString& soundId);

  // Where an asset is played: the media player unless replaced (tests).
  void setAssetPlayer(AssetPlayer player) { _playAsset = std::move(player); }

 private:
  void playWithMediaPlayer(const QString& assetPath, std::function<void(const QString& error)> done);

  Engine& _engine;
  AssetPlayer _playAsset;
  // Why the media player cannot play; empty while it may.
  QString _unplayable;
  QMediaPlayer* _todoPlayer = nullptr;
  QAudioOutput* _todoAudioOutput = nullptr;
};
