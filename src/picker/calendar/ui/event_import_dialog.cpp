#include "picker/calendar/ui/event_import_dialog.h"

#include "calendar/event/calendar_account_manager.h"
#include "calendar/ui/create_event_widget.h"
#include "common/color_ops.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/common_dialog.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_scroll_bar_style.h"
#include "common/ui/ov_picker_button.h"
#include "engine/engine.h"
#include "picker/calendar/ui/picker_option_row.h"
#include "picker/ui/picker_presenter.h"
#include "utils/utils_app.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>

EventImportWidget::EventImportWidget(Engine& engine, const QList<CalendarEvent>& events, Options options, QWidget* parent)
    : OvWidget(engine, parent) {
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
    if (self) self->engine().get<AdaptiveOperationFeedback>().success(self->window(), text);
  };
  hooks.error = [self](const QString& text) {
    if (self) self->engine().get<AdaptiveOperationFeedback>().error(self->window(), text);
  };
  hooks.close = [self] {
    if (self) Q_EMIT self->closeRequested();
  };
  hooks.onImported = options.onImported;
  _state = std::make_unique<EventImportState>(engine, events, options.categoryId, hooks);
  applyPickerTextColors(engine, this);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 12);
  auto* listBox = new QWidget;
  _list = new QVBoxLayout(listBox);
  _list->setContentsMargins(12, 0, 12, 0);
  _list->setSpacing(4);
  auto* scroll = pickerScrollArea(this->engine(), listBox);
  column->addWidget(scroll, 1);
  auto* bottom = new QVBoxLayout;
  bottom->setContentsMargins(20, 12, 20, 0);
  if (options.showInitialReminderSelector) {
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(QStringLiteral("提醒设置"));
    label->setFixedWidth(56);
    row->addWidget(label);
    for (auto mode : {EventImportReminderMode::source, EventImportReminderMode::ovDefault}) {
      auto* b = new OvButton(engine, OvButton::Kind::tonal, eventImportReminderModeLabel(mode));
      b->setCheckable(true);
      connect(b, &QPushButton::clicked, this, [this, mode] {
        _state->reminderMode = mode;
        sync();
      });
      row->addWidget(b);
      _modeButtons << b;
    }
    row->addStretch(1);
    if (options.onOpenReminderSettings) {
      auto* gear = new QToolButton;
      gear->setAutoRaise(true);
      gear->setText(QStringLiteral("⚙"));
      gear->setToolTip(QStringLiteral("通知与提醒设置"));
      connect(gear, &QToolButton::clicked, this, [cb = options.onOpenReminderSettings] { cb(); });
      row->addWidget(gear);
    }
    bottom->addLayout(row);
    bottom->addSpacing(10);
  }
  auto* actions = new QHBoxLayout;
  actions->addStretch(1);
  _category = new QComboBox;
  _category->setFixedSize(100, 32);
  _category->setFont(uiFont(14));
  for (const CalendarAccount& a : engine.get<CalendarAccountManager>().accounts())
    for (const CalendarCategory& c : a.categories)
      if (c.isWritable) _category->addItem(c.name, c.id);
  if (_category->findData(_state->selectCategoryId()) < 0 && _category->count() > 0)
    _state->selectCategory(_category->itemData(0).toString());
  connect(_category, &QComboBox::activated, this, [this](int i) {
    if (_state->selectCategory(_category->itemData(i).toString())) rebuildList();
  });
  _import = new OvButton(engine, OvButton::Kind::filled, QStringLiteral("导入"));
  _import->setObjectName(QStringLiteral("event_import_button"));
  connect(_import, &QPushButton::clicked, this, &EventImportWidget::importNow);
  actions->addWidget(new OvDropdownShell(engine, _category));
  actions->addSpacing(10);
  actions->addWidget(_import);
  bottom->addLayout(actions);
  column->addLayout(bottom);
  connect(&_state->previewStore(), &EventManager::changeCounterChanged, this, [this] { rebuildList(); });
  connect(_state.get(), &EventImportState::changed, this, &EventImportWidget::sync);
  rebuildList();
  sync();
}

void EventImportWidget::rebuildList() {
  while (auto* item = _list->takeAt(0)) {
    if (item->widget()) item->widget()->deleteLater();
    delete item;
  }
  const ColorScheme& s = scheme();
  for (const EventPtr& e : _state->buildEventsToImport()) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("importRow"));
    row->setAttribute(Qt::WA_StyledBackground);
    row->setStyleSheet(QStringLiteral("#importRow{background:%1;border-radius:8px;}").arg(colorops::css(colorops::mix(s.surface, s.onSurface, 0.045))));
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(12, 6, 6, 6);
    auto* open = new QPushButton(e->title + QStringLiteral("\n") + e->formatDisplayScheduleRange(engine()));
    open->setFlat(true);
    open->setStyleSheet(QStringLiteral("text-align:left;border:none;color:%1;").arg(colorops::css(s.onSurface)));
    const QString id = e->id;
    connect(open, &QPushButton::clicked, this, [this, id] {
      const EventPtr stored = _state->previewStore().storedEvent(id);
      if (!stored) return;
      CreateEventWidgetState::Inputs in;
      in.eventManager = &_state->previewStore();
      in.event = stored;
      auto* form = new CreateEventWidget(engine(), std::move(in));
      showEventEditBottomSheet(engine(), this, form);
    });
    auto* remove = new QToolButton;
    remove->setText(QStringLiteral("✕"));
    remove->setAutoRaise(true);
    connect(remove, &QToolButton::clicked, this, [this, id] { _state->previewStore().deleteEvent(id); });
    h->addWidget(open, 1);
    h->addWidget(remove);
    _list->addWidget(row);
  }
  _list->addStretch(1);
}

void EventImportWidget::sync() {
  for (int i = 0; i < _modeButtons.size(); ++i) {
    const bool on = int(_state->reminderMode) == i;
    _modeButtons[i]->setChecked(on);
    _modeButtons[i]->setColors(on ? std::optional<QColor>(scheme().primary) : std::nullopt,
                               on ? std::optional<QColor>(scheme().onPrimary) : std::nullopt);
  }
  const int index = _category->findData(_state->selectCategoryId());
  if (index >= 0) _category->setCurrentIndex(index);
  _import->setEnabled(!_state->isImporting());
  if (!_state->isImporting()) _import->setText(QStringLiteral("导入"));
  else _import->setText(QStringLiteral("导入中..."));
}

void EventImportWidget::importNow() {
  Utils::playVibration();
  _state->importEvents(engine().get<EventManager>());
}

OvModalDialog* EventImportDialog::show(Engine& engine, QWidget* context, const QList<CalendarEvent>& events,
                                       const std::optional<QString>& categoryId, bool showInitialReminderSelector,
                                       std::function<void()> onOpenReminderSettings) {
  EventImportWidget::Options o;
  o.categoryId = categoryId;
  o.showInitialReminderSelector = showInitialReminderSelector;
  o.onOpenReminderSettings = std::move(onOpenReminderSettings);
  auto* body = new EventImportWidget(engine, events, std::move(o));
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
