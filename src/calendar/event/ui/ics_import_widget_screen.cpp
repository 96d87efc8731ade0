#include "calendar/event/ui/ics_import_widget_screen.h"

#include "calendar/add_calendar_action.h"

#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/ov_loading_overlay.h"
#include "engine/engine.h"
#include "utils/log.h"

IcsImportWidgetScreen::IcsImportWidgetScreen(Engine& engine, QWidget* context, EventImportOpener openEventImport)
    : _engine(engine), _context(context), _openEventImport(std::move(openEventImport)) {}

IcsImportWidgetScreen::~IcsImportWidgetScreen() { hideLoading(); }

void IcsImportWidgetScreen::showLoading(const QString& text) {
  hideLoading();
  if (_context) _loading = new OvLoadingOverlay(_engine, _context, text);
}

void IcsImportWidgetScreen::hideLoading() {
  if (_loading) _loading->deleteLater();
  _loading = nullptr;
}

void IcsImportWidgetScreen::showToast(Toast kind, const QString& text) {
  auto& feedback = _engine.get<AdaptiveOperationFeedback>();
  if (kind == Toast::error) feedback.error(_context, text);
  else feedback.show(_context, text, AdaptiveOperationFeedbackType::info, infoToastMs);
}

void IcsImportWidgetScreen::openEventImport(const QList<CalendarEvent>& events, std::function<void()> closed) {
  if (!_context) return;
  if (!_openEventImport) _openEventImport = _engine.get<EventImportPort>().open;
  if (!_openEventImport) {
    logLine(QStringLiteral("ICS文件导入失败: 没有可用的导入对话框"));
    showToast(Toast::error, IcsFileImportService::unknownFailureMessage);
    if (closed) closed();
    return;
  }
  _openEventImport(_context, events, std::move(closed));
}
