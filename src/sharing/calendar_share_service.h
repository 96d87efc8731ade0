#pragma once

#include "time/date_time.h"
#include "utils/json.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class CalendarItem;
class Engine;
namespace net {
struct HttpResponse;
}

// What the share page may offer or show. The dialog starts from these values.
struct CalendarSharePermissions {
  bool allowSave = true;
  bool allowIcs = true;
  bool showLocation = true;
  bool showNotes = false;
  bool showOwner = true;

  struct Changes {
    std::optional<bool> allowSave, allowIcs, showLocation, showNotes, showOwner;
  };
  [[nodiscard]] CalendarSharePermissions copyWith(const Changes& c) const {
    return {c.allowSave.value_or(allowSave), c.allowIcs.value_or(allowIcs), c.showLocation.value_or(showLocation),
            c.showNotes.value_or(showNotes), c.showOwner.value_or(showOwner)};
  }
  // "allow_save", "allow_ics", "show_location", "show_notes", "show_owner".
  [[nodiscard]] Json toJson() const;
  bool operator==(const CalendarSharePermissions&) const = default;
};

// A created share. The token is a capability: whoever holds it sees the share.
struct CalendarShareResult {
  QString shareToken;
  QString title;
  int eventCount = 0;

  // The share on the web page at `webAddress`: "?token=" (or "&token=" when the
  // address has a query already) and the token encoded as a URI component.
  [[nodiscard]] QString fallbackWebUrl(const QString& webAddress) const;
  bool operator==(const CalendarShareResult&) const = default;
};

// Why a share call failed. `message` is shown to the user as it stands; `type`
// is "CalendarShareException" for what the service or this client refused, else
// the kind of transport or format failure.
struct CalendarShareError {
  QString message;
  std::optional<int> errorCode;
  QString type = QStringLiteral("CalendarShareException");

  [[nodiscard]] bool isServiceError() const { return type == QLatin1String("CalendarShareException"); }
  bool operator==(const CalendarShareError&) const = default;
};

template <class T>
struct CalendarShareOutcome {
  std::optional<T> value;
  CalendarShareError error;

  [[nodiscard]] bool ok() const { return value.has_value(); }
  static CalendarShareOutcome success(T v) { return {std::move(v), {}}; }
  static CalendarShareOutcome failure(CalendarShareError e) { return {std::nullopt, std::move(e)}; }
};

// The client of the maker's share service: posts a snapshot of the chosen items
// and answers the share's token, then its messenger link and its scannable code.
// It also gives the titles and times the dialog's previews show, so that what the
// user sees is what is sent. Off when the service has no origin.
class CalendarShareService final : public QObject {
  Q_OBJECT

 public:
  using ItemPtr = std::shared_ptr<const CalendarItem>;

  struct Config {
    QString origin;      // the share service's origin; empty: not configured
    QString webAddress;  // the built-in share web page
    [[nodiscard]] static Config fromBuild();
  };

  explicit CalendarShareService(Engine& engine, Config config = Config::fromBuild());

  void setConfig(Config config) { _config = std::move(config); }
  [[nodiscard]] const Config& config() const { return _config; }
  [[nodiscard]] bool configured() const { return !_config.origin.isEmpty(); }

  // Whole exchange, each call.
  static constexpr int deadlineMs = 15000;
  static constexpr qint64 maxJsonBytes = 1 << 20;
  static constexpr qint64 maxImageBytes = 2 << 20;

  // POST "/1.0/share" with the session's token. Items without a start or a title
  // are left out; `expireDays` 0 never expires.
  QCoro::Task<CalendarShareOutcome<CalendarShareResult>> createEventShare(const QList<ItemPtr>& items, int expireDays,
                                                                          const CalendarSharePermissions& permissions,
                                                                          const QString& title);
  // The link that opens the share in the messenger's mini program (no token sent).
  QCoro::Task<CalendarShareOutcome<QString>> fetchUrlLink(const QString& shareToken);
  // The mini program's code as image bytes (no token sent).
  QCoro::Task<CalendarShareOutcome<QByteArray>> fetchMiniProgramCode(const QString& shareToken);

  // The remote configuration's fallback address, else the built-in one.
  [[nodiscard]] QString webAddress() const;
  [[nodiscard]] QString fallbackWebUrl(const CalendarShareResult& result) const {
    return result.fallbackWebUrl(webAddress());
  }

  // ---- the snapshot

  // The body of the create request (keys in the service's order).
  [[nodiscard]] Json shareRequestBody(const QList<ItemPtr>& items, int expireDays,
                                      const CalendarSharePermissions& permissions, const QString& title) const;
  // One shared item. A location or a description the permissions hide is sent as "".
  [[nodiscard]] Json itemToShareJson(const CalendarItem& item, const CalendarSharePermissions& permissions) const;
  // The id a shared item goes out with: a digest of the item's identity (its occurrence, remote
  // or local id), the same for the same item and telling items apart. A remote id is a server's
  // own name for the item (a CalDAV path holds the account's login) and never leaves the device
  // behind a share's bare token.
  [[nodiscard]] static QString opaqueShareId(const QString& identity);
  [[nodiscard]] QString categoryNameForShare(const CalendarItem& item) const;
  // The accent of the item's preview card: its own colour, else its calendar's;
  // none when neither exists (the card takes the theme's primary colour).
  [[nodiscard]] std::optional<quint32> previewAccentOf(const CalendarItem& item) const;
  // The colour the share carries: the item's own; for a to-do, its list's; its
  // calendar's; else the fixed share colour.
  [[nodiscard]] quint32 shareColorOf(const CalendarItem& item) const;
  // "#rrggbb" of channel fractions (0…1), each ×255 rounded half away from zero, clamped.
  [[nodiscard]] static QString colorToHex(double red, double green, double blue);
  [[nodiscard]] static QString colorToHex(quint32 argb);

  // ---- what the dialog shows

  // "日程分享" for no items or a first item without a display title.
  [[nodiscard]] QString defaultTitle(const QList<ItemPtr>& items) const;
  // The dynamic title for the year of the display start, else the plain title, trimmed.
  [[nodiscard]] QString shareDisplayTitle(const CalendarItem& item) const;
  // The start as shown: all-day items at their date, zoned times in the local zone.
  [[nodiscard]] DateTime shareDisplayStart(const CalendarItem& item) const;
  [[nodiscard]] DateTime shareDisplayEnd(const CalendarItem& item) const;

  // ---- the wire

  // The answer's JSON object, or the failure it reports. Only an answer to a
  // request sent with the session token `sentToken` may end the session (on a
  // 401 or a login-expired code), and only while that token is still the session's.
  [[nodiscard]] CalendarShareOutcome<Json> decodeJsonResponse(const net::HttpResponse& response,
                                                              const std::optional<QString>& sentToken = {});
  // The service's result code: "errcode", else "error" (integers, truncated numbers,
  // decimal texts); without one, 0 for HTTP 200 and the status otherwise.
  [[nodiscard]] static int resultCode(const Json& body, int httpStatus);

 private:
  [[nodiscard]] DateTime displayDateTime(const DateTime& value, bool allDay, const QString& definition,
                                         const QString& zone) const;

  Engine& _engine;
  Config _config;
};
