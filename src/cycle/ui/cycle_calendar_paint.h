#pragma once

#include "cycle/core/cycle_model.h"

#include <QColor>
#include <QList>
#include <QPainterPath>
#include <QRectF>
#include <QString>

#include <optional>

class QPainter;

// The drawing vocabulary of the cycle calendar that the cell, the day panel
// and the editors share: the marks of a day record, the flow and pain level
// glyph, and the rising wave that fills a period day's disc.

enum class CycleMeasure { flow, pain };

// One mark of a day record.
struct CycleDayMark {
  QString icon;   // a Material icon name
  QString label;  // the spoken text
  std::optional<CycleMeasure> measure;
  int level = 0;
  bool operator==(const CycleDayMark&) const = default;
};

// Flow, pain, symptoms and notes of a record, each only when it applies.
[[nodiscard]] QList<CycleDayMark> cycleDayMarks(const std::optional<CycleDay>& day);

// How much of a level glyph is filled (0 … 1).
[[nodiscard]] double cycleLevelFraction(CycleMeasure measure, int level);
// The drop (flow) or bolt (pain) on a 16 × 16 grid scaled into `box`, filled from
// the bottom by its level; pain at level 1 ("不痛") is a circle with a dash.
void paintCycleLevelMark(QPainter& p, const QRectF& box, CycleMeasure measure, int level, const QColor& color);

// The area under the wave that rises through a period day's disc of `size` at
// eased progress `t` (0 … 1); the whole disc once t reaches 1.
[[nodiscard]] QPainterPath cycleWaveFill(const QSizeF& size, double t, int dayOfMonth);
