#pragma once

#include "utils/json.h"

#include <QString>

#include <optional>

// The answer of an account-service call: errCode 0 on success, the service's code or
// HTTP status otherwise, -1 for a failure the client found itself.
struct ApiResult {
  bool success = false;
  int errCode = -1;
  std::optional<QString> message;
  Json data;

  static ApiResult ok(Json data = nullptr) { return {true, 0, std::nullopt, std::move(data)}; }
  static ApiResult failure(QString message, int code = -1) { return {false, code, std::move(message), nullptr}; }
  bool operator==(const ApiResult&) const = default;
};
