#pragma once

#include "utils/json.h"

#include <QString>
#include <QUrl>

#include <optional>

// Where item pages and web searches live. These are settings; the defaults are the
// online encyclopedia and search engine the calendar cards link to.
struct WebLookupHosts {
  QString encyclopediaHost = QStringLiteral("baike.baidu.com");
  QString encyclopediaMobileHost = QStringLiteral("wapbaike.baidu.com");
  QString searchHost = QStringLiteral("www.baidu.com");

  // The item page of a name, and a web search for it (the fallback of an item page).
  [[nodiscard]] QUrl itemUrl(const QString& name) const;
  [[nodiscard]] QUrl searchUrl(const QString& query) const;
  bool operator==(const WebLookupHosts&) const = default;
};

// Recognises the encyclopedia's addresses and its "no such item" pages, so the in-app
// page can switch to a web search instead of showing an empty page.
class BaikeFallback final {
 public:
  [[nodiscard]] static bool isBaikeUrl(const std::optional<QUrl>& url, const WebLookupHosts& hosts = {});
  [[nodiscard]] static bool isMissingHttpResponse(const std::optional<QUrl>& url, int status,
                                                  const WebLookupHosts& hosts = {});
  // A page snapshot: {"url", "title", "text", "hasArticle"}.
  [[nodiscard]] static bool isMissingPage(const std::optional<QUrl>& url, const std::optional<Json>& snapshot,
                                          const WebLookupHosts& hosts = {});
  // A map as it is, JSON text of a map parsed; anything else (malformed text included) gives none.
  [[nodiscard]] static std::optional<Json> decodeSnapshot(const Json& value);

  // The script the page runs to take a snapshot (answers the JSON text).
  [[nodiscard]] static QString snapshotScript();
};
