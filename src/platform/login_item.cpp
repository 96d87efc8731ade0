#include "platform/login_item.h"

#include "platform/desktop_entry.h"
#include "utils/atomic_file.h"

#include <QDir>
#include <QFile>
#include <QTimer>

std::unique_ptr<LoginItem> LoginItem::create() {
  return std::make_unique<XdgAutostartLoginItem>(desktop_entry::program(),
                                                 XdgAutostartLoginItem::defaultEntryPath());
}

XdgAutostartLoginItem::XdgAutostartLoginItem(QString program, QString entryPath)
    : _program(std::move(program)), _entryPath(std::move(entryPath)) {}

QString XdgAutostartLoginItem::defaultEntryPath() {
  QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
  if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.config");
  return base + QStringLiteral("/autostart/cn.morvane.tavurion.desktop");
}

bool XdgAutostartLoginItem::isEnabled() const { return QFile::exists(_entryPath); }

void XdgAutostartLoginItem::setEnabled(bool enabled, std::function<void(const QString& error)> done) {
  QString error;
  if (enabled) {
    // Started with --autostart, the app knows it came with the login and stays hidden.
    const QString entry = QStringLiteral(
                              "[Desktop Entry]\nType=Application\nName=Oruvelia\nExec=%1 --autostart\n"
                              "X-GNOME-Autostart-enabled=true\n")
                              .arg(desktop_entry::quoteExecArgument(_program));
    if (!writeFileAtomically(_entryPath, entry.toUtf8(), &error) && error.isEmpty()) error = QStringLiteral("write failed");
  } else if (QFile::exists(_entryPath) && !QFile::remove(_entryPath)) {
    error = QStringLiteral("cannot remove ") + _entryPath;
  }
  if (done) QTimer::singleShot(0, [done = std::move(done), error] { done(error); });
}
