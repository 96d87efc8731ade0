#include "almanac/ui/almanac_paper_palette.h"

#include <QPalette>
#include <QWidget>

#include "utils/color_ops.h"

AlmanacPaperPalette AlmanacPaperPalette::of(const ColorScheme& scheme) {
  AlmanacPaperPalette p;
  p.dark = scheme.isDark();
  p.text = scheme.onSurface;
  p.mutedText = scheme.onSurfaceVariant;
  if (!p.dark) {
    p.paper = QColor(0xFFFFF9F0u);
    p.box = Qt::white;
    p.border = QColor(0xFFE0C89Au);
    p.accent = QColor(0xFFC8860Au);
    p.boardLabel = p.accent;
    p.yiChipFill = QColor(0xFFF0FBF0u);
    p.yiChipText = QColor(0xFF2D6B2Du);
    p.jiChipFill = QColor(0xFFF5F5F5u);
    p.jiChipBorder = QColor(0xFFCCCCCCu);
    p.jiChipText = QColor(0xFF333333u);
  } else {
    p.paper = scheme.surface;
    p.box = scheme.surfaceContainerLow.isValid() ? scheme.surfaceContainerLow : scheme.surface;
    p.border = scheme.outlineVariant;
    p.accent = QColor(0xFFC8860Au);
    p.boardLabel = QColor(0xFFDDC17Au);
    p.yiChipFill = QColor(0xFF1B5E20u);  // Material green 900
    p.yiChipText = QColor(0xFFA5D6A7u);  // green 200
    p.jiChipFill = p.box;
    p.jiChipBorder = scheme.outlineVariant;
    p.jiChipText = scheme.onSurface;
  }
  // The gold of titles and labels and the red of the lunar date and the periods, each
  // in the tone that reads on the paper and on its boxes (the printed red on the
  // light paper already does).
  p.accent = colorops::readableOn(colorops::readableOn(p.accent, p.paper), p.box);
  p.red = colorops::readableOn(colorops::readableOn(p.red, p.paper), p.box);
  if (!p.dark) p.boardLabel = p.accent;
  return p;
}

void almanacPaperGround(QWidget* page, const AlmanacPaperPalette& palette) {
  QPalette ground = page->palette();
  ground.setColor(QPalette::Window, palette.paper);
  page->setPalette(ground);
  page->setAutoFillBackground(true);
}
