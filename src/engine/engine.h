#pragma once

#include "engine/call_result.h"
#include "engine/clock.h"
#include "utils/json.h"

#include <QObject>
#include <QString>

#include <memory>
#include <typeindex>
#include <unordered_map>
#include <vector>

class PreferencesStore;
class WindowMessenger;
class MethodChannel;

enum class EngineKind { main, almanacPopup, noteEditor };

// One window engine: everything a window's code needs that would otherwise be a
// process-wide value lives here, so two windows in one process never share state.
class Engine final : public QObject {
  Q_OBJECT

 public:
  struct Options {
    EngineKind kind = EngineKind::main;
    QString windowId;  // generated when empty
    QString dataDir;   // the user data directory
    std::shared_ptr<PreferencesStore> preferences;  // in-memory when null
    std::shared_ptr<Clock> clock;                   // system clock when null
    WindowMessenger* messenger = nullptr;           // none: the window talks to nobody
    Json launchArgs;
  };

  explicit Engine(Options options);
  ~Engine() override;
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  [[nodiscard]] EngineKind kind() const { return _options.kind; }
  [[nodiscard]] QString kindName() const;
  [[nodiscard]] bool isMain() const { return _options.kind == EngineKind::main; }
  [[nodiscard]] const QString& windowId() const { return _options.windowId; }
  [[nodiscard]] const QString& dataDir() const { return _options.dataDir; }
  [[nodiscard]] const Json& launchArgs() const { return _options.launchArgs; }
  [[nodiscard]] PreferencesStore& preferences() { return *_options.preferences; }
  [[nodiscard]] const Clock& clock() const { return *_options.clock; }
  [[nodiscard]] WindowMessenger* messenger() const { return _options.messenger; }

  // The App-side end of a named channel to the host, made on first use.
  MethodChannel& channel(const QString& name);

  // Window messages: this engine's handler, and sending to another window.
  void setWindowMessageHandler(std::function<void(const QString& from, const QString& method, const Json& args, Reply)> handler);
  void sendWindowMessage(const QString& toWindowId, const QString& method, Json args, CallCallback callback = {});

  // True while the engine destroys its services: a flow that ends then (its
  // answer dropped by a service going) must not reach for another service,
  // which may be gone already (find<T>() answers null for one that went).
  [[nodiscard]] bool closing() const { return _closing; }

 Q_SIGNALS:
  // Emitted once as the engine begins to go, before any service does: every
  // service with work in flight (an exchange with a server) ends it now, so the
  // flows awaiting it run to their end while everything they reach is there.
  void aboutToClose();

 public:

  // The engine's service of type T, made with T(Engine&) on first use and kept
  // until the engine goes; services are destroyed in reverse order of creation.
  template <class T>
  T& get() {
    if (void* found = service(typeid(T))) return *static_cast<T*>(found);
    auto holder = std::make_unique<Holder<T>>(*this);
    T& ref = holder->value;
    addService(typeid(T), std::move(holder), &ref);
    return ref;
  }

  template <class T>
  [[nodiscard]] T* find() const {
    return static_cast<T*>(service(typeid(T)));
  }

  [[nodiscard]] static QString kindName(EngineKind kind);
  [[nodiscard]] static EngineKind kindFromName(const QString& name);

 private:
  struct HolderBase {
    virtual ~HolderBase() = default;
  };
  template <class T>
  struct Holder final : HolderBase {
    explicit Holder(Engine& e) : value(e) {}
    T value;
  };
  // The registry's work is out of line: get<T>() is made for every service in
  // every file that asks for one, and only the holder depends on T.
  [[nodiscard]] void* service(std::type_index type) const;  // null when not made yet
  void addService(std::type_index type, std::unique_ptr<HolderBase> holder, void* object);
  struct ServicePtr {
    HolderBase* holder;
    void* object;
    [[nodiscard]] void* get() const { return object; }
  };

  Options _options;
  bool _closing = false;
  std::unordered_map<std::type_index, ServicePtr> _services;
  struct Made {
    std::type_index type;
    std::unique_ptr<HolderBase> holder;
  };
  std::vector<Made> _order;
  std::unordered_map<std::string, MethodChannel*> _channels;
};
