#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// Records the microphone to a file: AAC-LC in MPEG-4 (".m4a"), 128 kbit/s,
// 16 kHz, mono, as the speech service is told. Gain, echo and noise switches and
// pausing on interruptions have no control on Linux.
class AudioRecorder {
 public:
  virtual ~AudioRecorder() = default;
  // Whether an audio input may be used (on Linux: whether one exists).
  [[nodiscard]] virtual bool hasPermission() = 0;
  // Starts writing to `path`; `started` gets "" once recording runs, else the failure.
  virtual void start(const QString& path, std::function<void(QString error)> started) = 0;
  // Stops; `stopped` gets the finished file's path, or none when nothing was recorded.
  virtual void stop(std::function<void(std::optional<QString> path)> stopped) = 0;

  // The Qt Multimedia recorder of the system's default audio input.
  [[nodiscard]] static std::unique_ptr<AudioRecorder> createDefault();
};
