#pragma once

#include <QDBusConnection>
#include <QPointer>
#include <QWidget>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class Engine;
class QFileDialog;
class QWidget;
class XdgFileChooser;

// The kinds of file the app opens and saves; each remembers the folder last used.
enum class FileKind { calendar, table, image, sound, document };

// One file to open or a name to save under.
struct FileRequest {
  FileKind kind = FileKind::document;
  QString title;
  bool save = false;
  QString suggestedName;    // saving: the file name offered
  QStringList nameFilters;  // "CSV (*.csv)"
  QString defaultSuffix;    // Qt's dialog adds it to a typed name without one
};

// Every file dialog of the app: the desktop's own chooser through the XDG portal where
// one runs, else Qt's dialog (in Chinese: Qt's translations are loaded at start). Both
// start in the folder last used for the kind of file, at first the user's documents
// (pictures for images), and remember where the user went.
class FileDialogs final {
 public:
  using Done = std::function<void(std::optional<QString> path)>;

  explicit FileDialogs(Engine& engine);
  ~FileDialogs();

  // `done` runs once, later, with the chosen path or none when cancelled.
  void choose(QWidget* parent, const FileRequest& request, Done done);
  // The same through the engine of the screen `parent` belongs to (none without one).
  static void chooseFor(QWidget* parent, const FileRequest& request, Done done);

  // The folder a dialog for `kind` starts in.
  [[nodiscard]] QString startFolder(FileKind kind) const;
  // The portal's bus (the session bus by default); a bus without a portal, or
  // `usePortal(false)`, leaves Qt's dialog.
  void setPortalBus(const QDBusConnection& bus);
  void usePortal(bool on) { _portalOn = on; }
  // Qt's dialog of the last fallback, while it is open.
  [[nodiscard]] QFileDialog* openQtDialog() const;

 private:
  void showQtDialog(QWidget* parent, const FileRequest& request, const QString& folder, Done done);
  void remember(FileKind kind, const QString& path);

  Engine& _engine;
  std::unique_ptr<XdgFileChooser> _portal;
  bool _portalOn = true;
  QPointer<QWidget> _qtDialog;
};

// Loads Qt's own Chinese translations (its dialogs' buttons and labels) and makes
// Chinese the default locale (month and day names of calendar popups). At start.
void installChineseQtTranslations();
