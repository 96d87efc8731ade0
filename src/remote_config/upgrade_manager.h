#pragma once

#include "utils/json.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class Engine;

// The update check's answer, read from the reply's "data".
struct UpgradeInfo {
  QString newVersion;
  int type = 0;  // 0 none, 1 optional, 2 forced, 3 open the target at once
  QString url;
  QString packageUrl;
  QString logs;
  bool isReview = false;

  // Null when "platform" or "type" is present and not an integer (`error` says which).
  [[nodiscard]] static std::optional<UpgradeInfo> fromJson(const Json& data, QString* error = nullptr);
  [[nodiscard]] bool hasPackage() const { return !packageUrl.isEmpty(); }
  // The link the update opens: `url`, else `packageUrl`.
  [[nodiscard]] QString target() const { return url.isEmpty() ? packageUrl : url; }
  [[nodiscard]] QString toString() const;
  bool operator==(const UpgradeInfo&) const = default;
};

// Asks the maker's API service whether a newer version exists and shows the
// answer; the same request carries the version of the work-state table in force
// and hands a newer table in the reply to WorkStateManager (which validates it
// whole, saves it, then applies it, keeping the old one on any fault). Checks
// automatically after the home page's first frame, on demand from the about
// page, and quietly on each return to the foreground (at most every 4 hours
// after a successful request). Nothing is downloaded or run: the update target
// is only opened in the browser, and only an http(s) link.
class UpgradeManager final : public QObject {
  Q_OBJECT

 public:
  struct Config {
    QString origin;  // empty: no check is made
    [[nodiscard]] static Config fromBuild();
  };
  // What the check shows: supplied by the screens.
  struct Screens {
    std::function<void(QObject* context, const QString& message)> toast;
    // The update dialog; `open` opens the update target.
    std::function<void(QObject* context, const UpgradeInfo& info, bool forced, std::function<void()> open)> showDialog;
    // Opens a link in the default browser; true when it could.
    std::function<bool(const QUrl&)> openUrl;
  };

  static constexpr int timeoutMs = 15000;
  static constexpr qint64 recheckAfterMs = 4LL * 3600 * 1000;
  static constexpr qint64 maxReplyBytes = 1 << 20;

  explicit UpgradeManager(Engine& engine);

  void setServiceConfig(Config config) { _service = std::move(config); }
  Screens screens;
  // The work-state table in force and the hand-over of a newer one (set by the
  // wiring: WorkStateManager, which validates, saves, then applies it).
  struct WorkStates {
    std::function<QString()> version;
    std::function<void(const Json& table, std::function<void(bool applied)> done)> apply;
  };
  WorkStates workStates;
  // Whether a request may go out (set by the shell: the policies accepted). Unset: never.
  std::function<bool()> mayFetch;

  // After the home page's first frame: a check on the next turn, unless one runs
  // or one started less than 4 hours ago.
  void scheduleStartupCheck(QObject* context);
  void manualCheck(QObject* context, std::function<void()> done = {});
  void checkWorkStatesOnResume(std::function<void()> done = {});
  void checkAndHandle(QObject* context, bool manual, std::function<void()> done = {});
  // The request and the work-state hand-over: an answer, none (no update to
  // tell), or a failure text.
  void fetchUpgradeCheck(std::function<void(std::optional<UpgradeInfo> info, QString error)> done);

  [[nodiscard]] bool isChecking() const { return _isChecking; }
  [[nodiscard]] std::optional<qint64> lastFetchSuccessAtMs() const { return _lastFetchSuccessAtMs; }
  // Opens the update target: only an http(s) link; else a toast.
  void openUpdateTarget(QObject* context, const UpgradeInfo& info);

 private:
  [[nodiscard]] bool configuredAndAllowed() const;
  void toast(QObject* context, const QString& message) const;

  Engine& _engine;
  Config _service;
  bool _isChecking = false;
  std::optional<qint64> _lastCheckAtMs;
  std::optional<qint64> _lastFetchSuccessAtMs;
  bool _isResumeChecking = false;
};
