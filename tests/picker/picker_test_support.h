#pragma once

#include "common/ui/common_dialog.h"
#include "common/ui/ui_test_support.h"

#include <QWidget>

// A top-level window of a given width to open pickers over.
inline std::unique_ptr<QWidget> makePickerHost(Engine& engine, int width, int height = 720) {
  auto host = std::make_unique<QWidget>();
  host->resize(width, height);
  host->show();
  QPalette pal = host->palette();
  pal.setColor(QPalette::Window, engine.get<ThemeProvider>().scheme().surfaceContainerLow);
  host->setPalette(pal);
  return host;
}

// The modal dialog open over `host`, if any.
inline OvModalDialog* openPickerDialog(QWidget* host) {
  const auto dialogs = host->findChildren<OvModalDialog*>();
  for (auto* d : dialogs)
    if (d->isVisible()) return d;
  return nullptr;
}

// Renders the host window with its open dialogs (barrier and card) as a user sees it.
inline QString savePickerScreenshot(QWidget* host, const QString& name) {
  QPixmap pixmap(host->size() * 2);
  pixmap.setDevicePixelRatio(2);
  pixmap.fill(host->palette().color(QPalette::Window));
  host->render(&pixmap, QPoint(), QRegion(), QWidget::DrawChildren);
  // Every open dialog, the first opened lowest (a tag's sheet over its picker).
  QPainter p(&pixmap);
  for (auto* dialog : host->findChildren<OvModalDialog*>())
    if (dialog->isVisible()) dialog->render(&p, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
  p.end();
  return saveScreenshot(pixmap, name);
}
