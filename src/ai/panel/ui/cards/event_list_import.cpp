#include "ai/panel/ui/cards/event_list_import.h"

#include "accounts/calendar_account_manager.h"
#include "ai/local/ai_create_fallbacks.h"
#include "app/theme/theme_provider.h"
#include "calendar/event/calendar_event.h"
#include "calendar/event/event_form_defaults.h"
#include "calendar/event/event_manager.h"
#include "calendar/event/todo_priority.h"
#include "calendar/list_view/event_list_groups.h"
#include "common/ui/common_dialog.h"
#include "common/ui/material_qicon.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_elided_label.h"
#include "common/ui/ov_flow_layout.h"
#include "common/ui/ov_scroll_bar_style.h"
#include "common/ui/ov_segmented_control.h"
#include "common/ui/ov_spinner.h"
#include "common/ui/ov_tag_chip.h"
#include "engine/engine.h"
#include "entry_editor/ui/category_picker_button.h"
#include "entry_editor/ui/create_schedule.h"
#include "net/coro.h"
#include "settings/settings_manager.h"
#include "todo/account/todo_account_manager.h"
#include "todo/list/ui/todo_list_dialogs.h"
#include "todo/tag/todo_tag_manager.h"
#include "todo/todo_event_converter.h"
#include "todo/todo_manager.h"
#include "todo/ui/create_todo_widget.h"
#include "utils/color_ops.h"
#include "utils/log.h"
#include "utils/utils_app.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QString impText(const char* s) { return QString::fromUtf8(s); }
const char* const kImpTodoCategory = "default_category_todo";

QString impTitles(const QList<Event>& rows) {
  QStringList titles;
  for (const Event& e : rows) titles << e.title;
  return titles.join(QStringLiteral(", "));
}

QString impChipDate(const TodoItem& draft) {
  const DateTime& s = *draft.start;
  const QString day = QStringLiteral("%1月%2日").arg(s.month()).arg(s.day());
  return draft.allDay ? day : day + QStringLiteral(" %1:%2").arg(s.hour(), 2, 10, QLatin1Char('0')).arg(s.minute(), 2, 10, QLatin1Char('0'));
}

QString impPriorityText(TodoPriority p) {
  switch (p) {
    case TodoPriority::low: return impText("低优先级");
    case TodoPriority::medium: return impText("中优先级");
    case TodoPriority::high: return impText("高优先级");
    case TodoPriority::none: break;
  }
  return {};
}

}  // namespace

// ---- Decoding and the choices made at start

QList<std::shared_ptr<CalendarItem>> EventListImportWidget::decodeEvents(const Json& list) {
  QList<std::shared_ptr<CalendarItem>> out;
  if (!list.is_array()) return out;
  for (const Json& map : list) {
    if (!map.is_object()) continue;
    try {
      out << std::make_shared<CalendarEvent>(CalendarEvent::fromJson(map));
    } catch (const std::exception& e) {
      logLine(QStringLiteral("import card: unreadable event dropped: ") + QString::fromUtf8(e.what()));
    }
  }
  return out;
}

QList<TodoItem> EventListImportWidget::decodeTodos(const Json& list) {
  QList<TodoItem> out;
  if (!list.is_array()) return out;
  for (const Json& map : list) {
    if (!map.is_object()) continue;
    try {
      out << TodoItem::fromJson(map);
    } catch (const std::exception& e) {
      logLine(QStringLiteral("import card: unreadable to-do dropped: ") + QString::fromUtf8(e.what()));
    }
  }
  return out;
}

std::optional<EventReminder> EventListImportWidget::buildDefaultReminder(Engine& engine, bool allDay) {
  const auto& settings = engine.get<SettingsManager>();
  if (allDay) return resolveAllDayReminder(settings);
  const std::optional<qint64> minutes = settings.resolveFormReminderMinutes();
  const qint64 m = minutes.value_or(10);
  if (m < 0) return std::nullopt;
  return EventReminder(ReminderTrigger::relative(std::chrono::minutes(m), ReminderTriggerType::beforeStart),
                       ReminderAction::notification);
}

CalendarCategory EventListImportWidget::chooseCategory(Engine& engine, const QString& suggestCategoryId) {
  auto& accounts = engine.get<CalendarAccountManager>();
  const auto& settings = engine.get<SettingsManager>();
  const std::shared_ptr<const CalendarAccount> home = accounts.getDefaultAccount();
  if (home && !home->calendars.isEmpty()) {
    const auto inHome = [&home](const QString& id) -> std::optional<CalendarCategory> {
      for (const CalendarCategory& c : home->calendars)
        if (c.id == id) return c;
      return std::nullopt;
    };
    if (!suggestCategoryId.isEmpty()) return inHome(suggestCategoryId).value_or(home->calendars[0]);
    if (!settings.get(Setting::rememberFormEventCategory) || settings.get(Setting::lastEventCategoryId) == QLatin1String("default_category_none"))
      return home->calendars[0];
    for (const CalendarAccount& account : CategoryPickerButton::allAccounts(engine))
      for (const CalendarCategory& c : account.calendars)
        if (c.id == settings.get(Setting::lastEventCategoryId)) return c;
    return home->calendars[0];
  }
  for (const CalendarAccount& account : CategoryPickerButton::allAccounts(engine))
    if (!account.calendars.isEmpty()) return account.calendars[0];
  CalendarCategory fallback;
  fallback.accountId = CalendarAccountManager::defaultAccountId;
  fallback.id = QStringLiteral("default_category_none");
  fallback.name = impText("默认");
  fallback.isDeletable = false;
  fallback.isSystem = true;
  fallback.color = 0xFF4285F4;
  return fallback;
}

EventListImportWidget::Config EventListImportWidget::noteTodosConfig(Engine& engine, const QList<TodoItem>& drafts) {
  Config config;
  for (const TodoItem& preview : buildTodoPreviewItems(drafts, DateTime::now(engine.clock())))
    config.events << std::make_shared<TodoItem>(preview);
  config.todoDrafts = drafts;
  config.importType = 1;
  config.showTypeSwitch = false;
  config.groupByDate = false;
  config.showTimeColumn = false;
  config.scrollable = true;
  return config;
}

TodoListItem EventListImportWidget::chooseTodoList(Engine& engine) {
  const auto& settings = engine.get<SettingsManager>();
  const QString preferred = settings.rememberFormList() ? settings.get(Setting::lastTodoListId) : QStringLiteral("inbox");
  const QList<TodoListItem> lists = engine.get<TodoAccountManager>().getAllLists();
  for (const QString& id : {preferred, QStringLiteral("inbox")})
    for (const TodoListItem& l : lists)
      if (l.id == id) return l;
  if (!lists.isEmpty()) return lists.first();
  TodoListItemFields f;
  f.id = QStringLiteral("inbox");
  f.name = impText("收集箱");
  return TodoListItem(f);
}

// ---- The card

EventListImportWidget::EventListImportWidget(Engine& engine, AiCardKit::MessageRef message, Config config,
                                             Imported onImported, QWidget* parent)
    : QWidget(parent),
      _engine(engine),
      _message(std::move(message)),
      _config(std::move(config)),
      _onImported(std::move(onImported)),
      _selectedCategory(chooseCategory(engine, _config.suggestCategoryId)),
      _selectedTodoList(chooseTodoList(engine)) {
  setObjectName(QStringLiteral("ai_import_card"));
  logLine(impText("初始化 EventListImportWidget，事件数: ") + QString::number(_config.events.size()));
  for (const auto& item : _config.events) {
    _events << EventConverter::toEvent(engine, *item);
    _checkedMap.insert(item->id, true);
  }
  _importType = _config.importType == 1 ? 1 : 0;
  QStringList ids;
  for (const Event& e : _events) ids << e.id;
  _importedAtStart = engine.get<AiCardKit::ImportMemory>().containsAll(ids);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  // While the card's own stores start: a turning indicator, centred.
  _spinner = new OvSpinner(24, engine.get<ThemeProvider>().scheme().primary, this);
  _spinner->setObjectName(QStringLiteral("ai_import_loading"));
  col->addWidget(_spinner, 0, Qt::AlignCenter);
  _body = new QWidget(this);
  _body->hide();
  col->addWidget(_body);
  start();
}

EventListImportWidget::~EventListImportWidget() = default;

void EventListImportWidget::start() {
  _todoManager = std::make_unique<TodoManager>(_engine, TodoManager::Options{.isTemp = true});
  _todoManager->loadFromList({});
  _eventManager = std::make_unique<EventManager>(_engine, EventManager::Options{.isTemp = true});
  _eventManager->applySearchAndCategoryFilter = false;
  const QPointer<EventListImportWidget> self(this);
  _eventManager->init(nullptr, EventManager::InitOptions{.skipNotification = true}, [self](const QString&) {
    if (!self) return;  // the card went before its stores were ready
    QList<EventPtr> events;
    for (const auto& item : self->_config.events)
      if (auto e = std::dynamic_pointer_cast<CalendarEvent>(item)) events << std::make_shared<CalendarEvent>(*e);
    QStringList titles;
    for (const EventPtr& e : events) titles << e->title;
    logLine(impText("临时 EventManager 初始化完成，准备添加事件: ") + titles.join(QStringLiteral(", ")));
    if (!events.isEmpty()) self->_eventManager->addEventList(events, false);
    for (const TodoItem& draft : self->_config.todoDrafts)
      self->_todoManager->addTodo(draft, TodoManager::AddOptions{.scheduleReminders = false, .syncToServer = false});
    self->_ready = true;
    self->rebuild();
  });
}

bool EventListImportWidget::isImported() const {
  return _importedAtStart || _importedHere || json::optBool(_message.extra(), "imported").value_or(false);
}

QStringList EventListImportWidget::importedIds() const {
  QStringList out = _writtenHere;
  for (const Json& id : _message.extra().value("importedIds", Json::array()))
    if (id.is_string()) out << id.get<QString>();
  return out;
}

Event EventListImportWidget::displayEvent(int row) const {
  const Event& base = _events[row];
  if (_importType != 1 || !_todoManager) return base;
  const TodoPtr draft = _todoManager->getTodoById(base.id);
  if (!draft) return base;
  Event e;
  e.id = base.id;
  e.title = draft->title;
  e.desc = draft->description && !draft->description->trimmed().isEmpty() ? draft->description : base.desc;
  e.location = draft->location && !draft->location->trimmed().isEmpty() ? draft->location : base.location;
  if (draft->start) {
    e.start = *draft->start;
    e.end = draft->end ? std::optional<DateTime>(*draft->end) : draft->allDay ? e.start : e.start.addHours(1);
    e.fullDay = draft->allDay;
  } else {
    e.start = base.start;
    e.end = base.end ? base.end : std::optional<DateTime>(base.start);
    e.fullDay = base.fullDay;
  }
  e.color = draft->color ? std::optional<quint32>(*draft->color) : base.color;
  e.eventType = EventType::todo;
  e.isCompleted = draft->isCompletedInstance(draft->start ? std::optional<DateTime>(*draft->start) : std::nullopt);
  e.specialData = draft->specialData ? std::optional<SpecialEventData>(*draft->specialData) : std::nullopt;
  e.recurrence = draft->recurrence ? std::optional<EventRecurrence>(*draft->recurrence) : std::nullopt;
  e.categoryId = QString::fromLatin1(kImpTodoCategory);
  return e;
}

void EventListImportWidget::rebuild() {
  if (!_ready) return;
  const ColorScheme& s = _engine.get<ThemeProvider>().scheme();
  const bool imported = isImported();
  _spinner->hide();
  if (auto* rows = _body->findChild<QScrollArea*>(QStringLiteral("ai_import_rows")))
    _rowsScroll = rows->verticalScrollBar()->value();
  // Later: a control of the old body may be the one whose press rebuilds the card.
  // The kind switch built anew still slides to the kind chosen.
  OvSegmentedControl::handOverToSuccessors(this, {_body});
  layout()->removeWidget(_body);
  _body->hide();
  _body->deleteLater();
  _body = new QWidget(this);
  layout()->addWidget(_body);
  auto* col = new QVBoxLayout(_body);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(6);
  // The rows: in the card's column, or scrolling in a box of their own.
  QVBoxLayout* rowsCol = col;
  QScrollArea* scroll = nullptr;
  if (_config.scrollable) {
    scroll = new QScrollArea(_body);
    scroll->setObjectName(QStringLiteral("ai_import_rows"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    styleOvScrollBars(_engine, scroll);
    auto* rowsBox = new QWidget(scroll);
    rowsCol = new QVBoxLayout(rowsBox);
    rowsCol->setContentsMargins(0, 0, 8, 0);
    rowsCol->setSpacing(6);
    scroll->setWidget(rowsBox);
    rowsBox->setAutoFillBackground(false);  // the card's face shows through (setWidget had turned it on)
    col->addWidget(scroll, 1);
  }
  QList<Event> shown;
  for (int i = 0; i < _events.size(); ++i) shown << displayEvent(i);
  QList<AiCardKit::DayGroup> groups;
  if (_config.groupByDate) {
    QList<std::optional<DateTime>> starts;
    for (const Event& e : shown) starts << std::optional<DateTime>(e.start);
    groups = AiCardKit::groupByDay(starts);
  } else {
    AiCardKit::DayGroup all;
    for (int i = 0; i < shown.size(); ++i) all.positions << i;
    groups << all;
  }
  for (const AiCardKit::DayGroup& group : groups) {
    if (!group.header.isEmpty()) rowsCol->addWidget(AiCardKit::groupHeading(_engine, group.header, _body));
    for (int at : group.positions) {
      const Event& row = _events[at];
      auto* line = new QWidget(_body);
      auto* h = new QHBoxLayout(line);
      h->setContentsMargins(0, 0, 0, 0);
      h->setSpacing(6);
      auto* check = new AiCardKit::RoundCheck(_engine, isChecked(row.id), line);
      check->setEnabled(!imported && !_importing);
      connect(check, &QAbstractButton::clicked, this, [this, id = row.id](bool on) { setChecked(id, on); });
      check->setAccessibleName(_importType == 1 ? shown[at].title : agendaRowSpokenName(shown[at]));
      h->addWidget(check);
      if (_importType == 1) {
        h->addWidget(buildTodoRow(row, shown[at], line), 1);
      } else {
        auto* agenda = new AiCardKit::AgendaRow(_engine, shown[at], line);
        connect(agenda, &AiCardKit::AgendaRow::pressed, this, [this, id = row.id] { openRow(id); });
        connect(agenda, &AiCardKit::AgendaRow::menuRequested, this, [this, shownRow = shown[at]](QPoint at) {
          const QPointer<EventListImportWidget> self(this);
          AiCardKit::showRowMenu(_engine, this, at, shownRow, *_eventManager, _todoManager.get(), [self] {
            if (self) self->onEventUpdated();
          });
        });
        h->addWidget(agenda, 1);
      }
      rowsCol->addWidget(line);
    }
  }
  if (scroll) {
    rowsCol->addStretch(1);
    QTimer::singleShot(0, scroll, [scroll, at = _rowsScroll] { scroll->verticalScrollBar()->setValue(at); });
  }
  AiCardKit::addGap(col, 16);
  QWidget* picker = nullptr;
  if (_importType == 1) {
    picker = new TodoListPickerButton(_engine, _selectedTodoList,
                                      [this](const TodoListItem& list) { _selectedTodoList = list; }, QSize(100, 32), 14,
                                      _body);
  } else {
    CategoryPickerButton::Options options;
    options.accounts = CategoryPickerButton::allAccounts(_engine);
    picker = new CategoryPickerButton(_engine, _selectedCategory, options,
                                      [this](const CalendarCategory& c) { _selectedCategory = c; }, _body);
  }
  picker->setObjectName(QStringLiteral("ai_import_target"));
  if (_config.showTypeSwitch) {
    auto* switchRow = new QHBoxLayout;
    auto* kinds = new OvSegmentedControl(
        _engine, {{0, impText("导入日程")}, {1, impText("导入待办")}}, _importType,
        [self = QPointer<EventListImportWidget>(this)](const QVariant& v) {
          if (self) QTimer::singleShot(0, self, [self, type = v.toInt()] {
            if (self) self->setImportType(type);
          });
        },
        _body);
    kinds->setObjectName(QStringLiteral("ai_import_kind"));
    switchRow->addWidget(kinds);
    switchRow->addStretch(1);
    switchRow->addWidget(picker);
    col->addLayout(switchRow);
  }
  auto* footer = new QHBoxLayout;
  footer->setSpacing(6);
  const bool allOn = !_checkedMap.isEmpty() && std::all_of(_checkedMap.begin(), _checkedMap.end(), [](bool on) { return on; });
  _allCheck = new AiCardKit::RoundCheck(_engine, allOn, _body);
  _allCheck->setEnabled(!imported && !_importing);
  connect(_allCheck, &QAbstractButton::clicked, this, [this] { toggleSelectAll(); });
  footer->addWidget(_allCheck);
  auto* all = new OvButton(_engine, OvButton::Kind::text, impText("全选"), _body);
  all->setObjectName(QStringLiteral("ai_import_select_all"));
  all->setEnabled(!imported && !_importing);
  connect(all, &QPushButton::clicked, this, [this] { toggleSelectAll(); });
  footer->addWidget(all);
  footer->addStretch(1);
  if (!_config.showTypeSwitch) {
    footer->addWidget(picker);
    AiCardKit::addGap(footer, 12);
  }
  _confirm = new OvButton(_engine, OvButton::Kind::filled, imported ? impText("已导入") : impText("确认"), _body);
  _confirm->setObjectName(QStringLiteral("ai_import_confirm"));
  _confirm->setFixedHeight(28);
  _confirm->setEnabled(!imported && !_importing);
  connect(_confirm, &QPushButton::clicked, this, [this] { confirm(); });
  footer->addWidget(_confirm);
  col->addLayout(footer);
  Q_UNUSED(s);
}

QWidget* EventListImportWidget::buildTodoRow(const Event& base, const Event& shown, QWidget* parent) {
  const ColorScheme& s = _engine.get<ThemeProvider>().scheme();
  const bool imported = isImported();
  const TodoPtr draft = _todoManager->getTodoById(base.id);
  const TodoPriority priority = draft ? draft->priority : TodoPriority::none;
  const QColor stripe = QColor::fromRgba(shown.color.value_or(_selectedTodoList.color));
  const QColor circle = priority == TodoPriority::none ? s.outline : QColor::fromRgba(TodoPriorityExt::color(priority));
  auto* card = new AiCardKit::PressableFrame(parent);
  card->setObjectName(QStringLiteral("ai_import_todo_row"));
  card->setMinimumHeight(56);
  card->setStyleSheet(QStringLiteral("QFrame#ai_import_todo_row { background: %1; border-left: 4px solid %2; border-radius: 8px; }")
                          .arg(s.surfaceContainerLow.name(), stripe.name()));
  auto* h = new QHBoxLayout(card);
  h->setContentsMargins(10, 6, 10, 6);
  h->setSpacing(8);
  if (_config.showTimeColumn) {
    QString time = impText("全天");
    if (!shown.fullDay) {
      const auto hm = [](const DateTime& d) {
        return QStringLiteral("%1:%2").arg(d.hour(), 2, 10, QLatin1Char('0')).arg(d.minute(), 2, 10, QLatin1Char('0'));
      };
      time = hm(shown.start);
      if (shown.end && hm(*shown.end) != time) time += u'\n' + hm(*shown.end);
    }
    h->addWidget(AiCardKit::label(_engine, time, 11, 400, s.onSurfaceVariant, card));
  }
  // The empty circle, 18 across, in the priority's colour.
  auto* mark = new QLabel(card);
  mark->setObjectName(QStringLiteral("ai_import_todo_circle"));
  mark->setFixedSize(18, 18);
  mark->setPixmap(materialQIcon(QStringLiteral("radio_button_unchecked"), 18, circle).pixmap(18, 18));
  h->addWidget(mark, 0, Qt::AlignVCenter);
  auto* text = new QVBoxLayout;
  text->setSpacing(4);
  // At most two lines, the second cut with "…".
  auto* title = new OvElidedLabel(shown.title, 2, card);
  title->setObjectName(QStringLiteral("ai_import_todo_title"));
  title->setFont(_engine.get<ThemeProvider>().font(14, 500));
  title->setStyleSheet(QStringLiteral("color: %1; background: transparent;")
                           .arg((imported ? colorops::at(s.onSurface, 0.4) : s.onSurface).name(QColor::HexArgb)));
  text->addWidget(title);
  // The chips wrap onto further lines, 4 apart.
  auto* chips = new OvFlowLayout(nullptr, 4, 4);
  const auto chip = [&](const QString& label, const QColor& color) {
    QLabel* c = AiCardKit::label(_engine, label, 11, 500, color, card);
    c->setObjectName(QStringLiteral("ai_import_chip"));
    c->setStyleSheet(c->styleSheet() + QStringLiteral("border: 1px solid %1; border-radius: 6px; padding: 0 4px;").arg(color.name()));
    chips->addWidget(c);
  };
  if (!_config.showTimeColumn && draft && draft->start) chip(impChipDate(*draft), s.onSurfaceVariant);
  if (priority != TodoPriority::none) chip(impPriorityText(priority), QColor::fromRgba(TodoPriorityExt::color(priority)));
  // The draft's tags, by the main tag store (ids that name no tag are left out).
  if (draft)
    for (const QString& tagId : draft->tagIds)
      if (const std::optional<TodoTag> tag = _engine.get<TodoTagManager>().getTagById(tagId)) {
        auto* tagChip = new OvTagChip(_engine, tag->name, QColor::fromRgba(tag->color), {}, card);
        tagChip->setObjectName(QStringLiteral("ai_import_tag_chip"));
        chips->addWidget(tagChip);
      }
  text->addLayout(chips);
  h->addLayout(text, 1);
  if (!imported) {
    card->setCursor(Qt::PointingHandCursor);
    card->setOnPressed([this, id = base.id] { openRow(id); });
  }
  return card;
}

void EventListImportWidget::setImportType(int type) {
  _importType = type == 1 ? 1 : 0;
  syncToMessage();
  rebuild();
}

void EventListImportWidget::setChecked(const QString& id, bool checked) {
  if (isImported() || _importing) return;
  _checkedMap[id] = checked;
  rebuild();
}

void EventListImportWidget::toggleSelectAll() {
  if (isImported() || _importing) return;
  const bool allOn = !_checkedMap.isEmpty() && std::all_of(_checkedMap.begin(), _checkedMap.end(), [](bool on) { return on; });
  for (bool& on : _checkedMap) on = !allOn;
  rebuild();
}

// ---- Editing on the temporary stores

TodoItem EventListImportWidget::ensureTodoDraft(const Event& row) {
  if (const TodoPtr draft = _todoManager->getTodoById(row.id)) return *draft;
  std::shared_ptr<TodoItem> made = TodoEventConverter::toTodoItem(_engine, *_todoManager, row);
  made->id = row.id;
  made->categoryId = QString::fromLatin1(kImpTodoCategory);
  made->listId.clear();
  _todoManager->addTodo(*made, TodoManager::AddOptions{.scheduleReminders = false, .syncToServer = false});
  return *made;
}

OvModalDialog* EventListImportWidget::openRow(const QString& id) {
  if (!_ready || isImported() || _importing) return nullptr;
  const auto it = std::find_if(_events.begin(), _events.end(), [&id](const Event& e) { return e.id == id; });
  if (it == _events.end()) return nullptr;
  const QPointer<EventListImportWidget> self(this);
  if (_importType == 1) {
    const TodoItem draft = ensureTodoDraft(*it);
    CreateTodoWidgetState::Inputs inputs;
    inputs.todoManager = _todoManager.get();
    inputs.initTodo = std::make_shared<TodoItem>(draft);
    auto* editor = new CreateTodoWidget(_engine, inputs, 360);
    CommonDialog::ShowOptions options;
    options.width = 400;
    options.titlePadding = 0;
    OvModalDialog* dialog = CommonDialog::show(_engine, this, editor, options, [self](std::optional<QVariant>) {
      if (!self) return;  // the card went: its drafts went with it
      self->rebuild();
      self->syncToMessage();
    });
    connect(editor, &CreateTodoWidget::closeRequested, dialog, [dialog] { dialog->closeWith(std::nullopt); });
    return dialog;
  }
  CreateScheduleInputs inputs;
  inputs.initEvent = EventConverter::toEditableCalendarEvent(_engine, *_eventManager, displayEvent(int(it - _events.begin())));
  inputs.onClosed = [self] {
    if (self) self->onEventUpdated();
  };
  return CreateSchedule::show(_engine, this, ShowStyle::dialog, *_eventManager, inputs);
}

void EventListImportWidget::onEventUpdated() {
  logLine(impText("编辑事件: ") + impTitles(_events));
  for (Event& row : _events)
    if (const EventPtr stored = _eventManager->getEvent(row.id)) row = EventConverter::toEvent(_engine, *stored);
  rebuild();
  syncToMessage();
  logLine(impText("编辑后的事件: ") + impTitles(_events));
}

void EventListImportWidget::syncToMessage() {
  if (!_ready) return;
  Json events = Json::array();
  QSet<QString> ids;
  for (const Event& row : _events) {
    events.push_back(EventConverter::toCalendarEvent(_engine, *_eventManager, row)->toJson());
    ids.insert(row.id);
  }
  Json drafts = Json::array();
  for (const TodoPtr& t : _todoManager->getAllTodos())
    if (ids.contains(t->id)) drafts.push_back(t->toJson());
  if (!_message.id()) return;  // a card outside the conversation keeps its state itself
  // Into this card's own message, found by its id.
  if (!_message.write([&](Json& extra) {
        extra["events"] = events;
        extra["todoDrafts"] = drafts;
        extra["importType"] = _importType;
      }))
    logLine(impText("同步消息 extra 失败: ") + QStringLiteral("the message is gone"));
}

// ---- The import

void EventListImportWidget::confirm() {
  if (isImported() || _importing || !_ready) return;
  const bool anyOn = std::any_of(_checkedMap.begin(), _checkedMap.end(), [](bool on) { return on; });
  if (!anyOn) {
    AiCardKit::toast(_engine, this, impText("请至少选择一个日程/待办进行导入"));
    return;
  }
  const QStringList done = importedIds();
  const bool asTodos = _importType == 1;
  // What goes: the checked rows not written by an earlier press, as edited.
  QList<std::shared_ptr<CalendarItem>> items;
  int checked = 0;
  for (const Event& row : _events) {
    if (!_checkedMap.value(row.id, false)) continue;
    ++checked;
    if (done.contains(row.id)) continue;
    if (asTodos) {
      TodoPtr draft = _todoManager->getTodoById(row.id);
      TodoItem todo = draft ? *draft : *TodoEventConverter::toTodoItem(_engine, *_todoManager, row);
      todo.id = row.id;
      if (todo.listId.trimmed().isEmpty()) todo.listId = _selectedTodoList.id;
      items << std::make_shared<TodoItem>(todo);
    } else {
      auto event = EventConverter::toCalendarEvent(_engine, *_eventManager, row);
      event->categoryId = _selectedCategory.id;
      if (!event->reminders || event->reminders->isEmpty())
        if (const auto reminder = buildDefaultReminder(_engine, event->allDay))
          event->reminders = QList<EventReminder>{*reminder};
      logLine(impText("导入日程: ") + event->title);
      items << event;
    }
  }
  _importing = true;
  rebuild();
  // The run belongs to no card: writes answered after the card went are still recorded in its message.
  auto run = [](Engine& engine, QPointer<EventListImportWidget> card, AiCardKit::MessageRef message,
                QList<std::shared_ptr<CalendarItem>> items, bool asTodos, int checked, QString categoryId,
                QString listId, Imported onImported) -> QCoro::Task<> {
    auto& events = engine.get<EventManager>();
    auto& todos = engine.get<TodoManager>();
    QList<std::shared_ptr<const CalendarItem>> written;
    QString error;
    // The card's events, or its to-dos, are one change: all of them reach the store, or a failure writes none.
    net::Await<QString> saved([&](std::function<void(QString)> answer) {
      if (asTodos) {
        QList<TodoItem> added;
        for (const auto& item : items) added << *std::static_pointer_cast<TodoItem>(item);
        todos.saveTodosTogether(added, {}, {}, [answer](const QString& e) { answer(e); });
      } else {
        QList<EventPtr> added;
        for (const auto& item : items) added << std::static_pointer_cast<CalendarEvent>(item);
        events.saveEventsTogether(added, {}, [answer](const QString& e) { answer(e); });
      }
    });
    error = co_await saved;
    if (error.isEmpty())
      for (const auto& item : items) {
        written << item;
        engine.get<AiCardKit::ImportMemory>().importedEventIds.insert(item->id);
      }
    const int before = int(json::optNumber(message.extra(), "importedCount").value_or(0));
    message.write([&](Json& extra) {
      Json ids = extra.value("importedIds", Json::array());
      if (!ids.is_array()) ids = Json::array();
      for (const auto& item : written) ids.push_back(item->id);
      extra["importedIds"] = ids;
      extra["importedCount"] = before + int(written.size());
      if (error.isEmpty()) extra["imported"] = true;
    });
    auto& settings = engine.get<SettingsManager>();
    if (error.isEmpty()) {
      AiCardKit::toast(engine, card, impText("已成功导入") + QString::number(checked) + (asTodos ? impText("条待办") : impText("条日程")),
                       true);
      if (!asTodos && settings.get(Setting::rememberFormEventCategory)) settings.set(Setting::lastEventCategoryId, categoryId);
      if (asTodos && settings.rememberFormList()) settings.set(Setting::lastTodoListId, listId);
    } else {
      logLine(QStringLiteral("import card: write failed: ") + error);
      AiCardKit::toast(engine, card,
                       before + written.size() == 0
                           ? QString(impText("导入失败：") + error)
                           : QString(impText("已导入") + QString::number(before + written.size()) + impText("条，其余导入失败：") + error));
    }
    if (!written.isEmpty() && onImported) onImported(written);
    if (card) {
      for (const auto& item : written) card->_writtenHere << item->id;
      if (error.isEmpty()) card->_importedHere = true;
      card->_importing = false;
      card->rebuild();
    }
  };
  QCoro::Task<> flow = run(_engine, this, _message, items, asTodos, checked, _selectedCategory.id, _selectedTodoList.id,
                           _onImported);
  Q_UNUSED(flow);
}
