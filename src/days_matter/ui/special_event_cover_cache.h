#pragma once

#include "days_matter/special_event_cover.h"

#include <QHash>
#include <QImage>
#include <QImageReader>

class Engine;

// The decoded cover pictures of one window, by cover key and width (the
// editor's tiles at 280 px, the card's banner at 900 px).
struct SpecialEventCoverCache final {
  explicit SpecialEventCoverCache(Engine&) {}
  QImage picture(const SpecialEventCoverPreset& cover, int width) {
    const QString key = QStringLiteral("special_event_cover_") + cover.key + u'_' + QString::number(width);
    auto it = _pictures.find(key);
    if (it == _pictures.end()) {
      QImageReader reader(QStringLiteral(":/") + cover.imageAsset);
      const QSize size = reader.size();
      if (size.isValid() && size.width() > width) reader.setScaledSize(size.scaled(width, size.height(), Qt::KeepAspectRatio));
      it = _pictures.insert(key, reader.read());  // a failed read stays a null picture: the gradient shows
    }
    return *it;
  }

 private:
  QHash<QString, QImage> _pictures;
};
