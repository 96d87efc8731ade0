#pragma once

#include "time/date_time.h"

#include <QString>
#include <QUrl>

#include <optional>

class Engine;

// The app's own links (schemes "tavuri" and "tavurion") in promotions and the
// window message "openDeepLink": a tab, a tool page or a calendar date.
namespace AppLinks {
// Tool page id for a link word (exact match; callers lower-case first).
[[nodiscard]] std::optional<QString> mapToolPageFromDeepLink(const QString& word);
// The link's date: "date" as ISO-8601, else "year", "month" (and "day", 1 when
// missing), rolled over like a calendar (month 13 is next January).
[[nodiscard]] std::optional<DateTime> parseAdDeepLinkDate(const QUrl& link);
// Handles a link through the home-page hooks; true when it was an app link it
// understood (also when the hook it needed was empty).
bool handleAdDeepLink(Engine& engine, const QString& text);
}  // namespace AppLinks
