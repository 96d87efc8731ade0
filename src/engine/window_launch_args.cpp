#include "engine/window_launch_args.h"

#include "utils/json.h"

WindowLaunchArgs WindowLaunchArgs::parse(const QString& text) {
  WindowLaunchArgs args;
  if (text.trimmed().isEmpty()) return args;
  const auto parsed = json::parse(text);
  if (!parsed || !parsed->is_object()) return args;
  // An object that names no type is no launch argument: all of it is ignored.
  const auto type = json::optString(*parsed, "type");
  if (!type) return args;
  args.type = *type;
  args.x = json::optNumber(*parsed, "x");
  args.y = json::optNumber(*parsed, "y");
  args.showOnReady = json::optBool(*parsed, "showOnReady") == true;
  return args;
}

QString WindowLaunchArgs::toJson() const {
  Json out{{"type", type}, {"x", x ? Json(*x) : Json(nullptr)}, {"y", y ? Json(*y) : Json(nullptr)}};
  if (showOnReady) out["showOnReady"] = true;
  return json::dump(out);
}
