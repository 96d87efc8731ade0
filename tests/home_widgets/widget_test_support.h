#pragma once

#include "engine/clock.h"
#include "engine/engine.h"
#include "engine/method_channel.h"
#include "home_widgets/widget_manager.h"
#include "support/event_loop.h"
#include "utils/json.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// The host's end of "home_widget", recording every call: the keys as stored,
// the reload requests by name, and answers the test chooses.
struct RecordingWidgetHost {
  MethodChannel channel{QStringLiteral("home_widget")};
  QMap<QString, Json> store;
  QList<std::pair<QString, Json>> saves;  // key, value (null: removed)
  QStringList refreshes;                  // the "name" of each reload request
  QSet<QString> rejectKeys;               // saves of these keys answer false
  bool appGroupAnswer = true;
  int appGroupCalls = 0;

  explicit RecordingWidgetHost(Engine& engine) {
    MethodChannel::link(engine.channel(channel.name()), channel);
    channel.setMethodCallHandler([this](const QString& method, const Json& args, Reply reply) {
      if (method == QLatin1String("setAppGroupId")) {
        ++appGroupCalls;
        reply(CallResult::success(appGroupAnswer));
      } else if (method == QLatin1String("saveWidgetData")) {
        const QString key = json::getString(args, "id");
        const Json value = args.contains("data") ? args.at("data") : Json(nullptr);
        saves.append({key, value});
        if (rejectKeys.contains(key)) return reply(CallResult::success(false));
        if (value.is_null())
          store.remove(key);
        else
          store.insert(key, value);
        reply(CallResult::success(true));
      } else if (method == QLatin1String("widgetDataKeys")) {
        QStringList keys = store.keys();
        reply(CallResult::success(json::fromStringList(keys)));
      } else if (method == QLatin1String("updateWidget")) {
        refreshes << json::getString(args, "name");
        reply(CallResult::success(true));
      } else {
        reply(CallResult::notImplemented());
      }
    });
  }
  [[nodiscard]] QStringList savedKeys() const {
    QStringList keys;
    for (const auto& [key, value] : saves) keys << key;
    return keys;
  }
  [[nodiscard]] int savesOf(const QString& key) const { return int(savedKeys().count(key)); }
  [[nodiscard]] QString text(const QString& key) const {
    const Json v = store.value(key);
    return v.is_string() ? json::toQ(v.get<std::string>()) : QString();
  }
  void clear() {
    saves.clear();
    refreshes.clear();
  }
};

// A main engine with a settable clock and the recording host around its widget pipeline.
struct WidgetFixture {
  QTemporaryDir dir;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  Engine engine;
  RecordingWidgetHost host;
  WidgetManager& widgets;

  explicit WidgetFixture(const DateTime& now = DateTime::local(2025, 3, 15, 10, 0))
      : engine(Engine::Options{.kind = EngineKind::main, .dataDir = dir.path(), .clock = clock}),
        host(engine),
        widgets(engine.get<WidgetManager>()) {
    clock->setMicros(now.microsecondsSinceEpoch());
  }
  void setNow(const DateTime& now) { clock->setMicros(now.microsecondsSinceEpoch()); }
  // Until no update runs, none waits for its debounce and every write is answered.
  bool settle(int timeoutMs = 10000) {
    bool flushed = false;
    const bool idle = waitUntil([&] { return !widgets.updateRunning() && !widgets.debouncePending(); }, timeoutMs);
    widgets._flushWidgetWrites([&](const QString&) { flushed = true; });
    return idle && waitUntil([&] { return flushed; }, timeoutMs);
  }
};

// The names a reload of these kinds sends, in table order.
inline QStringList refreshNamesOf(const QStringList& iosKinds) {
  QStringList names;
  QSet<QString> seen;
  for (const auto& e : widgetRefreshTable())
    if (iosKinds.contains(e.iosName) && !seen.contains(e.iosName)) {
      seen.insert(e.iosName);
      names << e.name;
    }
  return names;
}

inline QStringList allRefreshNames() {
  QStringList all;
  for (const auto& e : widgetRefreshTable()) all << e.iosName;
  return refreshNamesOf(all);
}
