#include "common/ui/ov_divider.h"

#include "app/theme/color_scheme.h"

#include <QFrame>
#include <QPalette>

QFrame* ovDivider(const ColorScheme& s, QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFixedHeight(1);
  line->setAutoFillBackground(true);
  QPalette pal = line->palette();
  pal.setColor(QPalette::Window, s.outlineVariant);
  line->setPalette(pal);
  return line;
}
