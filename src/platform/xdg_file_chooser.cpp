#include "platform/xdg_file_chooser.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>
#include <QRegularExpression>
#include <QUrl>

#include <memory>

namespace {

// The portal's filter list, a(sa(us)): a name and (kind, pattern) pairs, kind 0 a glob.
struct PortalFilterRule {
  uint kind = 0;
  QString pattern;
};
struct PortalFilter {
  QString name;
  QList<PortalFilterRule> rules;
};
using PortalFilters = QList<PortalFilter>;

QDBusArgument& operator<<(QDBusArgument& arg, const PortalFilterRule& rule) {
  arg.beginStructure();
  arg << rule.kind << rule.pattern;
  arg.endStructure();
  return arg;
}
const QDBusArgument& operator>>(const QDBusArgument& arg, PortalFilterRule& rule) {
  arg.beginStructure();
  arg >> rule.kind >> rule.pattern;
  arg.endStructure();
  return arg;
}
QDBusArgument& operator<<(QDBusArgument& arg, const PortalFilter& filter) {
  arg.beginStructure();
  arg << filter.name << filter.rules;
  arg.endStructure();
  return arg;
}
const QDBusArgument& operator>>(const QDBusArgument& arg, PortalFilter& filter) {
  arg.beginStructure();
  arg >> filter.name >> filter.rules;
  arg.endStructure();
  return arg;
}

}  // namespace

Q_DECLARE_METATYPE(PortalFilterRule)
Q_DECLARE_METATYPE(PortalFilter)

namespace {

constexpr auto kPortalService = "org.freedesktop.portal.Desktop";
constexpr auto kPortalPath = "/org/freedesktop/portal/desktop";
constexpr auto kFileChooserInterface = "org.freedesktop.portal.FileChooser";

void registerPortalTypes() {
  // Registration is idempotent; the types are immutable descriptions.
  qDBusRegisterMetaType<PortalFilterRule>();
  qDBusRegisterMetaType<QList<PortalFilterRule>>();
  qDBusRegisterMetaType<PortalFilter>();
  qDBusRegisterMetaType<PortalFilters>();
}

// The request object's path the portal will use for our token: subscribing to it
// before the call leaves no window for a Response that comes quickly.
QString requestPath(const QDBusConnection& bus, const QString& token) {
  QString sender = bus.baseService().mid(1);
  sender.replace(u'.', u'_');
  return QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
}

}  // namespace

namespace xdg_file_chooser_detail {

void PortalResponse::finish(XdgFileChooser::Outcome outcome, const QString& path) {
  if (!_done) return;
  auto done = std::move(_done);
  _done = nullptr;
  deleteLater();
  done(outcome, path);
}

void PortalResponse::response(uint code, const QVariantMap& results) {
  if (code != 0) return finish(XdgFileChooser::Outcome::cancelled);
  const QStringList uris = results.value(QStringLiteral("uris")).toStringList();
  const QUrl url = uris.isEmpty() ? QUrl() : QUrl(uris.front());
  if (!url.isLocalFile()) return finish(XdgFileChooser::Outcome::cancelled);
  finish(XdgFileChooser::Outcome::chosen, url.toLocalFile());
}

}  // namespace xdg_file_chooser_detail

using xdg_file_chooser_detail::PortalResponse;

XdgFileChooser::XdgFileChooser(QDBusConnection bus, QObject* parent) : QObject(parent), _bus(std::move(bus)) {
  registerPortalTypes();
}

QList<XdgFileChooser::Filter> XdgFileChooser::parseNameFilters(const QStringList& nameFilters) {
  static const QRegularExpression pattern(QStringLiteral(R"(^(.*?)\s*\(([^)]*)\)\s*$)"));
  QList<Filter> out;
  for (const QString& text : nameFilters) {
    const auto m = pattern.match(text);
    if (!m.hasMatch()) continue;
    Filter f{m.captured(1).trimmed(), m.captured(2).split(u' ', Qt::SkipEmptyParts)};
    if (f.name.isEmpty()) f.name = f.globs.join(u' ');
    if (!f.globs.isEmpty()) out << f;
  }
  return out;
}

void XdgFileChooser::choose(const Request& request, Done done) {
  if (!_bus.isConnected()) {
    QMetaObject::invokeMethod(this, [done] { done(Outcome::unavailable, {}); }, Qt::QueuedConnection);
    return;
  }
  const QString token = QStringLiteral("oruvelia%1").arg(++_serial);
  auto* receiver = new PortalResponse(std::move(done), this);
  const QString path = requestPath(_bus, token);
  _bus.connect(QString::fromLatin1(kPortalService), path, QStringLiteral("org.freedesktop.portal.Request"),
               QStringLiteral("Response"), receiver, SLOT(response(uint, QVariantMap)));

  QVariantMap options;
  options.insert(QStringLiteral("handle_token"), token);
  options.insert(QStringLiteral("modal"), true);
  if (!request.currentFolder.isEmpty())
    options.insert(QStringLiteral("current_folder"), QByteArray(request.currentFolder.toUtf8()).append('\0'));
  if (request.save && !request.currentName.isEmpty()) options.insert(QStringLiteral("current_name"), request.currentName);
  if (!request.filters.isEmpty()) {
    PortalFilters filters;
    for (const Filter& f : request.filters) {
      PortalFilter pf{f.name, {}};
      for (const QString& glob : f.globs) pf.rules << PortalFilterRule{0, glob};
      filters << pf;
    }
    options.insert(QStringLiteral("filters"), QVariant::fromValue(filters));
    options.insert(QStringLiteral("current_filter"), QVariant::fromValue(filters.front()));
  }
  QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kPortalService), QString::fromLatin1(kPortalPath),
                                                     QString::fromLatin1(kFileChooserInterface),
                                                     request.save ? QStringLiteral("SaveFile") : QStringLiteral("OpenFile"));
  call << request.parentWindow << request.title << options;
  auto* watcher = new QDBusPendingCallWatcher(_bus.asyncCall(call), receiver);
  QPointer<PortalResponse> guard(receiver);
  connect(watcher, &QDBusPendingCallWatcher::finished, receiver, [guard, watcher] {
    watcher->deleteLater();
    if (guard && watcher->isError()) guard->finish(Outcome::unavailable);
  });
}

