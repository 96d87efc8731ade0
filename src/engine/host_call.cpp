#include "engine/host_call.h"

#include "engine/engine.h"
#include "engine/method_channel.h"

#include <QPointer>
#include <QTimer>

#include <memory>

void invokeHost(Engine& engine, const QString& channel, const QString& method, Json args, CallCallback done,
                int timeoutMs) {
  auto once = std::make_shared<CallCallback>(std::move(done));
  auto finish = [once](const CallResult& result) {
    if (!*once) return;
    auto callback = std::move(*once);
    *once = nullptr;
    callback(result);
  };
  QTimer::singleShot(timeoutMs, &engine, [finish] { finish(CallResult::failure(QStringLiteral("timeout"))); });
  engine.channel(channel).invokeMethod(method, std::move(args), finish);
}
