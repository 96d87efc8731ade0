#include "engine/automation_methods.h"

#include <cstdlib>

InvalidParams::InvalidParams(const QString& key, const QString& why)
    : AutomationError(QStringLiteral("参数不正确：") + key + QStringLiteral("：") + why), _key(key) {}

namespace Automation {

Json failure(const QString& error) { return Json{{"success", false}, {"error", error.toStdString()}}; }

Json invalidParams(const InvalidParams& refused) {
  // The same code as the to-do methods' other refusals of what was sent.
  return Json{{"success", false}, {"error", refused.what()}, {"error_code", -1}, {"field", refused.key().toStdString()}};
}

QString sentText(const Json& value) {
  return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString::fromStdString(value.dump());
}

bool present(const Json& params, const char* key) { return params.contains(key) && !params[key].is_null(); }

std::optional<QString> textForm(const Json& value) {
  if (value.is_string()) return QString::fromStdString(value.get<std::string>());
  if (value.is_boolean()) return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
  if (value.is_number()) return QString::fromStdString(value.dump());
  return std::nullopt;
}

std::optional<QString> stringParam(const Json& params, const char* key) {
  if (!present(params, key)) return std::nullopt;
  const Json& v = params[key];
  if (!v.is_string())
    throw AutomationError(QString::fromLatin1(key) + QStringLiteral(" must be a string, not ") +
                          QString::fromUtf8(v.type_name()));
  return QString::fromStdString(v.get<std::string>());
}

QString isoDate(qint64 year, int month, int day) {
  const QString y = QString::number(std::abs(year)).rightJustified(4, u'0');
  return (year < 0 ? QStringLiteral("-") : QString()) + y + u'-' + QString::number(month).rightJustified(2, u'0') +
         u'-' + QString::number(day).rightJustified(2, u'0');
}

}  // namespace Automation
