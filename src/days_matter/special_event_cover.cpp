#include "days_matter/special_event_cover.h"

namespace {

const QList<SpecialEventCoverPreset>& coverCatalogue() {
  using T = SpecialEventType;
  using A = CoverAlignment;
  const auto preset = [](const char16_t* key, const char16_t* name, T type, const char* file, A alignment, quint32 tint,
                         double opacity = 0.42) {
    return SpecialEventCoverPreset{QString::fromUtf16(key), QString::fromUtf16(name), type,
                                   QStringLiteral("assets/images/themes/landscape/") + QLatin1String(file), alignment,
                                   tint, opacity};
  };
  static const QList<SpecialEventCoverPreset> catalogue = {
      preset(u"birthday_blossom", u"樱花祝福", T::birthday, "sakura-letter.webp", A::topRight, 0x9B315A),
      preset(u"birthday_mint", u"晴光心愿", T::birthday, "mint-breeze.webp", A::center, 0x356F63),
      preset(u"birthday_twilight", u"暮霞心愿", T::birthday, "twilight-amethyst.webp", A::center, 0x6A467C),
      preset(u"birthday_starlight", u"星河祝愿", T::birthday, "quiet-star-river.webp", A::center, 0x253858),
      preset(u"birthday_island", u"晴海微风", T::birthday, "island-morning.webp", A::center, 0x17667B),
      preset(u"birthday_ginkgo", u"金色祝福", T::birthday, "golden-ginkgo.webp", A::center, 0x80531F),
      preset(u"anniversary_warm", u"暖砂时光", T::anniversary, "warm-sand-dawn.webp", A::center, 0x895338),
      preset(u"anniversary_ginkgo", u"流金岁月", T::anniversary, "golden-ginkgo.webp", A::topLeft, 0x80531F),
      preset(u"anniversary_sakura", u"樱语相伴", T::anniversary, "sakura-letter.webp", A::center, 0x9B315A),
      preset(u"anniversary_maple", u"丹枫旧忆", T::anniversary, "maple-twilight.webp", A::center, 0x783F36),
      preset(u"anniversary_jade", u"云水长久", T::anniversary, "cloud-water-jade.webp", A::center, 0x356B68),
      preset(u"anniversary_stars", u"星河相守", T::anniversary, "quiet-star-river.webp", A::center, 0x253858),
      preset(u"countdown_island", u"海岛晨光", T::countdown, "island-morning.webp", A::center, 0x17667B),
      preset(u"countdown_aurora", u"极光目标", T::countdown, "aurora-snowfield.webp", A::center, 0x133C50, 0.36),
      preset(u"countdown_mist", u"雾霁新程", T::countdown, "clearing-mist-blue.webp", A::center, 0x366584),
      preset(u"countdown_ocean", u"深海远航", T::countdown, "deep-ocean-blue.webp", A::center, 0x17465D),
      preset(u"countdown_bamboo", u"青竹向上", T::countdown, "ink-bamboo-mist.webp", A::center, 0x285B50),
      preset(u"countdown_dawn", u"晨曦可期", T::countdown, "warm-sand-dawn.webp", A::center, 0x895338),
  };
  return catalogue;
}

}  // namespace

QList<SpecialEventCoverPreset> specialEventCoversForType(SpecialEventType type) {
  QList<SpecialEventCoverPreset> out;
  for (const auto& preset : coverCatalogue())
    if (preset.type == type) out << preset;
  return out;
}

QString defaultSpecialEventCoverKey(SpecialEventType type) {
  for (const auto& preset : coverCatalogue())
    if (preset.type == type) return preset.key;
  return QString::fromUtf16(SpecialEventCovers::noneKey);
}

std::optional<SpecialEventCoverPreset> resolveSpecialEventCover(SpecialEventType type,
                                                                const std::optional<QString>& key) {
  const QString wanted = key.value_or(defaultSpecialEventCoverKey(type));
  if (wanted == QStringView(SpecialEventCovers::noneKey)) return std::nullopt;
  std::optional<SpecialEventCoverPreset> first;
  for (const auto& preset : coverCatalogue()) {
    if (preset.type != type) continue;
    if (preset.key == wanted) return preset;
    if (!first) first = preset;
  }
  return first;
}
