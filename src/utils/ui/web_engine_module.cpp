#include "utils/ui/web_engine_module.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QLibrary>
#include <QOpenGLContext>

#include <dlfcn.h>
#include <unistd.h>

// QtGui's context that every GL context of the process shares with (Qt
// WebEngine declares it the same way).
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace {

// Qt WebEngine draws its pages through GL contexts shared with one global
// context. Qt makes that context at start only when Qt::AA_ShareOpenGLContexts
// is set before the application exists, which loads the GL stack into every
// session (tens of MiB) for the few that open a web page; without it the
// engine, loaded later, cannot start and the page crashes the process. So it
// is made here, once, just before the module loads.
void ensureGlobalShareContext() {
  if (QOpenGLContext::globalShareContext() || !qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
  auto* context = new QOpenGLContext;
  if (!context->create()) {  // no GL on this platform: the engine says why itself
    delete context;
    return;
  }
  qt_gl_set_global_share_context(context);
  // Gone with the application, before its platform goes.
  qAddPostRoutine([] {
    QOpenGLContext* shared = QOpenGLContext::globalShareContext();
    qt_gl_set_global_share_context(nullptr);
    delete shared;
  });
}

}  // namespace

namespace WebEngineModule {

bool usable() {
  if (qEnvironmentVariableIsSet("ORUVELIA_DISABLE_WEBENGINE")) return false;
  const QString platform = QGuiApplication::platformName();
  return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

QString startRefusal(unsigned effectiveUid, const QString& disableSandbox, const QString& chromiumFlags) {
  if (effectiveUid != 0) return {};
  const QString off = disableSandbox.trimmed();
  if (!off.isEmpty() && off != QLatin1String("0")) return {};
  if (chromiumFlags.split(u' ', Qt::SkipEmptyParts).contains(QLatin1String("--no-sandbox"))) return {};
  return QStringLiteral("以 root 身份运行时网页引擎无法启动，请以普通用户运行");
}

QString startRefusal() {
  return startRefusal(::geteuid(), qEnvironmentVariable("QTWEBENGINE_DISABLE_SANDBOX"),
                      qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS"));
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
  ensureGlobalShareContext();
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
