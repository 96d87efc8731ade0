#pragma once

#include "utils/json.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class Engine;

// The entry point to the assistant panel of one engine. It keeps whether the
// panel is open and hands the text, pictures and
// voice requests on to the engine's conversation (connected where the
// assistant is installed); the panel's screen observes both.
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

  [[nodiscard]] bool voiceInputRequested() const { return _voiceInput; }

  // Whether a screen to anchor a new panel at is shown (set where the assistant
  // is installed; unset, one always is). Without one nothing opens.
  std::function<bool()> anchorShown;

 Q_SIGNALS:
  void popoverChanged();
  // Text and pictures for the conversation's input (a text may be empty).
  void payloadHandedIn(const QList<Json>& images, const QString& text);
  void voiceInputStarted();

 private:
  bool _open = false;
  bool _voiceInput = false;
};
