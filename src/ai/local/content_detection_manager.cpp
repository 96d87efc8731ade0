#include "ai/local/content_detection_manager.h"

#include <QHash>

void ContentDetectionManager::markClipboardTextPrompted(const QString& text) {
  _promptedClipboardHashes.insert(qHash(text.trimmed()));
}

bool ContentDetectionManager::isClipboardTextAlreadyPrompted(const QString& text) const {
  const QString t = text.trimmed();
  return t.size() <= 5 || _promptedClipboardHashes.contains(qHash(t));
}
