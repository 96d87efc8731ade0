#include "desktop/ui/desktop_list_header_layout.h"

#include "app/theme/theme_provider.h"
#include "common/ov_selector_style.h"
#include "common/ui/ov_view_mode_toggle.h"
#include "engine/engine.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

DesktopListHeaderLayout::DesktopListHeaderLayout(Engine& engine, const Args& args)
    : DesktopListHeaderLayout(
          std::ceil(QFontMetricsF(engine.get<ThemeProvider>().font(18, 600)).horizontalAdvance(args.title)), args) {}

DesktopListHeaderLayout::DesktopListHeaderLayout(double t, const Args& args) {
  const double title = args.maxTitleWidth ? std::clamp(t, 0.0, *args.maxTitleWidth) : t;
  const double back = args.hasBackButton ? 36 : 0;
  const double natural = 32 + title + args.titleTrailingWidth + back;
  const double minimum = 32 + std::min(t, 24.0) + args.titleTrailingWidth + back;
  const double compactToggle = OvViewModeToggle::preferredWidth(OvSelectorStyle::touch, true);
  const double fullToggle = OvViewModeToggle::preferredWidth(OvSelectorStyle::touch, false);
  double leading = natural;
  const double besideCompact = args.availableWidth - args.actionsWidth - compactToggle;
  // A long title gives way to the compact toggle while its shortest form still fits.
  if (args.showViewToggle && minimum <= besideCompact) leading = std::min(leading, besideCompact);
  const double remaining = args.availableWidth - leading - args.actionsWidth;
  compactViews = args.showViewToggle && remaining < fullToggle;
  wrapViews = args.showViewToggle && remaining < compactToggle;
  leadingWidth = wrapViews ? args.availableWidth - args.actionsWidth : leading;
}
