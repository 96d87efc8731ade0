#pragma once

#include <QSet>
#include <QString>

#include <optional>

class Engine;

// What the assistant panel's clipboard detection has already offered, so the
// same clipboard content is not offered twice in a run, and very short texts
// never. One per window engine, kept for the engine's life; nothing on disk.
class ContentDetectionManager final {
 public:
  explicit ContentDetectionManager(Engine&) {}

  void markClipboardTextPrompted(const QString& text);
  // True for a trimmed text of 5 characters or fewer, or one offered before.
  [[nodiscard]] bool isClipboardTextAlreadyPrompted(const QString& text) const;
  // Pictures count as the same when their byte lengths are.
  void markClipboardImagePrompted(qint64 byteLength) { _lastImageBytes = byteLength; }
  [[nodiscard]] bool isClipboardImageAlreadyPrompted(qint64 byteLength) const {
    return _lastImageBytes && *_lastImageBytes == byteLength;
  }

 private:
  QSet<size_t> _promptedClipboardHashes;
  std::optional<qint64> _lastImageBytes;
};
