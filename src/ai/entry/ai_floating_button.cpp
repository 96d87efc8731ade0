#include "ai/entry/ai_floating_button.h"

#include "utils/log.h"

void AiFloatingButton::showAIPopover(const QString& initText, const QList<Json>& initImages) {
  // An open panel is its own anchor; a new one needs a screen to stand by.
  if (!_open && anchorShown && !anchorShown()) {
    logLine(QStringLiteral("showAIPopover: no context (anchor not mounted yet)"));
    return;
  }
  logLine(QStringLiteral("showAIPopover: ") + initText + QStringLiteral(", images: ") + QString::number(initImages.size()));
  _open = true;
  Q_EMIT popoverChanged();
  Q_EMIT payloadHandedIn(initImages, initText);
}

void AiFloatingButton::showVoiceInput() {
  logLine(QStringLiteral("showVoiceInput called"));
  if (!_open) showAIPopover();
  if (!_open) return;  // no panel appeared: no voice input either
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
