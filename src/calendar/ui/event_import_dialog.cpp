#include "calendar/ui/event_import_dialog.h"

#include "common/ui/reminder_mode_selector_row.h"

#include "entry_editor/ui/category_picker_button.h"

#include "calendar/event/calendar_registry.h"
#include "calendar/ui/calendar_page.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/common_dialog.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_picker_button.h"
#include "common/ui/ov_scroll_bar_style.h"
#include "engine/background.h"
#include "engine/engine.h"
#include "entry_editor/ui/create_event_widget.h"
#include "picker/ui/calendar/picker_option_row.h"
#include "picker/ui/picker_presenter.h"
#include "settings/notification_settings_opener.h"
#include "utils/color_ops.h"
#include "utils/utils_app.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>

EventImportWidget::EventImportWidget(Engine& engine, const QList<CalendarEvent>& events, Options options, QWidget* parent)
    : EventImportWidget(engine, EventImportPreview::make(events, options.categoryId), options, parent) {}

EventImportWidget::EventImportWidget(Engine& engine, EventImportPreview prepared, Options options, QWidget* parent)
    : OvWidget(engine, parent) {
  // The preview opens on the first event's day.
  std::optional<DateTime> firstDay;
  if (!prepared.events.isEmpty() && prepared.events.first()->start) firstDay = *prepared.events.first()->start;
  EventImportState::Hooks hooks;
  QPointer<EventImportWidget> self(this);
  hooks.showLoading = [self](const QString& text) {
    if (!self) return;
    self->_import->setText(text);
  };
  hooks.hideLoading = [self] {
    if (self) self->_import->setText(QStringLiteral("导入"));
  };
  hooks.success = [self](const QString& text) {
    // On the window under the dialog: the dialog closes with the success.
    if (!self) return;
    QWidget* target = self->window();
    if (auto* dialog = OvModalDialog::of(self); dialog && dialog->parentWidget()) target = dialog->parentWidget()->window();
    self->engine().get<AdaptiveOperationFeedback>().success(target, text);
  };
  hooks.error = [self](const QString& text) {
    if (self) self->engine().get<AdaptiveOperationFeedback>().error(self->window(), text);
  };
  hooks.close = [self] {
    if (self) Q_EMIT self->closeRequested();
  };
  hooks.onImported = options.onImported;
  hooks.onEventsChanged = options.onEventsChanged;
  _state = std::make_unique<EventImportState>(engine, std::move(prepared), hooks);
  applyPickerTextColors(engine, this);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 12);
  // The preview: a calendar page on the preview store, opening on the first
  // event's day; opening, changing or deleting an event there changes what
  // is imported.
  CalendarPageOptions preview;
  preview.isPreview = true;
  preview.initView = _previewView;
  preview.initDate = firstDay;
  preview.minMonthHeight = 700;
  preview.showViews = {CalendarView::days3, CalendarView::week, CalendarView::month, CalendarView::list};
  preview.onSelectCalendarViewCallback = [self](CalendarView view) {
    if (self) self->_previewView = view;
  };
  _preview = new CalendarPage(engine, _state->previewStore(), preview);
  _preview->setObjectName(QStringLiteral("event_import_preview"));
  column->addWidget(_preview, 1);
  auto* bottom = new QVBoxLayout;
  bottom->setContentsMargins(20, 12, 20, 0);
  if (options.showInitialReminderSelector) {
    QList<OvSegmentedOption> modes;
    for (auto mode : {EventImportReminderMode::source, EventImportReminderMode::ovDefault})
      modes.append({QVariant(int(mode)), eventImportReminderModeLabel(mode)});
    std::function<void()> settings;
    if (options.onOpenReminderSettings) settings = options.onOpenReminderSettings;
    _modeRow = new ReminderModeSelectorRow(
        engine, QStringLiteral("提醒设置"), QVariant(int(_state->reminderMode)), modes,
        [this](const QVariant& v) {
          _state->reminderMode = EventImportReminderMode(v.toInt());
          sync();
        },
        settings, _state->reminderMode == EventImportReminderMode::ovDefault, QStringLiteral("通知与提醒设置"), 56);
    _modeRow->setObjectName(QStringLiteral("event_import_reminder_mode"));
    bottom->addWidget(_modeRow);
    bottom->addSpacing(10);
  }
  auto* actions = new QHBoxLayout;
  actions->addStretch(1);
  // Offered: the writable calendars; a preselected one that cannot take them gives way to the first.
  const QList<CalendarAccount> accounts = CategoryPickerButton::allAccounts(engine);
  const auto sections = CategoryPickerLayout::sections(accounts, {});
  const auto offered = [&](const QString& id) {
    for (const auto& section : sections)
      for (const CalendarCategory& c : section.calendars)
        if (c.id == id) return true;
    return false;
  };
  if (!offered(_state->selectCategoryId()) && !sections.isEmpty())
    _state->selectCategory(sections.first().calendars.first().id);
  CategoryPickerButton::Options pickerOptions;
  pickerOptions.accounts = accounts;
  pickerOptions.width = 100;
  pickerOptions.height = 32;
  pickerOptions.fontSize = 14;
  _category = new CategoryPickerButton(engine, CategoryPickerButton::categoryOf(engine, _state->selectCategoryId()),
                                       pickerOptions, [this](const CalendarCategory& c) {
    // Another calendar recolours the preview (its store tells its views).
    _state->selectCategory(c.id);
  });
  _import = new OvButton(engine, OvButton::Kind::filled, QStringLiteral("导入"));
  _import->setObjectName(QStringLiteral("event_import_button"));
  _import->setBusyRingSize(12, 8);  // while importing: a small ring, then "导入中..."
  _import->setDefault(true);  // Enter imports: the dialog's one action
  connect(_import, &QPushButton::clicked, this, &EventImportWidget::importNow);
  actions->addWidget(_category);
  actions->addSpacing(10);
  actions->addWidget(_import);
  bottom->addLayout(actions);
  column->addLayout(bottom);
  connect(_state.get(), &EventImportState::changed, this, &EventImportWidget::sync);
  sync();
}

EventImportWidget::~EventImportWidget() {
  // The preview reads the preview store until it goes: it goes first.
  delete _preview;
  _preview = nullptr;
}

void EventImportWidget::sync() {
  if (_modeRow) {
    _modeRow->setValue(QVariant(int(_state->reminderMode)));
    _modeRow->setSettingsActive(_state->reminderMode == EventImportReminderMode::ovDefault);
  }
  _category->setInitialCategory(CategoryPickerButton::categoryOf(engine(), _state->selectCategoryId()));
  _import->setBusy(_state->isImporting(), QStringLiteral("导入中..."));
}

void EventImportWidget::importNow() {
  Utils::playVibration();
  _state->importEvents(engine().get<EventManager>());
}

OvModalDialog* EventImportDialog::show(Engine& engine, QWidget* context, const QList<CalendarEvent>& events,
                                       const std::optional<QString>& categoryId, bool showInitialReminderSelector,
                                       std::function<void()> onOpenReminderSettings) {
  return showPrepared(engine, context, EventImportPreview::make(events, categoryId), showInitialReminderSelector,
                      std::move(onOpenReminderSettings));
}

OvModalDialog* EventImportDialog::showPrepared(Engine& engine, QWidget* context, EventImportPreview preview,
                                               bool showInitialReminderSelector,
                                               std::function<void()> onOpenReminderSettings) {
  EventImportWidget::Options o;
  o.categoryId = preview.categoryId;
  o.showInitialReminderSelector = showInitialReminderSelector;
  o.onOpenReminderSettings = std::move(onOpenReminderSettings);
  return present(engine, context, new EventImportWidget(engine, std::move(preview), std::move(o)));
}

OvModalDialog* EventImportDialog::present(Engine& engine, QWidget* context, EventImportWidget* body) {
  OvModalDialog* dialog = nullptr;
  if (PickerPresenter::isPhoneLayout(context)) {
    dialog = PickerPresenter::showSheet(engine, context, body, 520, 24);
  } else {
    CommonDialog::ShowOptions options;
    options.width = 600;
    options.height = 580;
    body->setFixedHeight(540);
    dialog = CommonDialog::show(engine, context, body, options);
  }
  QObject::connect(body, &EventImportWidget::closeRequested, dialog, [dialog] { dialog->closeWith(QVariant(true)); });
  return dialog;
}

void EventImportDialog::showForFileEvents(Engine& engine, QWidget* context, QList<CalendarEvent> events,
                                          FileOptions options) {
  Engine* e = &engine;
  QPointer<QWidget> ctx(context);
  runInBackground(
      context,
      [events = std::move(events), categoryId = options.categoryId]() mutable {
        return EventImportPreview::make(std::move(events), categoryId);
      },
      [e, ctx, options = std::move(options)](EventImportPreview preview) mutable {
        if (!ctx) return;
        OvModalDialog* dialog = showPrepared(*e, ctx, std::move(preview), options.showInitialReminderSelector,
                                             std::move(options.onOpenReminderSettings));
        if (options.closed)
          QObject::connect(dialog, &QDialog::finished, dialog, [closed = options.closed](int) { closed(); },
                           Qt::SingleShotConnection);
        if (options.opened) options.opened(dialog);
      });
}

void EventImportDialog::showForFile(Engine& engine, QWidget* context, const QList<CalendarEvent>& events,
                                    std::function<void()> closed) {
  Engine* e = &engine;
  FileOptions options;
  options.onOpenReminderSettings = [e] {
    if (const auto& open = e->get<NotificationSettingsOpener>().open) open({});
  };
  // The import flow waits until the dialog has closed, however it closed.
  options.closed = std::move(closed);
  showForFileEvents(engine, context, events, std::move(options));
}
