#pragma once

#include "utils/json.h"

class Engine;

// The remote configuration of one engine: the members the maker's service sent,
// as last received. Until a configuration arrives every switch has its default.
class RemoteConfigManager final {
 public:
  explicit RemoteConfigManager(Engine&) {}

  void setConfig(Json config) { _config = config.is_object() ? std::move(config) : Json::object(); }
  [[nodiscard]] const Json& config() const { return _config; }

  // "ai_enabled": the assistant is on unless the configuration says false.
  [[nodiscard]] bool aiEnabled() const { return json::optBool(_config, "ai_enabled").value_or(true); }

 private:
  Json _config = Json::object();
};
