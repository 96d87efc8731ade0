#pragma once

#include "ics/ics_file_import_service.h"

#include <QPointer>
#include <QWidget>

class Engine;
class OvLoadingOverlay;

// The import of an opened .ics file on a window: the loading overlay and the
// toasts over the window of `context`, and the event import dialog: the given
// `EventImportOpener`, else the one the event editor installed (`EventImportPort`).
class IcsImportWidgetScreen final : public IcsImportScreen {
 public:
  using EventImportOpener =
      std::function<void(QWidget* context, const QList<CalendarEvent>& events, std::function<void()> closed)>;

  // An information toast here ("未从文件中找到有效的日程。") shows this long.
  static constexpr int infoToastMs = 2000;

  IcsImportWidgetScreen(Engine& engine, QWidget* context, EventImportOpener openEventImport = {});
  ~IcsImportWidgetScreen() override;

  [[nodiscard]] QObject* context() override { return _context; }
  void showLoading(const QString& text) override;
  void hideLoading() override;
  void showToast(Toast kind, const QString& text) override;
  void openEventImport(const QList<CalendarEvent>& events, std::function<void()> closed) override;

  [[nodiscard]] OvLoadingOverlay* loadingOverlay() const { return _loading; }

 private:
  Engine& _engine;
  QPointer<QWidget> _context;
  QPointer<OvLoadingOverlay> _loading;
  EventImportOpener _openEventImport;
};
