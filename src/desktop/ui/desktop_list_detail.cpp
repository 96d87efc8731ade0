#include "desktop/ui/desktop_list_detail.h"

#include "common/ui/sidebar_resize_handle.h"

#include <cmath>

DesktopListDetail::DesktopListDetail(Engine& engine, QWidget* list, QWidget* detail, Config config, QWidget* parent)
    : QWidget(parent), _config(std::move(config)), _list(list), _detail(detail) {
  setObjectName(QStringLiteral("desktop_list_detail"));
  _list->setParent(this);
  _detail->setParent(this);
  SidebarResizeHandle::Config handle;
  handle.hitWidth = 12;
  handle.semanticLabel = QStringLiteral("调整列表宽度");
  handle.defaultWidth = 320;
  handle.onWidthChanged = [this](double w) {
    // Clamped again for the width the two share now.
    const double clamped = bounds().clamp(w);
    if (_config.onListWidthChanged) _config.onListWidthChanged(clamped);
  };
  _handle = new SidebarResizeHandle(engine, std::move(handle), this);
  layoutChildren();
}

void DesktopListDetail::setListWidth(double width) {
  _config.listWidth = width;
  layoutChildren();
}

void DesktopListDetail::setListCollapsed(bool collapsed) {
  _config.listCollapsed = collapsed;
  layoutChildren();
}

void DesktopListDetail::setDetailHidden(bool hidden) {
  _config.detailHidden = hidden;
  layoutChildren();
}

void DesktopListDetail::resizeEvent(QResizeEvent*) { layoutChildren(); }

void DesktopListDetail::layoutChildren() {
  if (!_list || !_detail) return;
  const int w = width();
  const int h = height();
  const DesktopListWidthBounds b = bounds();
  const int listWidth = int(std::lround(b.clamp(_config.listWidth)));

  _list->setVisible(!_config.listCollapsed);
  const int listTaken = _config.listCollapsed ? 0 : (_config.detailHidden ? w : listWidth);
  if (!_config.listCollapsed) _list->setGeometry(0, 0, listTaken, h);

  if (_config.detailHidden) {
    _detail->setVisible(false);
    // Out of sight at the width it is made for, so it keeps its state sensibly.
    _detail->setGeometry(w, 0, int(std::lround(_config.detailMinWidth)), h);
  } else {
    _detail->setGeometry(listTaken, 0, std::max(0, w - listTaken), h);
    _detail->setVisible(true);
  }

  const bool handleShown = !_config.listCollapsed && !_config.detailHidden;
  _handle->setVisible(handleShown);
  if (handleShown) {
    _handle->setBounds(b.min, b.max);
    _handle->setCurrentWidth(listWidth);
    _handle->setGeometry(listWidth - 6, 0, 12, h);
    _handle->raise();
  }
}
