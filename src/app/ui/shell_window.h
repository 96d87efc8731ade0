#pragma once

#include <QPointer>
#include <QWidget>

class Engine;

// The main window's root view, which install functions open their dialogs over
// before the home page is shown. The root view sets itself here when it starts.
class ShellWindow final {
 public:
  explicit ShellWindow(Engine&) {}

  QPointer<QWidget> root;
};
