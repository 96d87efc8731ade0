#include "engine/engine.h"

#include "engine/method_channel.h"
#include "engine/window_messenger.h"
#include "engine/memory_preferences_store.h"

#include <QUuid>

Engine::Engine(Options options) : _options(std::move(options)) {
  if (_options.windowId.isEmpty()) _options.windowId = QUuid::createUuid().toString(QUuid::WithoutBraces);
  if (!_options.preferences) _options.preferences = std::make_shared<MemoryPreferencesStore>();
  if (!_options.clock) _options.clock = std::make_shared<SystemClock>();
  if (_options.messenger) _options.messenger->registerWindow(*this);
}

Engine::~Engine() {
  _closing = true;
  if (_options.messenger) _options.messenger->unregisterWindow(_options.windowId);
  Q_EMIT aboutToClose();
  // Each service leaves the registry before it is destroyed: a flow that ends
  // while it goes finds it no more instead of reaching freed memory.
  while (!_order.empty()) {
    Made last = std::move(_order.back());
    _order.pop_back();
    _services.erase(last.type);
    last.holder.reset();
  }
  _services.clear();
}

void* Engine::service(std::type_index type) const {
  auto it = _services.find(type);
  return it == _services.end() ? nullptr : it->second.get();
}

void Engine::addService(std::type_index type, std::unique_ptr<HolderBase> holder, void* object) {
  _services.emplace(type, ServicePtr{holder.get(), object});
  _order.push_back(Made{type, std::move(holder)});
}

QString Engine::kindName() const { return kindName(_options.kind); }

QString Engine::kindName(EngineKind kind) {
  switch (kind) {
    case EngineKind::main: return QStringLiteral("main");
    case EngineKind::almanacPopup: return QStringLiteral("almanac_popup");
    case EngineKind::noteEditor: return QStringLiteral("note_editor");
  }
  return QStringLiteral("main");
}

EngineKind Engine::kindFromName(const QString& name) {
  if (name == QLatin1String("almanac_popup")) return EngineKind::almanacPopup;
  if (name == QLatin1String("note_editor")) return EngineKind::noteEditor;
  return EngineKind::main;
}

MethodChannel& Engine::channel(const QString& name) {
  const std::string key = name.toStdString();
  if (auto it = _channels.find(key); it != _channels.end()) return *it->second;
  auto* ch = new MethodChannel(name, this);
  _channels.emplace(key, ch);
  return *ch;
}

void Engine::setWindowMessageHandler(
    std::function<void(const QString& from, const QString& method, const Json& args, Reply)> handler) {
  if (_options.messenger) _options.messenger->setHandler(_options.windowId, std::move(handler));
}

void Engine::sendWindowMessage(const QString& toWindowId, const QString& method, Json args, CallCallback callback) {
  if (!_options.messenger) {
    Reply(this, std::move(callback))(CallResult::failure(QStringLiteral("no window messenger")));
    return;
  }
  _options.messenger->send(*this, toWindowId, method, std::move(args), std::move(callback));
}
