#include "ai/ai_floating_button.h"

void AiFloatingButton::showAIPopover(const QString& initText, const QList<Json>& initImages) {
  _open = true;
  if (!initText.isEmpty()) _pendingText = initText;
  _pendingImages += initImages;
  Q_EMIT popoverChanged();
}

void AiFloatingButton::showVoiceInput() {
  _open = true;
  _voiceInput = true;
  Q_EMIT popoverChanged();
}

void AiFloatingButton::closePopover() {
  _open = false;
  _voiceInput = false;
  _pendingText.clear();
  _pendingImages.clear();
  Q_EMIT popoverChanged();
}

void AiFloatingButton::addCapturedImage(const Json& capture) {
  if (!_open) return;
  _pendingImages << capture;
  Q_EMIT popoverChanged();
}
