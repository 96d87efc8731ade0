#pragma once

#include <QString>

class QWidget;
class WebViewBackend;

// The full web engine is a module of its own (libOruveliaWebEngine.so beside
// libApp.so), loaded on the first web page: WebEngine and the GL stack it pulls
// in cost start-up time and tens of MiB that most sessions never use.
namespace WebEngineModule {

// The module's entry point: a view made under `parent`, and in `widget` the
// widget to place.
using Factory = WebViewBackend* (*)(QWidget* parent, QWidget** widget);
inline constexpr char kFactorySymbol[] = "oruveliaCreateWebEngineView";

// False where the engine cannot start: offscreen or minimal platforms, or when
// switched off with ORUVELIA_DISABLE_WEBENGINE.
[[nodiscard]] bool usable();

// Why the engine would refuse to start for this process, or empty: its
// sandbox does not run for the superuser, and the engine then ends the whole
// process, unless the sandbox was switched off (QTWEBENGINE_DISABLE_SANDBOX, or
// --no-sandbox in QTWEBENGINE_CHROMIUM_FLAGS).
[[nodiscard]] QString startRefusal(unsigned effectiveUid, const QString& disableSandbox, const QString& chromiumFlags);
// The same for this process and its environment.
[[nodiscard]] QString startRefusal();

// Where the module is looked for: ORUVELIA_WEBENGINE_MODULE when set, else
// beside the library that holds the app.
[[nodiscard]] QString modulePath();

struct View {
  WebViewBackend* backend = nullptr;  // null when the module could not be loaded
  QWidget* widget = nullptr;
  QString error;  // why, when it could not
};

// The entry point of the module at `path`, loading it on first use (it then
// stays loaded for the rest of the process); null, with `error` set, when the
// module is missing or is not this app's.
[[nodiscard]] Factory resolve(const QString& path, QString* error = nullptr);

// A view from the module at `path`.
[[nodiscard]] View create(QWidget* parent, const QString& path = modulePath());

}  // namespace WebEngineModule
