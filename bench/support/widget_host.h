#pragma once

// The host's end of "home_widget" over a real widget data store, as the host
// serves it, for benchmarks that run the widget pipeline without a window.

#include "engine/method_channel.h"
#include "home_widgets/widget_manager.h"
#include "platform/widget_data_store.h"

inline void serveWidgetChannel(MethodChannel& channel, WidgetDataStore& store) {
  channel.setMethodCallHandler([&store](const QString& method, const Json& args, Reply reply) {
    const QString group = WidgetManager::appGroupId;
    if (method == QLatin1String("saveWidgetData")) {
      store.saveBridgeCall(group, json::getString(args, "id"), args, [reply](bool ok) { reply(CallResult::success(ok)); });
    } else if (method == QLatin1String("widgetDataKeys")) {
      store.keys(group, [reply](std::optional<QStringList> keys) {
        reply(CallResult::success(keys ? json::fromStringList(*keys) : Json(nullptr)));
      });
    } else {
      reply(CallResult::success(true));
    }
  });
}
