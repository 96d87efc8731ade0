#include "ai/entry/ai_floating_button.h"

void AiFloatingButton::showAIPopover(const QString& initText, const QList<Json>& initImages) {
  _open = true;
  Q_EMIT popoverChanged();
  Q_EMIT payloadHandedIn(initImages, initText);
}

void AiFloatingButton::showVoiceInput() {
  _open = true;
  _voiceInput = true;
  Q_EMIT popoverChanged();
  Q_EMIT voiceInputStarted();
}

void AiFloatingButton::closePopover() {
  _open = false;
  _voiceInput = false;
  Q_EMIT popoverChanged();
}

void AiFloatingButton::addCapturedImage(const Json& capture) {
  if (!_open) return;
  Q_EMIT popoverChanged();
  Q_EMIT payloadHandedIn({capture}, {});
}
