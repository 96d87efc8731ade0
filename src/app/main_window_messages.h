#pragma once

#include "engine/call_result.h"
#include "utils/json.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <QObject>
#include <QString>

#include <functional>

class Engine;

// The main window's side of the window messages: the popup almanac window and the
// note-editor windows read and change data only through these. Each message has
// one handler in a table: the shell's own are set here, and each subsystem sets
// its own from its install function (`setHandler`). Requests that open something
// in the main window bring it forward, answer at once, and call the home page's
// hook after a short delay.
class MainWindowMessages final : public QObject {
  Q_OBJECT

 public:
  explicit MainWindowMessages(Engine& engine);

  // Installs the handler on the engine (once, before the first frame).
  void install();
  void handle(const QString& method, const Json& args, Reply reply);

  // Answers `method`; `args` is a map (an absent one is an empty map). A method
  // without a handler answers null.
  using Handler = std::function<void(const Json& args, Reply reply)>;
  void setHandler(const QString& method, Handler handler);
  [[nodiscard]] bool hasHandler(const QString& method) const { return _handlers.contains(method); }
  // The messages that change data, which are refused while a sign-out runs
  // (`isSigningOut`, set by the session's install): a change made then in
  // another window would belong to neither the account that leaves nor the next.
  void holdWhileSigningOut(const QStringList& methods) { _heldWhileSigningOut.unite(QSet<QString>(methods.cbegin(), methods.cend())); }
  std::function<bool()> isSigningOut;
  static constexpr const char* signingOutError = "正在退出账号，请稍后重试";
  // Runs `run` after `ms` unless this object is gone first.
  void later(int ms, std::function<void()> run);

  // The popup data snapshot: events, to-dos, shift plans, calendars, settings,
  // user, weather, holidays, work-state table and almanac cards.
  [[nodiscard]] Json getPopupData() const;
  // The same, its events turned into rows a slice per turn of the event loop,
  // so a large store never holds the loop that every window shares.
  void buildPopupData(std::function<void(Json snapshot)> done);
  static constexpr int snapshotSliceEvents = 500;
  // "popupDataRevision:events:todos:holidays:year:month:day".
  [[nodiscard]] QString dataRevision() const;
  [[nodiscard]] QString weatherRevision() const;

  // Parts of the snapshot that other subsystems fill (an empty list until they do).
  struct Sources {
    std::function<Json()> todos, arranges, categories, user, weather, cardConfigs;
    std::function<qint64()> todoRevision, weatherRevision;
    // Stores a shift for one date; `done(false)` when the plan is unknown or
    // the write failed.
    std::function<void(qint64 arrangeId, const QString& dayKey, std::optional<qint64> workId,
                       std::function<void(bool ok)> done)>
        setArrangeCustomDate;
  };
  Sources sources;

  // The delays before a hook runs, so the main window comes forward first.
  static constexpr int settingsDelayMs = 250;
  static constexpr int createDelayMs = 300;
  static constexpr int detailDelayMs = 350;

 private:
  void setShellHandlers();
  [[nodiscard]] Json popupDataWithEvents(Json events) const;
  // Appends the lessons and records of the months around today to the stored events.
  void appendComputedEntries(Json& events) const;

  Engine& _engine;
  QSet<QString> _heldWhileSigningOut;
  QHash<QString, Handler> _handlers;
};
