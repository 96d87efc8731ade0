#include "calendar/year_view/year_print_appearance.h"

#include <algorithm>
#include <cmath>

namespace year_print_detail {

// A finite number truncated to an integer, else the default; then clamped to 0…maximum.
int choice(const Json& map, const char* key, int maximum, int fallback) {
  int value = fallback;
  if (map.is_object() && map.contains(key)) {
    const Json& v = map[key];
    if (v.is_number()) {
      const double d = v.get<double>();
      if (std::isfinite(d)) value = int(std::clamp(std::trunc(d), -1e9, 1e9));
    }
  }
  return std::clamp(value, 0, maximum);
}

bool boolIs(const Json& map, const char* key, bool wanted) {
  return map.is_object() && map.contains(key) && map[key].is_boolean() && map[key].get<bool>() == wanted;
}

}  // namespace year_print_detail

const YearPaperPalette& YearPaperPalette::at(int theme) {
  static const YearPaperPalette palettes[] = {
      {QStringLiteral("明净蓝"), QColor(0xFF253447), QColor(0xFF566D85), QColor(0xFF3671B1), QColor(0xFFF1F7FD),
       QColor(0xFFD3E2EF)},
      {QStringLiteral("竹叶绿"), QColor(0xFF243F31), QColor(0xFF51695B), QColor(0xFF2F704E), QColor(0xFFF3F8F0),
       QColor(0xFFD1E2D4)},
      {QStringLiteral("暖杏色"), QColor(0xFF4C3728), QColor(0xFF755E48), QColor(0xFFAD6C36), QColor(0xFFFCF7ED),
       QColor(0xFFE8D9C4)},
      {QStringLiteral("淡紫色"), QColor(0xFF3E3053), QColor(0xFF6C5C80), QColor(0xFF7657A0), QColor(0xFFF7F4FB),
       QColor(0xFFDFD6EA)},
      {QStringLiteral("黑白"), QColor(0xFF262A2E), QColor(0xFF636A6F), QColor(0xFF41464C), QColor(0xFFF6F7F8),
       QColor(0xFFD8DBDE)},
  };
  return palettes[std::clamp(theme, 0, 4)];
}

YearPrintAppearance YearPrintAppearance::fromJson(const Json& map) {
  using namespace year_print_detail;
  YearPrintAppearance a;
  a.showLunar = !boolIs(map, "lunar", false);
  a.showWorkBadges = !boolIs(map, "work_badges", false);
  a.portrait = boolIs(map, "portrait", true);
  a.paper = YearPaperSize(choice(map, "paper_size", 1, 0));
  a.theme = choice(map, "theme", 4, 0);
  a.background = YearPaperBackground(choice(map, "background", 2, 0));
  a.fontSize = choice(map, "font_size", 2, 1);
  a.headerStyle = choice(map, "header_style", 3, 2);
  return a;
}

Json YearPrintAppearance::toJson() const {
  Json out = Json::object();
  out["lunar"] = showLunar;
  out["work_badges"] = showWorkBadges;
  out["portrait"] = portrait;
  out["paper_size"] = int(paper);
  out["theme"] = theme;
  out["background"] = int(background);
  out["font_size"] = fontSize;
  out["header_style"] = headerStyle;
  return out;
}

double YearPrintAppearance::widthMm() const {
  const double shortSide = paper == YearPaperSize::a4 ? 210 : 297;
  const double longSide = paper == YearPaperSize::a4 ? 297 : 420;
  return portrait ? shortSide : longSide;
}

double YearPrintAppearance::heightMm() const {
  const double shortSide = paper == YearPaperSize::a4 ? 210 : 297;
  const double longSide = paper == YearPaperSize::a4 ? 297 : 420;
  return portrait ? longSide : shortSide;
}

int YearPrintAppearance::pixelWidth() const { return int(std::lround(widthMm() * 300 / 25.4)); }
int YearPrintAppearance::pixelHeight() const { return int(std::lround(heightMm() * 300 / 25.4)); }
