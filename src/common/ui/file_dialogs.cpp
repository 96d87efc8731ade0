#include "common/ui/file_dialogs.h"

#include "common/ui/ov_widget.h"
#include "engine/engine.h"
#include "utils/log.h"
#include "engine/preferences_store.h"
#include "platform/xdg_file_chooser.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QStandardPaths>
#include <QTimer>
#include <QTranslator>
#include <QWidget>

namespace {

QString kindKey(FileKind kind) {
  switch (kind) {
    case FileKind::calendar: return QStringLiteral("calendar");
    case FileKind::table: return QStringLiteral("table");
    case FileKind::image: return QStringLiteral("image");
    case FileKind::sound: return QStringLiteral("sound");
    case FileKind::document: return QStringLiteral("document");
  }
  return QStringLiteral("document");
}

QString folderKey(FileKind kind) { return QStringLiteral("fileDialogFolder.") + kindKey(kind); }

QString x11ParentWindow(QWidget* parent) {
  if (!parent || !parent->window() || !parent->window()->windowHandle()) return {};
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return {};
  return QStringLiteral("x11:%1").arg(parent->window()->winId(), 0, 16);
}

}  // namespace

FileDialogs::FileDialogs(Engine& engine) : _engine(engine) {
  setPortalBus(QDBusConnection::sessionBus());
}

FileDialogs::~FileDialogs() {
  if (_qtDialog) _qtDialog->deleteLater();
}

QFileDialog* FileDialogs::openQtDialog() const { return qobject_cast<QFileDialog*>(_qtDialog.data()); }

void FileDialogs::setPortalBus(const QDBusConnection& bus) { _portal = std::make_unique<XdgFileChooser>(bus); }

QString FileDialogs::startFolder(FileKind kind) const {
  const std::optional<QString> last = _engine.preferences().getString(folderKey(kind));
  if (last && QFileInfo(*last).isDir()) return *last;
  const auto place = kind == FileKind::image ? QStandardPaths::PicturesLocation : QStandardPaths::DocumentsLocation;
  const QString folder = QStandardPaths::writableLocation(place);
  if (!folder.isEmpty() && QFileInfo(folder).isDir()) return folder;
  return QDir::homePath();
}

void FileDialogs::remember(FileKind kind, const QString& path) {
  const QString folder = QFileInfo(path).absolutePath();
  if (!folder.isEmpty()) _engine.preferences().setString(folderKey(kind), folder);
}

void FileDialogs::choose(QWidget* parent, const FileRequest& request, Done done) {
  const QString folder = startFolder(request.kind);
  const QPointer<QWidget> context(parent);
  auto finish = [this, kind = request.kind, done](const std::optional<QString>& path) {
    if (path) remember(kind, *path);
    done(path);
  };
  if (!_portalOn || !_portal) return showQtDialog(parent, request, folder, finish);
  XdgFileChooser::Request portal;
  portal.title = request.title;
  portal.save = request.save;
  portal.currentName = request.suggestedName;
  portal.currentFolder = folder;
  portal.filters = XdgFileChooser::parseNameFilters(request.nameFilters);
  portal.parentWindow = x11ParentWindow(parent);
  _portal->choose(portal, [this, context, request, folder, finish](XdgFileChooser::Outcome outcome, const QString& path) {
    switch (outcome) {
      case XdgFileChooser::Outcome::chosen: return finish(path);
      case XdgFileChooser::Outcome::cancelled: return finish(std::nullopt);
      case XdgFileChooser::Outcome::unavailable:
        // No portal on this desktop: Qt's own dialog, unless the screen went meanwhile.
        if (!context) return finish(std::nullopt);
        return showQtDialog(context, request, folder, finish);
    }
  });
}

void FileDialogs::chooseFor(QWidget* parent, const FileRequest& request, Done done) {
  if (Engine* engine = OvWidget::engineOf(parent)) return engine->get<FileDialogs>().choose(parent, request, std::move(done));
  logLine(QStringLiteral("文件对话框无法打开：界面不属于任何窗口"));
  QTimer::singleShot(0, [done] { done(std::nullopt); });
}

void FileDialogs::showQtDialog(QWidget* parent, const FileRequest& request, const QString& folder, Done done) {
  auto* dialog = new QFileDialog(parent, request.title, folder);
  dialog->setObjectName(QStringLiteral("file_dialog"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setAttribute(Qt::WA_WindowPropagation);  // in the window's theme colours
  if (!request.nameFilters.isEmpty()) dialog->setNameFilters(request.nameFilters);
  if (!request.defaultSuffix.isEmpty()) dialog->setDefaultSuffix(request.defaultSuffix);
  if (request.save) {
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // Qt's own overwrite question would run a nested event loop; callers that care ask themselves.
    dialog->setOption(QFileDialog::DontConfirmOverwrite, true);
    if (!request.suggestedName.isEmpty()) dialog->selectFile(QDir(folder).filePath(request.suggestedName));
  } else {
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
  }
  auto answered = std::make_shared<bool>(false);
  QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [done, answered](const QString& path) {
    if (std::exchange(*answered, true)) return;
    done(path);
  });
  QObject::connect(dialog, &QFileDialog::finished, dialog, [done, answered](int) {
    if (std::exchange(*answered, true)) return;
    done(std::nullopt);
  });
  _qtDialog = dialog;
  dialog->open();
}

void installChineseQtTranslations() {
  auto* app = QCoreApplication::instance();
  if (!app) return;
  QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  // qt_zh_CN gathers the catalogues of every module; qtbase alone where it is missing.
  for (const char* name : {"qt_zh_CN", "qtbase_zh_CN"}) {
    auto* translator = new QTranslator(app);
    if (translator->load(QString::fromLatin1(name), folder)) {
      QCoreApplication::installTranslator(translator);
      break;
    }
    delete translator;
  }
}
