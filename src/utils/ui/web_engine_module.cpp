#include "utils/ui/web_engine_module.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QLibrary>

#include <dlfcn.h>

namespace WebEngineModule {

bool usable() {
  if (qEnvironmentVariableIsSet("ORUVELIA_DISABLE_WEBENGINE")) return false;
  const QString platform = QGuiApplication::platformName();
  return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

QString modulePath() {
  if (qEnvironmentVariableIsSet("ORUVELIA_WEBENGINE_MODULE")) return qEnvironmentVariable("ORUVELIA_WEBENGINE_MODULE");
  // The build tree and the install rules both put the module beside libApp.so.
  Dl_info info{};
  if (::dladdr(reinterpret_cast<const void*>(&modulePath), &info) == 0 || !info.dli_fname) return {};
  return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath() + QStringLiteral("/libOruveliaWebEngine.so");
}

Factory resolve(const QString& path, QString* error) {
  // The entry points by module path: a library loads once per process and is
  // never unloaded (its views may outlive any one page). GUI thread only.
  static QHash<QString, Factory> factories;
  if (const Factory known = factories.value(path)) return known;
  QLibrary library(path);
  const auto fail = [&] {
    if (error) *error = library.errorString();
    return Factory{};
  };
  if (!library.load()) return fail();
  const auto factory = reinterpret_cast<Factory>(library.resolve(kFactorySymbol));
  if (!factory) {
    const Factory none = fail();
    library.unload();
    return none;
  }
  factories.insert(path, factory);
  return factory;
}

View create(QWidget* parent, const QString& path) {
  View view;
  if (const Factory factory = resolve(path, &view.error)) view.backend = factory(parent, &view.widget);
  return view;
}

}  // namespace WebEngineModule
