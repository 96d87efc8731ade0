#pragma once

#include "utils/json.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QThreadPool>
#include <QUrl>

#include <functional>

class MainWindow;

// The process around the windows: launch as login item, links and .ics files
// from outside (opened with the app, handed over by a later launch, dropped),
// a repeated launch, and the end of the process.
class AppDelegate final : public QObject {
  Q_OBJECT

 public:
  struct Options {
    QString icsCacheDirectory;            // empty: the user's private folder under the temp folder
    std::function<qint64()> nowMs;        // the cache names' clock; the system's when empty
  };
  explicit AppDelegate(Options options = {}, QObject* parent = nullptr);
  ~AppDelegate() override;

  void setMainWindow(MainWindow* window);

  // The launch: `arguments` without the program name. "--autostart" marks a
  // launch as login item; prints the launch line.
  void applicationWillFinishLaunching(const QStringList& arguments);
  [[nodiscard]] bool isLaunchedAsLoginItem() const { return _isLaunchedAsLoginItem; }

  // Another launch of the app handed over its arguments (resolved to URLs).
  void handleForwardedArguments(const QStringList& arguments);
  // A launch with nothing to open: bring the main window back. Always true.
  bool applicationShouldHandleReopen();
  // Closing the last window leaves the process running (menu-bar icon, reminders).
  [[nodiscard]] bool applicationShouldTerminateAfterLastWindowClosed() const;

  // Routes .ics files and "tavurion" links. Answers whether any could be
  // taken: files are copied on a worker, queued in order, then the links of
  // the same open are handed on and the main window comes forward once when
  // anything arrived; `done` then gets whether anything did.
  bool handleExternalOpenUrls(const QList<QUrl>& urls, std::function<void(bool handled)> done = {});
  // Caches and queues the .ics files of `urls`; answers whether any is an
  // .ics file; `done` gets whether at least one request was queued.
  bool enqueueIcsFileImports(const QList<QUrl>& urls, std::function<void(bool queued)> done = {});
  void clearPendingIcsFileImport(const QString& path);
  // The oldest queued request, taken off the queue; null when none.
  [[nodiscard]] Json takePendingIcsFileImport();
  void showMainWindowForExternalOpen();

  [[nodiscard]] static bool isIcsFileUrl(const QUrl& url);
  [[nodiscard]] static bool isAppLink(const QUrl& url);

  QStringList pendingWidgetOpenUrls;
  QList<Json> pendingIcsFileImports;

  // Removes the cached copies this process made; at exit, after the app's last import.
  void removeCachedCopies();
  // Waits for copies under way, at most `timeoutMs` (-1: no limit, for
  // tests); false when one is still running.
  bool waitForCopies(int timeoutMs = exitCopyWaitMs);
  // How long the exit waits for a copy under way: a source that never
  // answers (a hung network folder) must not keep the process alive.
  static constexpr int exitCopyWaitMs = 2000;

 Q_SIGNALS:
  // A request was queued (also pushed to the app when it listens).
  void icsFileImportQueued(const Json& request);

 private:
  QPointer<MainWindow> _mainWindow;
  Options _options;
  bool _isLaunchedAsLoginItem = false;
  // One thread: opens are queued in the order they came. Not destroyed while
  // a copy still runs at exit (that would wait for it).
  QThreadPool* _copier = new QThreadPool;
  QStringList _cachedCopies;
};
