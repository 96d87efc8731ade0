// The floor of a launch: a bare Qt widget window of the main window's size,
// nothing else. It prints the line the app's start-up trace prints for its
// first frame, so the launch benchmark times both the same way.
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {
class BareWindow final : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    if (_painted) return;
    _painted = true;
    // The frame is flushed at the end of the repaint that sent this paint.
    QTimer::singleShot(0, [] {
      std::puts("[StartupTrace] window on screen");
      std::fflush(stdout);
    });
  }

 private:
  bool _painted = false;
};
}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  BareWindow window;
  window.resize(1024, 768);
  window.show();
  return QApplication::exec();
}
