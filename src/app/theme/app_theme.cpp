#include "app/theme/app_theme.h"

#include "utils/color_ops.h"

using colorops::at;

namespace {

TextStyle style(const QColor& c, double size, int weight = 400, double lineHeight = 0) {
  return TextStyle{c, size, weight, lineHeight};
}

// Opacity on top of the colour's own alpha (the "c at 87 %" of text styles).
QColor withOpacity(const QColor& c, double opacity) { return at(c, c.alphaF() * opacity); }

void buildAppTextTheme(AppTheme& t) {
  const QColor c = t.scheme.onSurface;
  t.titleLarge = style(c, 20, 700);
  t.titleMedium = style(c, 16, 700);
  t.titleSmall = style(withOpacity(c, 0.87), 14);
  t.bodyLarge = style(c, 16);
  t.bodyMedium = style(withOpacity(c, 0.87), 14);
  t.bodySmall = style(withOpacity(c, 0.70), 12);
  t.labelLarge = style(c, 14, 500, 1.4);
  t.labelMedium = style(withOpacity(c, 0.82), 12, 500);
  t.labelSmall = style(withOpacity(c, 0.72), 11, 500);
}

AppTheme buildCommon(const ColorScheme& s) {
  AppTheme t;
  t.scheme = s;
  t.pageBackground = s.background;
  t.canvasColor = s.surface;
  t.cardColor = s.surfaceContainerLow;
  t.menuBackground = s.surfaceContainer;
  t.sheetBackground = s.surfaceContainerLow;
  buildAppTextTheme(t);
  t.tooltip = buildOvTooltipTheme(s);
  t.appBarBackground = s.surface;
  t.appBarForeground = s.onSurface;
  t.appBarIcon = s.onSurface;  // the chrome colour
  t.appBarTitle = style(s.onSurface, 16, 700);
  t.divider = s.outlineVariant;
  t.dialogRadius = 12;
  t.dialogTitle = t.titleMedium;
  t.dialogContent = t.bodyMedium;
  t.iconButtonForeground = s.onSurface;
  t.iconButtonDisabledForeground = at(s.onSurface, 0.38);
  t.iconButtonOverlay = QColor(Qt::transparent);
  t.elevatedBackground = s.primary;
  t.elevatedForeground = s.onPrimary;
  t.outlinedBorder = s.outline;
  t.outlinedForeground = s.onSurface;
  t.textButtonForeground = s.primary;
  t.buttonDisabledForeground = at(s.onSurface, 0.38);
  t.filledButtonDisabledBackground = at(s.onSurface, 0.12);
  t.switchThumbSelected = s.primary;
  t.switchTrackSelected = at(s.primary, 100 / 255.0);
  return t;
}

}  // namespace

OvTooltipTheme buildOvTooltipTheme(const ColorScheme& s) {
  OvTooltipTheme t;
  t.text = style(colorops::opaque(s.onSurface), 12, 400, 1.5);
  t.background = colorops::opaque(s.surface);
  t.border = at(s.outlineVariant, 0.8);
  t.shadow = at(s.shadow.isValid() ? s.shadow : QColor(Qt::black), 0.14);
  return t;
}

AppTheme buildLightTheme(const ColorScheme& s) {
  AppTheme t = buildCommon(s);
  t.dialogBackground = s.surfaceContainerHighest.isValid() ? s.surfaceContainerHighest : s.surface;
  t.splashColor = QColor::fromRgba(0x66C8C8C8u);  // the toolkit's default splash of a light theme
  t.switchThumbUnselected = at(s.onSurface, 200 / 255.0);
  t.switchTrackUnselected = at(s.onSurface, 50 / 255.0);
  t.checkboxBorder = at(s.onSurface, 0.54);
  t.checkboxDisabledBorder = at(s.onSurface, 0.38);
  t.inputLabel = at(s.onSurface, 0.6);
  t.inputFloatingLabel = QColor(0xFF2196F3u);  // the Material palette's blue 500
  t.inputHint = at(s.onSurface, 0.6);
  t.inputBorder = s.outline;
  t.inputFocusedBorder = QColor(0xFF2196F3u);
  t.inputErrorBorder = QColor(0xFFF44336u);         // red 500
  t.inputFocusedErrorBorder = QColor(0xFFFF5252u);  // red accent A200
  return t;
}

AppTheme buildDarkTheme(const ColorScheme& s) {
  AppTheme t = buildCommon(s);
  t.dialogBackground = s.surface;
  t.splashColor = QColor::fromRgba(0x40CCCCCCu);  // the toolkit's default splash of a dark theme
  t.dialogTitle = style(s.onSurface, 16, 700);
  t.dialogContent = style(withOpacity(s.onSurface, 0.87), 14);
  t.iconButtonOverlay = at(s.primary, 0.08);
  t.switchThumbUnselected = at(s.onSurface, 180 / 255.0);
  t.switchTrackUnselected = at(s.onSurface, 60 / 255.0);
  t.checkboxBorder = at(s.onSurface, 0.72);
  t.checkboxDisabledBorder = at(s.onSurface, 0.38);
  t.checkboxBorderWidth = 1.25;
  t.inputLabel = withOpacity(s.onSurface, 0.70);
  t.inputFloatingLabel = s.primary;
  t.inputHint = withOpacity(s.onSurface, 0.50);
  t.inputBorder = s.outline;
  t.inputFocusedBorder = s.primary;
  t.inputErrorBorder = s.error;
  t.inputFocusedErrorBorder = withOpacity(s.error, 0.80);
  return t;
}

namespace {

// Exact at both ends, so a finished animation shows the target theme itself.
double lerp(double a, double b, double t) { return a * (1 - t) + b * t; }

// Blends the listed colour and number members of a and b into `out`, which already
// holds the nearer of the two for everything else.
template <typename T>
void lerpMembers(T& out, const T& a, const T& b, double t, std::initializer_list<QColor T::*> colors,
                 std::initializer_list<double T::*> numbers = {}) {
  for (QColor T::*c : colors)
    if ((a.*c).isValid() && (b.*c).isValid()) out.*c = colorops::mix(a.*c, b.*c, t);
  for (double T::*n : numbers) out.*n = lerp(a.*n, b.*n, t);
}

TextStyle lerpTextStyle(const TextStyle& a, const TextStyle& b, double t) {
  TextStyle out = t < 0.5 ? a : b;
  lerpMembers(out, a, b, t, {&TextStyle::color}, {&TextStyle::size, &TextStyle::lineHeight});
  return out;
}

}  // namespace

ColorScheme lerpColorScheme(const ColorScheme& a, const ColorScheme& b, double t) {
  using S = ColorScheme;
  S out = t < 0.5 ? a : b;
  lerpMembers(out, a, b, t,
              {&S::primary,
               &S::onPrimary,
               &S::primaryContainer,
               &S::onPrimaryContainer,
               &S::secondary,
               &S::onSecondary,
               &S::secondaryContainer,
               &S::onSecondaryContainer,
               &S::tertiary,
               &S::onTertiary,
               &S::tertiaryContainer,
               &S::onTertiaryContainer,
               &S::error,
               &S::onError,
               &S::errorContainer,
               &S::onErrorContainer,
               &S::background,
               &S::onBackground,
               &S::surface,
               &S::onSurface,
               &S::surfaceDim,
               &S::surfaceBright,
               &S::surfaceContainerLowest,
               &S::surfaceContainerLow,
               &S::surfaceContainer,
               &S::surfaceContainerHigh,
               &S::surfaceContainerHighest,
               &S::surfaceVariant,
               &S::onSurfaceVariant,
               &S::outline,
               &S::outlineVariant,
               &S::shadow,
               &S::scrim,
               &S::inverseSurface,
               &S::onInverseSurface,
               &S::inversePrimary,
               &S::surfaceTint});
  return out;
}

AppTheme lerpAppTheme(const AppTheme& a, const AppTheme& b, double t) {
  using A = AppTheme;
  A out = t < 0.5 ? a : b;
  out.scheme = lerpColorScheme(a.scheme, b.scheme, t);
  lerpMembers(out, a, b, t,
              {&A::pageBackground,
               &A::canvasColor,
               &A::cardColor,
               &A::menuBackground,
               &A::sheetBackground,
               &A::splashColor,
               &A::appBarBackground,
               &A::appBarForeground,
               &A::appBarIcon,
               &A::divider,
               &A::dialogBackground,
               &A::iconButtonForeground,
               &A::iconButtonDisabledForeground,
               &A::iconButtonOverlay,
               &A::elevatedBackground,
               &A::elevatedForeground,
               &A::outlinedBorder,
               &A::outlinedForeground,
               &A::textButtonForeground,
               &A::buttonDisabledForeground,
               &A::filledButtonDisabledBackground,
               &A::switchThumbSelected,
               &A::switchTrackSelected,
               &A::switchThumbUnselected,
               &A::switchTrackUnselected,
               &A::checkboxBorder,
               &A::checkboxDisabledBorder,
               &A::inputLabel,
               &A::inputFloatingLabel,
               &A::inputHint,
               &A::inputBorder,
               &A::inputFocusedBorder,
               &A::inputErrorBorder,
               &A::inputFocusedErrorBorder},
              {&A::appBarIconSize, &A::dividerThickness, &A::dialogRadius, &A::buttonRadius, &A::checkboxBorderWidth});
  for (TextStyle A::*s : {&A::titleLarge, &A::titleMedium, &A::titleSmall, &A::bodyLarge, &A::bodyMedium, &A::bodySmall,
                          &A::labelLarge, &A::labelMedium, &A::labelSmall, &A::appBarTitle, &A::dialogTitle,
                          &A::dialogContent})
    out.*s = lerpTextStyle(a.*s, b.*s, t);

  using T = OvTooltipTheme;
  out.tooltip.text = lerpTextStyle(a.tooltip.text, b.tooltip.text, t);
  lerpMembers(out.tooltip, a.tooltip, b.tooltip, t, {&T::background, &T::border, &T::shadow},
              {&T::borderWidth, &T::radius, &T::shadowOffsetY, &T::shadowBlur, &T::maxWidth, &T::paddingH,
               &T::paddingV, &T::windowMargin, &T::verticalOffset});
  return out;
}
