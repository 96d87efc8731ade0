#pragma once

#include "utils/json.h"

#include <QList>
#include <QObject>
#include <QString>

class Engine;

// The entry point to the assistant panel of one engine: whether the panel is
// open; what it is opened with goes to the engine's conversation
// (AiPanelSession), which the panel's screen observes.
class AiFloatingButton final : public QObject {
  Q_OBJECT

 public:
  explicit AiFloatingButton(Engine& engine) : _engine(engine) {}

  // Opens the panel with an initial text or images; an open panel receives them.
  void showAIPopover(const QString& initText = {}, const QList<Json>& initImages = {});
  // Opens the panel when needed and starts voice input.
  void showVoiceInput();
  void closePopover();
  // The open panel's state: no state means the panel is closed.
  [[nodiscard]] bool isPopoverOpen() const { return _open; }
  // Adds a screen capture to the open panel's pending attachments.
  void addCapturedImage(const Json& capture);

  [[nodiscard]] const QString& pendingText() const;
  [[nodiscard]] const QList<Json>& pendingImages() const;
  [[nodiscard]] bool voiceInputRequested() const { return _voiceInput; }

 Q_SIGNALS:
  void popoverChanged();

 private:
  Engine& _engine;
  bool _open = false;
  bool _voiceInput = false;
};
