#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

// A web address found in free text; offsets in UTF-16 units, `url` as written
// (trailing punctuation cut, not normalised), so end == start + url.size().
struct LinkifiedUrlMatch {
  qsizetype start = 0;
  qsizetype end = 0;
  QString url;
  bool operator==(const LinkifiedUrlMatch&) const = default;
};

// Finds addresses that users type ("http://", "https://" or "www." in any case),
// cleans them and opens them in the system browser.
class LinkifiedUrl final {
 public:
  using Opener = std::function<bool(const QUrl&)>;

  [[nodiscard]] static QList<LinkifiedUrlMatch> all(const QString& text);
  [[nodiscard]] static std::optional<LinkifiedUrlMatch> firstMatch(const QString& text);
  [[nodiscard]] static std::optional<QString> first(const QString& text);
  [[nodiscard]] static bool hasUrl(const QString& text) { return firstMatch(text).has_value(); }

  // Trimmed, trailing punctuation cut, "https://" put in front unless it has an http(s) scheme.
  [[nodiscard]] static QString normalize(const QString& address);

  // Hands the normalised address to the opener (the system's by default); false
  // when the address is empty once cleaned, or when the opener says so.
  static bool open(const QString& address, const Opener& opener = systemOpener());
  static bool openFirst(const QString& text, const Opener& opener = systemOpener());

  [[nodiscard]] static Opener systemOpener();
};
