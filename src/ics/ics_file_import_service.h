#pragma once

#include "calendar/event/calendar_event.h"
#include "ics/ics_file_import_request.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class Engine;

// What the import of an opened file needs of the screen it runs on.
class IcsImportScreen {
 public:
  enum class Toast { info, error };
  virtual ~IcsImportScreen() = default;

  // Continuations of background work run on this object's thread and not at
  // all once it is gone (the screen has closed).
  [[nodiscard]] virtual QObject* context() = 0;
  virtual void showLoading(const QString& text) = 0;
  virtual void hideLoading() = 0;
  virtual void showToast(Toast kind, const QString& text) = 0;
  // Opens the event import dialog on the events (no preset calendar, the
  // reminder choice shown, a link to the reminder settings); `closed` runs
  // when the dialog has gone.
  virtual void openEventImport(const QList<CalendarEvent>& events, std::function<void()> closed) = 0;
};

// What reading and parsing an .ics file gave.
struct IcsFileParse {
  enum class Outcome { events, parseError, readError, failure };
  Outcome outcome = Outcome::failure;
  QList<CalendarEvent> events;
  QString message;  // why not, for every outcome but `events`
};

// The app's side of the channel "tavuri/ics_file": the host hands over the
// .ics files opened with the app, and this reads, parses and shows them for
// import. It keeps no state: queueing and de-duplication belong to the shell.
class IcsFileImportService final {
 public:
  static inline const QString channelName = QStringLiteral("tavuri/ics_file");
  static inline const QString missingFileMessage = QStringLiteral("ICS文件不存在或已失效。");
  static inline const QString parsingMessage = QStringLiteral("正在解析ICS...");
  static inline const QString noEventsMessage = QStringLiteral("未从文件中找到有效的日程。");
  static inline const QString parseFailedPrefix = QStringLiteral("日程解析失败：");
  static inline const QString readFailedPrefix = QStringLiteral("文件读取失败：");
  static inline const QString unknownFailureMessage = QStringLiteral("导入失败，发生未知错误。");

  // Gets a request and calls `done` when it has finished with it.
  using OpenHandler = std::function<void(const IcsFileImportRequest& request, std::function<void()> done)>;
  // A request, none, or the error text of a failed call.
  using TakeCallback = std::function<void(std::optional<IcsFileImportRequest> request, std::optional<QString> error)>;
  using ErrorCallback = std::function<void(std::optional<QString> error)>;

  explicit IcsFileImportService(Engine& engine);

  // Answers "openIcsFile" with true once `handler` has finished with the
  // request (at once when the arguments name no file).
  void setOpenHandler(OpenHandler handler);
  // The oldest file the host still holds, taken off its queue. A host that
  // does not answer the channel gives none.
  void takePendingImport(TakeCallback done);
  // Tells the host to drop its queued copies of the request's file; a host
  // that does not answer the channel is ignored.
  void clearNativePending(const IcsFileImportRequest& request, ErrorCallback done = {});

  // Reads and parses the file on a worker, then shows the import dialog or a
  // toast that says why not. `done` runs once the flow is over (the dialog
  // closed, a toast shown); not when the screen went away meanwhile.
  void showImportDialog(std::shared_ptr<IcsImportScreen> screen, const IcsFileImportRequest& request,
                        std::function<void()> done = {});

  // Reads (at most `ics::maxCalendarBytes`) and parses the file. Blocking: call it
  // on a worker. A copy the host made of an opened file is removed once read.
  [[nodiscard]] static IcsFileParse readAndParse(const QString& path, const std::function<bool()>& stopped = {});

 private:
  Engine& _engine;
};
