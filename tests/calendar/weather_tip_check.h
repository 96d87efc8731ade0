#pragma once

#include "app/theme/theme_provider.h"
#include "common/ui/ov_tooltip.h"
#include "engine/engine.h"
#include "utils/color_ops.h"

#include <QImage>
#include <QRect>
#include <gtest/gtest.h>

namespace calendar_test {

enum class TipSide { above, below };

// The weather badge's tooltip as a user sees it: a dark card (the on-surface
// colour, radius 8, 10 of padding) over the icon, 16 from its centre (above,
// or below where the window has no room above), and text that reads on it.
inline void expectDarkWeatherTip(Engine& engine, const OvTooltipPopup* card, const QString& message,
                                 const QRect& iconGlobal, TipSide side = TipSide::above) {
  ASSERT_TRUE(card) << "no tooltip over the weather icon";
  EXPECT_EQ(card->text().message.toStdString(), message.toStdString());
  const auto& scheme = engine.get<ThemeProvider>().scheme();
  const OvTooltipLook look = card->look();
  EXPECT_EQ(look.fill, scheme.onSurface);
  EXPECT_EQ(look.textColor, scheme.onInverseSurface);
  EXPECT_EQ(look.radius, 8);
  EXPECT_EQ(look.padding, 10);
  const QRect box = card->cardGeometry();
  if (side == TipSide::above) EXPECT_EQ(box.bottom() + 1, iconGlobal.center().y() - 16) << "16 above the icon";
  else EXPECT_EQ(box.top(), iconGlobal.center().y() + 16) << "16 below the icon";
  // Centred on it, unless the window's edge holds it in.
  EXPECT_LE(box.left(), iconGlobal.left());
  EXPECT_GE(box.right(), iconGlobal.right());
  // As painted: the padding is the fill, and the text stands out from it.
  const QImage shot = const_cast<OvTooltipPopup*>(card)->grab().toImage();
  const QPoint inset = box.topLeft() - card->geometry().topLeft();
  const QColor padding = shot.pixelColor(inset + QPoint(4, box.height() / 2));
  EXPECT_LE(std::abs(padding.lightness() - scheme.onSurface.lightness()), 3) << padding.name().toStdString();
  double best = 1;
  for (int y = inset.y() + 10; y < inset.y() + box.height() - 10; ++y)
    for (int x = inset.x() + 10; x < inset.x() + box.width() - 10; ++x)
      best = std::max(best, colorops::contrast(shot.pixelColor(x, y), scheme.onSurface));
  EXPECT_GE(best, 4.5) << "the text reads on the dark card";
}

}  // namespace calendar_test
