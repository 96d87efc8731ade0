#pragma once

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <QVariantMap>

#include <functional>

// The desktop's file chooser through the XDG desktop portal
// (org.freedesktop.portal.FileChooser): the dialog of the user's own desktop, in its
// language, with its places and its sandbox rights. Asynchronous: the portal answers
// with a Response signal on a request object of its own.
class XdgFileChooser final : public QObject {
  Q_OBJECT

 public:
  struct Filter {
    QString name;        // "CSV"
    QStringList globs;   // "*.csv"
  };
  struct Request {
    QString title;
    bool save = false;
    QString currentName;    // the suggested file name (saving)
    QString currentFolder;  // where the chooser starts
    QList<Filter> filters;
    QString parentWindow;   // "x11:<hex id>", or empty
  };
  enum class Outcome { chosen, cancelled, unavailable };
  using Done = std::function<void(Outcome outcome, const QString& path)>;

  explicit XdgFileChooser(QDBusConnection bus, QObject* parent = nullptr);

  // `done` runs once, later: with the chosen local path, after a cancel, or with
  // `unavailable` when no portal answers (then the caller shows a dialog of its own).
  void choose(const Request& request, Done done);

  // "Name (*.a *.b)" as file dialogs write their filters.
  [[nodiscard]] static QList<Filter> parseNameFilters(const QStringList& nameFilters);

 private:
  QDBusConnection _bus;
  int _serial = 0;
};

namespace xdg_file_chooser_detail {

// Receives the one Response of a request and ends itself.
class PortalResponse final : public QObject {
  Q_OBJECT

 public:
  PortalResponse(XdgFileChooser::Done done, QObject* parent) : QObject(parent), _done(std::move(done)) {}
  void finish(XdgFileChooser::Outcome outcome, const QString& path = {});

 public Q_SLOTS:
  void response(uint code, const QVariantMap& results);

 private:
  XdgFileChooser::Done _done;
};

}  // namespace xdg_file_chooser_detail
