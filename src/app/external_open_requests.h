#pragma once

#include "ics/ics_file_import_request.h"
#include "time/date_time.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <optional>

class Engine;

// ICS files opened with the app and links of the app's own scheme, as the host
// hands them over. They wait until the shell is ready (post-init begun, the
// policies accepted, the home page up), the same one twice within a second is
// taken once, and then each becomes a navigation: the import of a file over the
// calendar tab (one at a time), or the screen, detail or tool a link names.
// Before either, what stands over the window (dialogs, popovers, menus) closes,
// so the request lands on the home page itself; an editor holding typed text
// stays open, and so does a dialog that may not be dismissed now.
class ExternalOpenRequests final : public QObject {
  Q_OBJECT

 public:
  explicit ExternalOpenRequests(Engine& engine);

  // Installs the handler of the widgets' links ("tavuri/widget_open"); the
  // shell's install hands it the files the import service is asked to open.
  void install();
  // After the first frame: tells the host links may come, then takes the files it kept.
  void afterFirstFrame();

  void enqueueIcsFileImport(const IcsFileImportRequest& request);
  void enqueueWidgetOpenUrl(const QString& link);
  // Called when the shell may have become ready.
  void flush();
  [[nodiscard]] bool ready() const;

  // Shows the import of one file and calls `done` when its dialog has gone; false
  // (and no `done`) when there is no screen to show it on.
  std::function<bool(const IcsFileImportRequest&, std::function<void()> done)> showImport;
  // Brings the main window forward.
  std::function<void()> showMainWindow;
  // Closes what stands over the home page, as far as nothing typed is lost.
  std::function<void()> returnToHomePage;
  // Sees every link the host hands over, before it waits or is routed.
  std::function<void(const QString& link)> onLinkHandedOver;

  [[nodiscard]] int pendingIcsCount() const { return static_cast<int>(_pendingIcs.size()); }
  [[nodiscard]] int pendingLinkCount() const { return static_cast<int>(_pendingLinks.size()); }
  [[nodiscard]] bool importRunning() const { return _importRunning; }
  [[nodiscard]] bool icsImportPending() const { return _importRunning || !_pendingIcs.isEmpty(); }

  // Resolves and routes one link now (ready or not).
  void handleWidgetOpenUrl(const QString& link);
  // Matching of a link's "id" with an item id: equal text, equal integer, or the
  // item id's widget hash.
  [[nodiscard]] static bool idMatches(const QString& linkId, const QString& itemId);

 private:
  void handleIcsFileImport(const IcsFileImportRequest& request);
  void takeInitialIcsFileImport();
  void after(int ms, std::function<void()> run);
  [[nodiscard]] qint64 nowMs() const;

  Engine& _engine;
  QStringList _pendingLinks;
  QString _lastLink;
  qint64 _lastLinkAt = -1;
  QList<IcsFileImportRequest> _pendingIcs;
  QString _lastIcsKey;
  qint64 _lastIcsAt = -1;
  bool _importRunning = false;
};
