#include "engine/automation_methods.h"

#include <QPointer>
#include <QTimer>

#include <cstdlib>
#include <memory>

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

namespace {

constexpr qsizetype kStepsPerTurn = 500;

struct SlicedRun {
  QPointer<QObject> context;
  qsizetype count = 0;
  qsizetype next = 0;
  std::function<void(qsizetype)> step;
  std::function<void()> done;
  ServerReply reply;
};

void runSlice(const std::shared_ptr<SlicedRun>& run) {
  if (!run->context) return;
  try {
    for (const qsizetype until = std::min(run->count, run->next + kStepsPerTurn); run->next < until; ++run->next)
      run->step(run->next);
    if (run->next < run->count) {
      QTimer::singleShot(0, run->context, [run] { runSlice(run); });
      return;
    }
    run->done();
  } catch (const InvalidParams& refused) {
    run->reply(invalidParams(refused));
  } catch (const std::exception& error) {
    run->reply(failure(QString::fromUtf8(error.what())));
  }
}

}  // namespace

void forEachInSlices(QObject* context, qsizetype count, std::function<void(qsizetype)> step, std::function<void()> done,
                     ServerReply reply) {
  runSlice(std::make_shared<SlicedRun>(SlicedRun{context, count, 0, std::move(step), std::move(done), std::move(reply)}));
}

}  // namespace Automation
