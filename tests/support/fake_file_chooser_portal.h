#pragma once

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

// The desktop's file chooser portal, written for the tests: notes each request and
// answers it on its request object as the user would.
class FakeFileChooserPortal final : public QDBusVirtualObject {
 public:
  explicit FakeFileChooserPortal(QDBusConnection bus) : _bus(std::move(bus)) {
    _bus.registerVirtualObject(QStringLiteral("/org/freedesktop/portal/desktop"), this);
    _bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
  }
  ~FakeFileChooserPortal() override {
    _bus.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
    _bus.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
  }
  QString introspect(const QString&) const override { return {}; }

  bool handleMessage(const QDBusMessage& m, const QDBusConnection& connection) override {
    if (m.interface() != QLatin1String("org.freedesktop.portal.FileChooser")) return false;
    method = m.member();
    title = m.arguments().value(1).toString();
    options = qdbus_cast<QVariantMap>(m.arguments().value(2));
    QString sender = m.service().mid(1);
    sender.replace(u'.', u'_');
    const QString path =
        QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, options.value("handle_token").toString());
    connection.send(m.createReply(QVariant::fromValue(QDBusObjectPath(path))));
    QDBusMessage response = QDBusMessage::createSignal(path, QStringLiteral("org.freedesktop.portal.Request"),
                                                       QStringLiteral("Response"));
    QVariantMap results;
    if (!answer.isEmpty()) results.insert(QStringLiteral("uris"), QStringList{QUrl::fromLocalFile(answer).toString()});
    response << uint(answer.isEmpty() ? 1 : 0) << results;
    connection.send(response);
    return true;
  }

  QString answer;  // the file the user picks; empty: the user cancels
  QString method, title;
  QVariantMap options;

 private:
  QDBusConnection _bus;
};
