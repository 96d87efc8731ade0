#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

// Tells once when a widget first reaches the screen: after the first frame in
// which it, or any widget inside it, was painted. A container whose children
// cover it gets no paint of its own, so the whole subtree counts.
//
// It filters the application's events only until that frame; the start-up
// trace and the launch benchmarks use it, nothing else needs it.
class FirstPaintWatch final : public QObject {
  Q_OBJECT

 public:
  explicit FirstPaintWatch(QWidget* root, QObject* parent = nullptr);
  ~FirstPaintWatch() override;

 Q_SIGNALS:
  // Emitted on the turn of the event loop after that frame was painted and flushed.
  void painted();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<QWidget> _root;
  bool _seen = false;
};

// When the environment variable ORUVELIA_STARTUP_TRACE is set, prints a line
// "[StartupTrace] <what>" as soon as `widget` first reaches the screen; does
// nothing otherwise. Launch benchmarks read these lines from the outside.
void traceFirstPaint(QWidget* widget, const QString& what);
