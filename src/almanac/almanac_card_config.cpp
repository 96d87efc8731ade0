#include "almanac/almanac_card_config.h"

QString almanacCardTypeName(AlmanacCardType type) {
  switch (type) {
    case AlmanacCardType::date: return QStringLiteral("date");
    case AlmanacCardType::schedule: return QStringLiteral("schedule");
    case AlmanacCardType::almanac: return QStringLiteral("almanac");
    case AlmanacCardType::upcomingEvents: return QStringLiteral("upcomingEvents");
    case AlmanacCardType::weather: return QStringLiteral("weather");
    case AlmanacCardType::tools: return QStringLiteral("tools");
  }
  return QStringLiteral("date");
}

std::optional<AlmanacCardType> almanacCardTypeFromName(const QString& name) {
  for (AlmanacCardType type : kAlmanacCardTypes)
    if (almanacCardTypeName(type) == name) return type;
  return std::nullopt;
}

Json AlmanacCardConfig::toJson() const {
  Json out = Json::object();
  out["type"] = almanacCardTypeName(type).toStdString();
  out["enabled"] = enabled;
  out["order"] = order;
  return out;
}

std::optional<AlmanacCardConfig> AlmanacCardConfig::fromJson(const Json& map, QString* error) {
  auto fail = [error](const QString& text) -> std::optional<AlmanacCardConfig> {
    if (error) *error = text;
    return std::nullopt;
  };
  AlmanacCardConfig config;
  if (!map.is_object()) return fail(QStringLiteral("entry is not an object"));
  if (auto it = map.find("type"); it != map.end() && it->is_string())
    config.type = almanacCardTypeFromName(QString::fromStdString(it->get<std::string>())).value_or(AlmanacCardType::date);
  if (auto it = map.find("enabled"); it != map.end() && !it->is_null()) {
    if (!it->is_boolean()) return fail(QStringLiteral("enabled is not a bool: ") + QString::fromStdString(it->dump()));
    config.enabled = it->get<bool>();
  }
  if (auto it = map.find("order"); it != map.end() && !it->is_null()) {
    if (!it->is_number_integer()) return fail(QStringLiteral("order is not an int: ") + QString::fromStdString(it->dump()));
    config.order = it->is_number_unsigned() ? qint64(it->get<quint64>()) : it->get<qint64>();
  }
  return config;
}
