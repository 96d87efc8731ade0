#pragma once

#include "utils/json.h"

#include <QList>
#include <QObject>
#include <QString>

class Engine;

// The entry point to the assistant panel of one engine. It keeps whether the
// panel is open and what it was opened with; the panel's screen observes it.
class AiFloatingButton final : public QObject {
  Q_OBJECT

 public:
  explicit AiFloatingButton(Engine&) {}

  // Opens the panel with an initial text or images; an open panel receives them.
  void showAIPopover(const QString& initText = {}, const QList<Json>& initImages = {});
  // Opens the panel when needed and starts voice input.
  void showVoiceInput();
  void closePopover();
  // The open panel's state: no state means the panel is closed.
  [[nodiscard]] bool isPopoverOpen() const { return _open; }
  // Adds a screen capture to the open panel's pending attachments.
  void addCapturedImage(const Json& capture);

  [[nodiscard]] const QString& pendingText() const { return _pendingText; }
  [[nodiscard]] const QList<Json>& pendingImages() const { return _pendingImages; }
  [[nodiscard]] bool voiceInputRequested() const { return _voiceInput; }

 Q_SIGNALS:
  void popoverChanged();

 private:
  bool _open = false;
  bool _voiceInput = false;
  QString _pendingText;
  QList<Json> _pendingImages;
};
