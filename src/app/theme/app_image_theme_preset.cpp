#include "app/theme/app_image_theme_preset.h"

namespace {

AppImageThemePreset make(const char* key, const char* name, const char* subtitle, const char* colorPreset,
                         Brightness brightness, unsigned tint, double desktopScrim, double phoneScrim) {
  AppImageThemePreset p;
  p.key = QString::fromUtf8(key);
  p.name = QString::fromUtf8(name);
  p.subtitle = QString::fromUtf8(subtitle);
  p.colorPreset = QString::fromUtf8(colorPreset);
  p.brightness = brightness;
  const QString file = QString(p.key).replace(u'_', u'-') + QStringLiteral(".webp");
  p.landscapeAsset = QStringLiteral("assets/images/themes/landscape/") + file;
  p.portraitAsset = QStringLiteral("assets/images/themes/portrait/") + file;
  p.tintColor = QColor::fromRgba(tint);
  p.desktopScrimOpacity = desktopScrim;
  p.phoneScrimOpacity = phoneScrim;
  return p;
}

}  // namespace

double AppImageThemePreset::scrimOpacityFor(const QSize& window) const {
  return isPhoneLayout(window) ? phoneScrimOpacity : desktopScrimOpacity;
}

QString AppImageThemePreset::assetFor(const QSize& window) const {
  const bool portrait = window.height() > window.width();
  return isPhoneLayout(window) && portrait ? portraitAsset : landscapeAsset;
}

const std::vector<AppImageThemePreset>& appImageThemePresets() {
  using B = Brightness;
  // Immutable table, built once (thread-safe static initialisation).
  static const std::vector<AppImageThemePreset> presets = {
      make("cloud_water_jade", "云水青", "东方雅致", "teal", B::light, 0xFFF8F7F2, 0.56, 0.74),
      make("mint_breeze", "草木晴光", "明快生机", "sage", B::light, 0xFFF3F8E8, 0.52, 0.74),
      make("clearing_mist_blue", "雾霁蓝", "安静通透", "sky_blue", B::light, 0xFFF7FAFC, 0.58, 0.76),
      make("deep_ocean_blue", "深海蓝", "沉静专注", "teal", B::dark, 0xFF071927, 0.48, 0.70),
      make("twilight_amethyst", "暮霞紫", "柔和浪漫", "purple", B::dark, 0xFF181637, 0.50, 0.72),
      make("quiet_star_river", "星河夜", "克制高级", "indigo", B::dark, 0xFF0E151F, 0.42, 0.68),
      make("warm_sand_dawn", "暖砂晨曦", "温润从容", "sandalwood", B::light, 0xFFFBF6EB, 0.54, 0.75),
      make("maple_twilight", "丹枫暮色", "暖意沉静", "vermilion", B::dark, 0xFF2A1716, 0.46, 0.70),
      make("ink_bamboo_mist", "墨竹青岚", "清雅沉稳", "teal", B::dark, 0xFF0F2524, 0.48, 0.72),
      make("sakura_letter", "樱花春信", "轻盈明媚", "rose", B::light, 0xFFFFF5F7, 0.56, 0.76),
      make("aurora_snowfield", "极光雪原", "清冷梦幻", "teal", B::dark, 0xFF071B26, 0.44, 0.70),
      make("island_morning", "海岛晨光", "明净舒展", "sky_blue", B::light, 0xFFF4FAFC, 0.54, 0.75),
      make("golden_ginkgo", "银杏流金", "温暖明朗", "amber", B::light, 0xFFFFFAED, 0.56, 0.76),
  };
  return presets;
}

const QStringList& appearanceImageThemes() {
  static const QStringList keys = {
      "cloud_water_jade", "deep_ocean_blue", "warm_sand_dawn",  "mint_breeze",      "clearing_mist_blue",
      "twilight_amethyst", "quiet_star_river", "maple_twilight", "ink_bamboo_mist", "sakura_letter",
      "aurora_snowfield", "island_morning",   "golden_ginkgo",
  };
  return keys;
}

const AppImageThemePreset* findImageTheme(const QString& key) {
  if (key.isEmpty() || key == QLatin1String("none")) return nullptr;
  for (const auto& p : appImageThemePresets())
    if (p.key == key) return &p;
  return nullptr;
}
