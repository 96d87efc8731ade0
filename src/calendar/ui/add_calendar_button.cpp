#include "calendar/ui/add_calendar_button.h"

#include "calendar/event/event_manager.h"
#include "calendar/event/ui/ics_import_widget_screen.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/context_menu_helper.h"
#include "common/ui/file_dialogs.h"
#include "common/ui/key_press.h"
#include "common/ui/ov_icons.h"
#include "common/ui/ov_loading_overlay.h"
#include "common/ui/ov_paint.h"
#include "engine/engine.h"
#include "ics/ics_file_import_service.h"
#include "utils/color_ops.h"

#include <algorithm>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QStandardPaths>

#include <iterator>

namespace add_calendar_detail {

// The import screen of the add-calendar flow: the window's overlay, toasts and
// import dialog, with this flow's own busy text.
class CalendarFileImportScreen final : public IcsImportScreen {
 public:
  CalendarFileImportScreen(Engine& engine, QWidget* context) : _inner(engine, context) {}
  QObject* context() override { return _inner.context(); }
  void showLoading(const QString&) override { _inner.showLoading(QStringLiteral("正在导入日程...")); }
  void hideLoading() override { _inner.hideLoading(); }
  void showToast(Toast kind, const QString& text) override { _inner.showToast(kind, text); }
  void openEventImport(const QList<CalendarEvent>& events, std::function<void()> closed) override {
    _inner.openEventImport(events, std::move(closed));
  }

 private:
  IcsImportWidgetScreen _inner;
};

}  // namespace add_calendar_detail

AddCalendarButton::AddCalendarButton(Engine& engine, std::function<void(AddCalendarAction)> onSelected,
                                     QWidget* parent)
    : OvWidget(engine, parent), _onSelected(std::move(onSelected)) {
  setObjectName(QStringLiteral("add_calendar_button"));
  setFixedHeight(40);
  setCursor(Qt::PointingHandCursor);
  setAccessibleName(QStringLiteral("添加日历"));
  pressWithKeys(this, [this] { openMenu(); });
}

void AddCalendarButton::enterEvent(QEnterEvent* e) {
  _hovered = true;
  update();
  OvWidget::enterEvent(e);
}

void AddCalendarButton::leaveEvent(QEvent* e) {
  _hovered = false;
  update();
  OvWidget::leaveEvent(e);
}

void AddCalendarButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ColorScheme& s = scheme();
  if (showFocusRing()) ovpaint::roundedRect(p, QRectF(rect()).adjusted(1, 1, -1, -1), 8, QColor(), s.primary, 2);
  if (_hovered) {
    p.setPen(Qt::NoPen);
    p.setBrush(colorops::at(s.primary, 0.08));
    p.drawRoundedRect(QRectF(rect()), 10, 10);
  }
  const QFont f = uiFont(14, 500);
  const QString label = QStringLiteral("添加日历");
  const double w = QFontMetricsF(f).horizontalAdvance(label) + 18 + 6;
  const double x = (width() - w) / 2;
  paintOvIcon(p, OvIcon::plus, QRectF(x, (height() - 18) / 2.0, 18, 18), s.primary);
  p.setFont(f);
  p.setPen(s.primary);
  p.drawText(QRectF(x + 24, 0, w, height()), Qt::AlignVCenter | Qt::AlignLeft, label);
}

void AddCalendarButton::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) openMenu();
}

void AddCalendarButton::openMenu() {
  OvMenuSection section;
  struct Entry {
    AddCalendarAction action;
    const char* icon;  // a name of the app's Material set
    const char* label;
  };
  // A calendar with a pen, an account, a chain link and a file going up.
  QList<Entry> entries = {{AddCalendarAction::createEmpty, "edit_calendar_outlined", "创建空白日历"}};
  // Other accounts once their chooser is installed; the desktop's calendars
  // while its store answers.
  if (engine().get<CalendarAccountScreens>().selectAccountList)
    entries.append({AddCalendarAction::addAccount, "person_outline", "添加其他账号"});
  entries.append({AddCalendarAction::subscribeByUrl, "link_outlined", "通过网址订阅"});
  entries.append({AddCalendarAction::importFromFile, "upload_file", "通过文件导入"});
  if (const auto& reachable = engine().get<CalendarAccountScreens>().systemCalendarReachable; reachable && reachable())
    entries.append({AddCalendarAction::importSystemCalendar, "calendar_month_outlined", "导入系统日历"});
  for (const auto& e : std::as_const(entries)) {
    OvMenuItem item;
    item.value = int(e.action);
    item.icon = OvIconSource(QString::fromLatin1(e.icon));
    item.label = QString::fromUtf8(e.label);
    item.height = 48;
    section.items.append(item);
  }
  // Above the button: 75 left of its centre, the button's height, the entries
  // and a margin up.
  const int entryCount = int(entries.size());
  const QPoint corner = mapToGlobal(QPoint(width() / 2 - 75, -(height() + entryCount * 48 + 8)));
  QPointer<AddCalendarButton> self(this);
  _menu = ContextMenuHelper::showStyledMenu(engine(), this, {section}, corner, [self](std::optional<QVariant> chosen) {
    if (!self || !chosen) return;
    if (self->_onSelected) self->_onSelected(AddCalendarAction(chosen->toInt()));
  });
}

void pickIcsFile(Engine& engine, QWidget* context, std::function<void(std::optional<QString>)> done) {
  if (const auto& pick = engine.get<CalendarAccountScreens>().pickIcsFile) {
    pick(context, std::move(done));
    return;
  }
  engine.get<FileDialogs>().choose(
      context, {.kind = FileKind::calendar, .nameFilters = {QStringLiteral("iCalendar (*.ics)")}}, std::move(done));
}

void handleImportFromFile(Engine& engine, QWidget* context) {
  QPointer<QWidget> ctx(context);
  Engine* e = &engine;
  pickIcsFile(engine, context, [e, ctx](std::optional<QString> path) {
    if (!path || !ctx) return;
    if (!QFileInfo(*path).isFile()) {
      e->get<AdaptiveOperationFeedback>().error(ctx, QStringLiteral("所选文件不存在，请重新选择。"));
      return;
    }
    auto screen = std::make_shared<add_calendar_detail::CalendarFileImportScreen>(*e, ctx);
    e->get<IcsFileImportService>().showImportDialog(screen, IcsFileImportRequest{*path, std::nullopt, std::nullopt});
  });
}

namespace add_calendar_detail {

// Parameters, not captures: a coroutine outlives the lambda that would hold them.
QCoro::Task<> importSystemCalendar(Engine* e, QPointer<QWidget> ctx, QPointer<OvLoadingOverlay> overlay) {
  const auto& importAll = e->get<CalendarAccountScreens>().importSystemCalendars;
  QCoro::Task<QString> importing = importAll([overlay](double fraction, const QString& text) {
    if (overlay) overlay->setText(text + QStringLiteral(" %1%").arg(qRound(std::clamp(fraction, 0.0, 1.0) * 100)));
  });
  const QString error = co_await importing;
  if (overlay) overlay->deleteLater();
  if (!ctx) co_return;
  if (error.isEmpty()) e->get<AdaptiveOperationFeedback>().success(ctx, QStringLiteral("系统日历已导入"));
  else e->get<AdaptiveOperationFeedback>().error(ctx, QStringLiteral("系统日历授权失败: ") + error);
}

}  // namespace add_calendar_detail

void handleImportSystemCalendar(Engine& engine, QWidget* context) {
  QPointer<OvLoadingOverlay> overlay = new OvLoadingOverlay(engine, context, QStringLiteral("正在导入系统日历 0%"));
  overlay->show();
  (void)add_calendar_detail::importSystemCalendar(&engine, QPointer<QWidget>(context), overlay);
}

void onAddCalendarAction(Engine& engine, QWidget* context, AddCalendarAction action, bool phoneLayout) {
  auto& screens = engine.get<CalendarAccountScreens>();
  // The calendar form of the account screens.
  auto openForm = [&](std::function<void()> saved) {
    if (screens.newCategoryForm) screens.newCategoryForm(context, action, std::move(saved));
  };
  switch (action) {
    // The account lists follow the store's change of the saved calendar.
    case AddCalendarAction::createEmpty: openForm([] {}); return;
    case AddCalendarAction::subscribeByUrl: openForm([] {}); return;
    case AddCalendarAction::addAccount:
      if (screens.selectAccountList) screens.selectAccountList(context, phoneLayout);
      return;
    case AddCalendarAction::importFromFile: handleImportFromFile(engine, context); return;
    case AddCalendarAction::importSystemCalendar: handleImportSystemCalendar(engine, context); return;
  }
}
