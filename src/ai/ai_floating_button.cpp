#include "ai/ai_floating_button.h"

#include "ai/ai_panel_session.h"
#include "engine/engine.h"

const QString& AiFloatingButton::pendingText() const { return _engine.get<AiPanelSession>().inputText(); }

const QList<Json>& AiFloatingButton::pendingImages() const { return _engine.get<AiPanelSession>().pendingImages(); }

void AiFloatingButton::showAIPopover(const QString& initText, const QList<Json>& initImages) {
  _open = true;
  _engine.get<AiPanelSession>().applyInitialPayload(initImages, initText);
  Q_EMIT popoverChanged();
}

void AiFloatingButton::showVoiceInput() {
  _open = true;
  _voiceInput = true;
  Q_EMIT popoverChanged();
  _engine.get<AiPanelSession>().handleVoiceInput();
}

void AiFloatingButton::closePopover() {
  // The conversation and a running submission stay: a panel opened again shows them.
  _open = false;
  _voiceInput = false;
  Q_EMIT popoverChanged();
}

void AiFloatingButton::addCapturedImage(const Json& capture) {
  if (!_open) return;
  _engine.get<AiPanelSession>().addCapturedImage(capture);
  Q_EMIT popoverChanged();
}
