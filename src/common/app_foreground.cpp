#include "common/app_foreground.h"

#include <QGuiApplication>

void onAppForeground(QObject* owner, std::function<void()> returned) {
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (!app) return;  // no screens (a command-line run): nothing comes to the foreground
  QObject::connect(app, &QGuiApplication::applicationStateChanged, owner,
                   [returned = std::move(returned)](Qt::ApplicationState state) {
                     if (state == Qt::ApplicationActive) returned();
                   });
}
