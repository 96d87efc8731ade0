#pragma once

#include <QImage>
#include <QRectF>

class Engine;
class QPainter;
struct ColorScheme;

// The user's avatar as the rail's user entry and the sidebar header draw it.

// The picture of the user record's avatar address once it has arrived; null
// without a record, without an address, or before (the first call fetches it;
// `NetworkImageCache::imageLoaded` tells when it arrives).
[[nodiscard]] QImage currentUserAvatar(Engine& engine);

// A circle in the primary colour at 12 %, covered by `picture` (scaled to
// cover, clipped round) or else holding a person icon of `iconSize`.
void paintUserAvatar(QPainter& p, const QRectF& circle, const ColorScheme& s, double iconSize, const QImage& picture);
