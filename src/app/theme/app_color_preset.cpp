#include "app/theme/app_color_preset.h"

#include "utils/color_ops.h"

#include <optional>

namespace theme_detail {

QColor onColor(const QColor& c) {
  // White on the darker colours, unless it stands under 3:1 there (a light indigo).
  const bool dark = colorops::luminance(c) > 0.32 || colorops::contrast(QColor(Qt::white), c) < 3.0;
  return dark ? QColor(0xFF1A1B1Eu) : QColor(Qt::white);
}

QColor lighten(const QColor& c, double t) { return colorops::mix(c, QColor(0xFFFFFFFFu), t); }

}  // namespace theme_detail

namespace {

using theme_detail::lighten;
using theme_detail::onColor;

QColor argb(unsigned v) { return QColor::fromRgba(v); }

// Fills the roles a scheme leaves unset the way the toolkit derives them.
void fillDerivedRoles(ColorScheme& s) {
  s.tertiary = s.secondary;
  s.onTertiary = s.onSecondary;
  s.tertiaryContainer = s.tertiary;
  s.onTertiaryContainer = s.onTertiary;
  s.errorContainer = s.error;
  s.onErrorContainer = s.onError;
  if (!s.surfaceContainerLow.isValid()) s.surfaceContainerLow = s.surface;
  s.surfaceDim = s.surface;
  s.surfaceBright = s.surface;
  s.surfaceContainerLowest = s.surface;
  s.surfaceContainer = s.surface;
  s.surfaceContainerHigh = s.surface;
  s.surfaceContainerHighest = s.surface;
  s.shadow = QColor(Qt::black);
  s.scrim = QColor(Qt::black);
  s.inverseSurface = s.onSurface;
  s.onInverseSurface = s.surface;
  s.inversePrimary = s.onPrimary;
  s.surfaceTint = s.primary;
}

ColorScheme makeLight(unsigned background, unsigned primary, unsigned primaryContainer, unsigned secondary,
                      std::optional<unsigned> surfVar = std::nullopt,
                      std::optional<unsigned> surfContainerLowOverride = std::nullopt) {
  ColorScheme s;
  s.brightness = Brightness::light;
  s.primary = argb(primary);
  s.onPrimary = onColor(s.primary);
  s.primaryContainer = argb(primaryContainer);
  s.onPrimaryContainer = onColor(s.primaryContainer);
  s.secondary = argb(secondary);
  s.onSecondary = onColor(s.secondary);
  s.secondaryContainer = s.secondary;
  s.onSecondaryContainer = s.onSecondary;
  s.error = argb(0xFFEF4444);
  s.onError = QColor(Qt::white);
  s.surface = QColor(Qt::white);
  s.onSurface = argb(0xFF1F2937);
  s.surfaceContainerLow = surfContainerLowOverride ? argb(*surfContainerLowOverride)
                                                   : colorops::mix(QColor(Qt::white), argb(0xFFDEE2E8), 0.14);
  s.surfaceVariant = surfVar ? argb(*surfVar) : lighten(s.primary, 0.88);
  s.onSurfaceVariant = argb(0xFF6B7280);
  s.outline = argb(0xFFD1D5DB);
  s.outlineVariant = argb(0xFFE5E7EB);
  s.background = argb(background);
  s.onBackground = QColor(Qt::black);
  fillDerivedRoles(s);
  return s;
}

ColorScheme makeDark(unsigned background, unsigned primary, unsigned primaryContainer, unsigned secondary,
                     unsigned surface, unsigned surfaceVariant) {
  ColorScheme s;
  s.brightness = Brightness::dark;
  s.primary = argb(primary);
  s.onPrimary = onColor(s.primary);
  s.primaryContainer = argb(primaryContainer);
  s.onPrimaryContainer = lighten(s.primary, 0.6);
  s.secondary = argb(secondary);
  s.onSecondary = argb(0xFFE5E7EB);
  s.secondaryContainer = s.secondary;
  s.onSecondaryContainer = argb(0xFFE5E7EB);
  s.error = argb(0xFFF87171);
  s.onError = argb(0xFF18181B);
  s.surface = argb(surface);
  s.onSurface = argb(0xFFE5E7EB);
  s.surfaceContainerLow = colorops::mix(s.surface, QColor(Qt::white), 0.08);
  s.surfaceVariant = argb(surfaceVariant);
  s.onSurfaceVariant = argb(0xFF9CA3AF);
  s.outline = argb(0xFF374151);
  s.outlineVariant = argb(0xFF4B5563);
  s.background = argb(background);
  s.onBackground = QColor(Qt::white);
  fillDerivedRoles(s);
  return s;
}

std::vector<AppColorPreset> buildPresets() {
  return {
      {"default", "默认", makeLight(0xFFF7F8FA, 0xFF3B82F6, 0xFFECEFF5, 0xFFF7F8FA, 0xFFEBEDF1, 0xFFFFFFFF),
       makeDark(0xFF18181B, 0xFF6366F1, 0xFF1A1C2A, 0xFF1E2130, 0xFF23272F, 0xFF262A31)},
      {"vermilion", "朱砂", makeLight(0xFFFFF8F8, 0xFFDC2626, 0xFFFEE2E2, 0xFFFFF5F5),
       makeDark(0xFF180606, 0xFFF87171, 0xFF200808, 0xFF2A0E0E, 0xFF230C0C, 0xFF2D1212)},
      {"rose", "桃夭", makeLight(0xFFFFF5F6, 0xFFE11D48, 0xFFFFE4E6, 0xFFFFF1F2),
       makeDark(0xFF180A0E, 0xFFFB7185, 0xFF200B10, 0xFF2A0F16, 0xFF231018, 0xFF2D1620)},
      {"coral", "珊瑚", makeLight(0xFFFFFAF5, 0xFFEA580C, 0xFFFFEDD5, 0xFFFFF7ED),
       makeDark(0xFF180D06, 0xFFFB923C, 0xFF1F1008, 0xFF2A160B, 0xFF231308, 0xFF2D1A0D)},
      {"amber", "杏黄", makeLight(0xFFFFFDF5, 0xFFD97706, 0xFFFEF3C7, 0xFFFFFBF0),
       makeDark(0xFF1A1407, 0xFFFBBF24, 0xFF231A08, 0xFF2A200A, 0xFF24190A, 0xFF2E220D)},
      {"sandalwood", "沉香", makeLight(0xFFFFFCF5, 0xFFB45309, 0xFFFEF3E2, 0xFFFFFAF0),
       makeDark(0xFF171007, 0xFFFCD34D, 0xFF1E1508, 0xFF271C0B, 0xFF231808, 0xFF2D200D)},
      {"sage", "蒹葭", makeLight(0xFFF4FEF6, 0xFF16A34A, 0xFFDCFCE7, 0xFFF0FDF4),
       makeDark(0xFF09180F, 0xFF4ADE80, 0xFF0A1F12, 0xFF0D2A18, 0xFF122518, 0xFF183322)},
      {"teal", "松石", makeLight(0xFFF3FEFB, 0xFF0D9488, 0xFFCCFBF1, 0xFFF0FDFB),
       makeDark(0xFF091918, 0xFF2DD4BF, 0xFF091E1C, 0xFF0D2927, 0xFF132625, 0xFF1A3331)},
      {"sky_blue", "晴蓝", makeLight(0xFFF5FBFF, 0xFF0EA5E9, 0xFFE0F2FE, 0xFFF0F9FF),
       makeDark(0xFF0A1520, 0xFF38BDF8, 0xFF0A1929, 0xFF0D2137, 0xFF162234, 0xFF1E3045)},
      {"indigo", "靛蓝", makeLight(0xFFF5F5FF, 0xFF4F46E5, 0xFFE0E7FF, 0xFFF0F0FF),
       makeDark(0xFF0C0B20, 0xFF818CF8, 0xFF0F0E28, 0xFF141332, 0xFF131230, 0xFF19183D)},
      {"purple", "暮山紫", makeLight(0xFFF8F6FF, 0xFF7C3AED, 0xFFEDE9FE, 0xFFF5F3FF),
       makeDark(0xFF120A22, 0xFFA78BFA, 0xFF160D2A, 0xFF1C1232, 0xFF1C1230, 0xFF23183D)},
      {"gray", "灰色", makeLight(0xFFF5F7FA, 0xFF475569, 0xFFE2E8F0, 0xFFF1F5F9),
       makeDark(0xFF111315, 0xFF94A3B8, 0xFF141619, 0xFF1A1D22, 0xFF1C1F25, 0xFF232830)},
  };
}

}  // namespace

const std::vector<AppColorPreset>& appColorPresets() {
  // Immutable table, built once (thread-safe static initialisation).
  static const std::vector<AppColorPreset> presets = buildPresets();
  return presets;
}

const AppColorPreset& colorPresetFor(const QString& key) {
  const auto& presets = appColorPresets();
  for (const auto& p : presets)
    if (p.key == key) return p;
  return presets.front();
}
