#include "common/ui/ov_fitting_scroll_area.h"

#include "common/ui/ov_scroll_bar_style.h"

#include <QEvent>

OvFittingScrollArea::OvFittingScrollArea(Engine& engine, QWidget* content, QWidget* parent) : QScrollArea(parent) {
  setFrameShape(QFrame::NoFrame);
  setWidgetResizable(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  styleOvScrollBars(engine, this);
  setWidget(content);
  content->installEventFilter(this);
}

QSize OvFittingScrollArea::sizeHint() const {
  const QSize content = widget() ? widget()->sizeHint() : QSize();
  return {content.width(), content.height() + 2 * frameWidth()};
}

QSize OvFittingScrollArea::minimumSizeHint() const {
  return {widget() ? widget()->minimumSizeHint().width() : 0, 0};
}

bool OvFittingScrollArea::eventFilter(QObject* watched, QEvent* event) {
  // The content grew or shrank (an error line, a step of a form): its holder sizes again.
  if (watched == widget() && event->type() == QEvent::LayoutRequest) updateGeometry();
  return QScrollArea::eventFilter(watched, event);
}
