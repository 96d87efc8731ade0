#pragma once

#include <QString>

#include <optional>

class Engine;

// Addresses of the online encyclopedia's articles on solar terms and festivals, with
// a web search as the fallback. Both hosts are settings (the settings store's
// `webLookupHosts`); the addresses are always HTTPS.
class CalendarInfoLinks final {
 public:
  explicit CalendarInfoLinks(Engine& engine) : _engine(engine) {}

  [[nodiscard]] QString solarTermUrl(const QString& name) const;
  [[nodiscard]] QString holidayUrl(const QString& name) const;
  [[nodiscard]] QString searchUrl(const QString& name) const;
  // https://<host>/item/<title>[/<number>], each segment percent-encoded as UTF-8.
  [[nodiscard]] QString _entryUrl(const QString& title, const std::optional<QString>& number = std::nullopt) const;

 private:
  Engine& _engine;
};
