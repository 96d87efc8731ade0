#pragma once

#include <QString>

#include <optional>

class Engine;

// Addresses of the online encyclopedia's articles on solar terms and festivals, with
// a web search as the fallback. Both hosts are settings (preference keys
// "encyclopediaHost" and "webSearchHost"); the addresses are always HTTPS.
class CalendarInfoLinks final {
 public:
  static inline const QString kEncyclopediaHostKey = QStringLiteral("encyclopediaHost");
  static inline const QString kWebSearchHostKey = QStringLiteral("webSearchHost");
  static inline const QString kDefaultEncyclopediaHost = QStringLiteral("baike.baidu.com");
  static inline const QString kDefaultWebSearchHost = QStringLiteral("www.baidu.com");

  explicit CalendarInfoLinks(Engine& engine) : _engine(engine) {}

  [[nodiscard]] QString solarTermUrl(const QString& name) const;
  [[nodiscard]] QString holidayUrl(const QString& name) const;
  [[nodiscard]] QString searchUrl(const QString& name) const;
  // https://<host>/item/<title>[/<number>], each segment percent-encoded as UTF-8.
  [[nodiscard]] QString _entryUrl(const QString& title, const std::optional<QString>& number = std::nullopt) const;

 private:
  [[nodiscard]] QString _host(const QString& key, const QString& fallback) const;
  Engine& _engine;
};
