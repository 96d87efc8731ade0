#include "engine/automation_methods.h"

#include <cstdlib>

namespace Automation {

Json failure(const QString& error) { return Json{{"success", false}, {"error", error.toStdString()}}; }

bool present(const Json& params, const char* key) { return params.contains(key) && !params[key].is_null(); }

std::optional<QString> textForm(const Json& value) {
  if (value.is_string()) return QString::fromStdString(value.get<std::string>());
  if (value.is_boolean()) return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
  if (value.is_number()) return QString::fromStdString(value.dump());
  return std::nullopt;
}

QString isoDate(qint64 year, int month, int day) {
  const QString y = QString::number(std::abs(year)).rightJustified(4, u'0');
  return (year < 0 ? QStringLiteral("-") : QString()) + y + u'-' + QString::number(month).rightJustified(2, u'0') +
         u'-' + QString::number(day).rightJustified(2, u'0');
}

}  // namespace Automation
