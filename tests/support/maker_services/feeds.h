#pragma once

#include "support/maker_services/maker_services.h"

#include <QHash>
#include <QString>

#include <optional>

// ICS feeds as a calendar host serves them: GET "/feeds/<name>.ics" answers the
// file <stateDir>/feeds/<name>.ics (404 when there is none) as text/calendar.
// A feed's answer can be scripted, from the test or over HTTP:
//   POST   /_emu/feeds/<name>  {"status", "charset", "body", "stall", "cut"}
//   DELETE /_emu/feeds/<name>  back to the file as it stands
// "stall" reads the request and never answers; "cut" sends the head and the
// first half of the body in chunks, then drops the connection.
class FeedsEmulator final : public emu::ServiceFamily {
 public:
  struct Script {
    int status = 200;
    QByteArray charset = "utf-8";  // empty: no charset in Content-Type
    std::optional<QByteArray> body;
    QByteArray contentType = "text/calendar";
    bool stall = false;
    bool cut = false;
  };

  explicit FeedsEmulator(MakerServices* shared = nullptr);

  [[nodiscard]] QString feedUrl(const QString& name) const;
  // Writes the feed's file in the state folder.
  void setFeed(const QString& name, const QByteArray& icsText) const;
  void script(const QString& name, Script script) { _scripts.insert(name, std::move(script)); }
  void clearScript(const QString& name) { _scripts.remove(name); }
  // The requests of a feed so far.
  [[nodiscard]] int requestCount(const QString& name) const;

 private:
  void respond(const EmuRequest& request, EmuReply& reply);
  [[nodiscard]] QString fileOf(const QString& name) const;

  QHash<QString, Script> _scripts;
};
