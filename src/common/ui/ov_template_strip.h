#pragma once

#include <QColor>
#include <QList>
#include <QString>

#include <functional>

class Engine;
class OvSideScrollArea;
class QPainter;
class QRectF;
class QWidget;

// One chip of a template strip: its name, its colour, and what paints its
// 48 × 48 tile (the tinted square with the icon) into `box`.
struct OvTemplateChip {
  QString name;
  QColor color;
  std::function<void(QPainter& painter, const QRectF& box, bool hovered)> paintTile;
};

// The quick-create strip of templates: one row, 84 px high, of 80 px wide chips
// 10 px apart, each its tile above its name on one centred line (cut with an
// ellipsis). The row scrolls sideways, by the wheel, by the round buttons at the
// edges beyond which more chips lie, and to the chip the keyboard focuses; a
// click or Space on a chip calls `tapped` with its index.
[[nodiscard]] OvSideScrollArea* makeOvTemplateStrip(Engine& engine, const QList<OvTemplateChip>& chips,
                                                    std::function<void(int index)> tapped, QWidget* parent = nullptr);
