#include "app/ui/first_paint_watch.h"

#include "utils/log.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

FirstPaintWatch::FirstPaintWatch(QWidget* root, QObject* parent) : QObject(parent), _root(root) {
  QCoreApplication::instance()->installEventFilter(this);
}

FirstPaintWatch::~FirstPaintWatch() { QCoreApplication::instance()->removeEventFilter(this); }

bool FirstPaintWatch::eventFilter(QObject* watched, QEvent* event) {
  if (_seen || event->type() != QEvent::Paint || !_root || !watched->isWidgetType()) return false;
  auto* widget = static_cast<QWidget*>(watched);
  if (widget != _root && !_root->isAncestorOf(widget)) return false;
  _seen = true;
  QCoreApplication::instance()->removeEventFilter(this);
  // The frame is flushed at the end of the repaint that sent this paint event.
  QTimer::singleShot(0, this, [this] { Q_EMIT painted(); });
  return false;
}

void traceFirstPaint(QWidget* widget, const QString& what) {
  if (!widget || !qEnvironmentVariableIsSet("ORUVELIA_STARTUP_TRACE")) return;
  auto* watch = new FirstPaintWatch(widget, widget);
  QObject::connect(watch, &FirstPaintWatch::painted, watch, [watch, what] {
    logLine(QStringLiteral("[StartupTrace] ") + what);
    watch->deleteLater();
  });
}
