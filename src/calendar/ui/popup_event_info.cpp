#include "calendar/ui/popup_event_info.h"
#include "sharing/calendar_share_entry.h"
#include <QTimer>

#include "calendar/ui/popup_event_list.h"

#include "app/theme/theme_provider.h"
#include "calendar/event/calendar_event.h"
#include "calendar/event/calendar_registry.h"
#include "calendar/event/event_manager.h"
#include "calendar/event/event_store_ports.h"
#include "calendar/event/todo_item.h"
#include "calendar/record_icon_port.h"
#include "calendar/ui/event_item_ui.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/common_dialog.h"
#include "common/ui/linkified_text.h"
#include "common/ui/material_icon.h"
#include "common/ui/ov_app_bar_action_button.h"
#include "common/ui/ov_assistant_link.h"
#include "common/ui/ov_elided_label.h"
#include "common/ui/ov_icons.h"
#include "common/ui/ov_scroll_bar_style.h"
#include "common/ui/ov_tooltip.h"
#include "engine/engine.h"
#include "reminders/notifications/built_in_event_reminder_manager.h"
#include "remote_config/remote_config_manager.h"
#include "time/utils_labels.h"
#include "todo/todo_checklist_port.h"
#include "todo/todo_event_converter.h"
#include "todo/todo_manager.h"
#include "utils/color_ops.h"
#include "utils/log.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace popup_event_detail {

// The 16-pixel mark at the start of a row: an icon, a dot in a colour, or a
// tracking record's own icon.
class RowMark final : public QWidget {
 public:
  RowMark(OvWidget& owner, OvIcon icon, std::optional<QColor> dot, QWidget* parent, std::function<void()> onClick = {})
      : QWidget(parent), _owner(owner), _icon(icon), _dot(dot), _onClick(std::move(onClick)) {
    setFixedSize(16, 16);
    if (_onClick) setCursor(Qt::PointingHandCursor);
  }
  void setRecordLook(std::optional<RecordIconLook> look) { _record = std::move(look); }
  [[nodiscard]] const std::optional<RecordIconLook>& recordLook() const { return _record; }

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _onClick) _onClick();
    QWidget::mouseReleaseEvent(e);
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (_record) {
      paintMaterialIcon(p, _record->icon, QRectF(rect()), _record->color);
      return;
    }
    if (_dot) {
      p.setPen(Qt::NoPen);
      p.setBrush(*_dot);
      p.drawEllipse(QRectF(rect()));
      return;
    }
    paintOvIcon(p, _icon, QRectF(rect()), _owner.scheme().primary);
  }

 private:
  OvWidget& _owner;
  OvIcon _icon;
  std::optional<QColor> _dot;
  std::optional<RecordIconLook> _record;
  std::function<void()> _onClick;
};

// A small icon of the app's set in a colour.
class IconMark final : public QWidget {
 public:
  IconMark(QString icon, int size, QColor color) : _icon(std::move(icon)), _color(color) { setFixedSize(size, size); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintMaterialIcon(p, _icon, QRectF(rect()), _color);
  }

 private:
  QString _icon;
  QColor _color;
};

// A label whose click runs an action.
class ClickLabel final : public QLabel {
 public:
  ClickLabel(const QString& text, std::function<void()> onClick, QWidget* parent)
      : QLabel(text, parent), _onClick(std::move(onClick)) {
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _onClick) _onClick();
    QLabel::mouseReleaseEvent(e);
  }

 private:
  std::function<void()> _onClick;
};

// A row's text: wrapped whole, or held to `lines` lines with the last cut by "…".
QLabel* makeRowLabel(OvWidget& owner, const QString& text, double size, int lines) {
  QLabel* label = lines > 0 ? new OvElidedLabel(text, lines) : new QLabel(text);
  label->setFont(owner.uiFont(size));
  if (lines <= 0) label->setWordWrap(true);
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, owner.scheme().onSurface);
  label->setPalette(pal);
  label->setTextInteractionFlags(Qt::NoTextInteraction);
  return label;
}

}  // namespace popup_event_detail

using namespace popup_event_detail;

PopupEventInfo::PopupEventInfo(Engine& engine, EventManager& events, TodoManager* todos, const Event& event,
                               QWidget* parent)
    : OvWidget(engine, parent), _event(event) {
  setObjectName(QStringLiteral("popup_event_info"));
  // The item behind the view-model, for its repeat rule, reminders and zones.
  std::shared_ptr<CalendarItem> item;
  if (event.eventType == EventType::event)
    item = EventConverter::toCalendarEvent(engine, events, event);
  else if (todos)
    item = TodoEventConverter::toTodoItem(engine, *todos, event);
  const int days = event.getDurationInDays();
  const bool lunar = item && item->specialData && item->specialData->isLunar;
  // An entry without an end shows as ending where it starts.
  const DateTime end = event.end.value_or(event.start);
  _timeText = lunar ? item->formatDisplayScheduleRange(engine)
                    : Utils::formatScheduleRange(engine, event.start, end, event.fullDay);
  if (days >= 1) _dayCountText = QStringLiteral("共") + QString::number(days) + QStringLiteral("天");
  _repeatText = item ? item->getRecurrenceDescription([&events](const QString& id) -> std::shared_ptr<const CalendarItem> {
    return events.storedEvent(id);
  })
                     : QStringLiteral("单次");
  const QString categoryId = item ? item->categoryId : event.categoryId.value_or(QString());
  const auto category = calendarRegistry(engine).getCategory(categoryId);
  _readOnly = category && !category->isWritable && category->accountId != QLatin1String("special_account");
  _categoryLabel = category ? category->name : QString();
  if (auto* ce = dynamic_cast<CalendarEvent*>(item.get()); ce && ce->specialData) {
    switch (ce->specialData->type) {
      case SpecialEventType::countdown: _categoryLabel = QStringLiteral("倒数日"); break;
      case SpecialEventType::birthday: _categoryLabel = QStringLiteral("生日"); break;
      case SpecialEventType::anniversary: _categoryLabel = QStringLiteral("纪念日"); break;
      default: break;
    }
  }
  QList<EventReminder> reminders = item && item->reminders ? *item->reminders : QList<EventReminder>{};
  if (auto* ce = dynamic_cast<CalendarEvent*>(item.get())) {
    if (const auto& builtIn = engine.get<EventStorePorts>().builtInReminders) {
      const BuiltInEventReminderTarget target{ce->categoryId, ce->id, ce->title};
      if (builtIn->isSupportedTarget(target)) reminders = builtIn->remindersForTarget(target);
    }
  }
  for (const EventReminder& r : reminders) _reminderTexts << r.trigger.describe(event.fullDay);
  logLine(QStringLiteral("PopupEventInfo: ") + event.title + QStringLiteral(", ") + _timeText + QStringLiteral(", ") +
          _repeatText + QStringLiteral(", ") + categoryId + QStringLiteral(", ") + _categoryLabel);

  setMaximumWidth(280);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(12);
  auto addRow = [&](QWidget* mark, QWidget* content, const QString& name) {
    auto* row = new QWidget(this);
    row->setObjectName(name);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(12);
    h->addWidget(mark, 0, Qt::AlignTop);
    h->addWidget(content, 1);
    mark->setParent(row);
    content->setParent(row);
    col->addWidget(row);
  };
  const ColorScheme& s = scheme();
  QPointer<PopupEventInfo> self(this);
  auto* title = new ClickLabel(event.title, [self] {
    if (self) self->copyTitle();
  }, nullptr);
  title->setObjectName(QStringLiteral("popup_title"));
  title->setFont(uiFont(16, 500));
  title->setWordWrap(true);
  // A short title stands level with its mark, not in the middle of its row.
  title->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  QPalette tp = title->palette();
  tp.setColor(QPalette::WindowText, s.onSurface);
  title->setPalette(tp);
  auto* titleScroll = _titleScroll = new QScrollArea;
  titleScroll->setObjectName(QStringLiteral("popup_title_scroll"));
  titleScroll->setWidgetResizable(true);
  titleScroll->setWidget(title);
  styleOvScrollArea(engine, titleScroll);
  titleScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  addRow(new RowMark(*this, OvIcon::shortText, std::nullopt, nullptr), titleScroll, QStringLiteral("row_title"));

  auto* when = new QWidget;
  auto* wv = new QVBoxLayout(when);
  wv->setContentsMargins(0, 0, 0, 0);
  wv->setSpacing(2);
  wv->addWidget(makeRowLabel(*this, _timeText, 14, 0));
  if (!_dayCountText.isEmpty()) {
    auto* count = makeRowLabel(*this, _dayCountText, 12, 1);
    QPalette cp = count->palette();
    cp.setColor(QPalette::WindowText, s.onSurfaceVariant);
    count->setPalette(cp);
    wv->addWidget(count);
  }
  addRow(new RowMark(*this, OvIcon::calendar, std::nullopt, nullptr), when, QStringLiteral("row_date"));
  addRow(new RowMark(*this, OvIcon::repeat, std::nullopt, nullptr), makeRowLabel(*this, _repeatText, 14, 0),
         QStringLiteral("row_repeat"));
  if (!_reminderTexts.isEmpty()) {
    auto* label = makeRowLabel(*this, _reminderTexts.join(QStringLiteral("、")), 14, 1);
    label->setObjectName(QStringLiteral("popup_reminders_text"));
    addRow(new RowMark(*this, OvIcon::info, std::nullopt, nullptr), label, QStringLiteral("row_reminders"));
  }
  if (!event.desc.value_or(QString()).isEmpty()) {
    auto* mark = new RowMark(*this, OvIcon::list, std::nullopt, nullptr, [self] {
      if (self) self->copyDescription();
    });
    mark->setObjectName(QStringLiteral("copy_description"));
    OvTooltip::install(engine, mark, QStringLiteral("点击复制"));
    auto* desc = new LinkifiedText(engine, *event.desc, TextStyleSpec{uiFont(14), s.onSurface});
    desc->setWordWrap(true);
    desc->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setWidget(desc);
    styleOvScrollArea(engine, scroll);
    scroll->setObjectName(QStringLiteral("popup_description_scroll"));
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _descriptionScroll = scroll;
    addRow(mark, scroll, QStringLiteral("row_description"));
  }
  if (!event.location.value_or(QString()).isEmpty()) {
    auto* location = makeRowLabel(*this, *event.location, 14, 2);
    location->setObjectName(QStringLiteral("popup_location"));
    addRow(new RowMark(*this, OvIcon::flagOutline, std::nullopt, nullptr), location, QStringLiteral("row_location"));
  }

  auto* cal = new QWidget;
  auto* ch = new QHBoxLayout(cal);
  ch->setContentsMargins(0, 0, 0, 0);
  ch->setSpacing(6);
  if (_readOnly) {
    auto* lock = new IconMark(QStringLiteral("lock_outline"), 13, s.onSurfaceVariant);
    lock->setObjectName(QStringLiteral("read_only_lock"));
    OvTooltip::install(engine, lock, QStringLiteral("只读日历，日程不可编辑或拖动"));
    ch->addWidget(lock);
  }
  auto* catLabel = makeRowLabel(*this, _categoryLabel, 14, 1);
  catLabel->setObjectName(QStringLiteral("popup_category"));
  ch->addWidget(catLabel, 1);
  const std::optional<QColor> dot =
      event.color && qAlpha(*event.color) > 0 ? std::optional(QColor::fromRgba(*event.color)) : std::optional(s.outline);
  auto* calendarMark = new RowMark(*this, OvIcon::none, dot, nullptr);
  calendarMark->setObjectName(QStringLiteral("calendar_mark"));
  if (event.categoryId.value_or(QString()) == QLatin1String("default_category_record"))
    calendarMark->setRecordLook(recordIconLook(engine, event.id, dot, s.onSurface));
  addRow(calendarMark, cal, QStringLiteral("row_calendar"));
}

void PopupEventInfo::showEvent(QShowEvent* e) {
  OvWidget::showEvent(e);
  fitToWindowHeight();
}

// The long rows scroll past a share of the window's height (H = 0.6 of it): the
// title past 0.28 H, held within 64..120, the description past 0.5 H.
void PopupEventInfo::fitToWindowHeight() {
  // The window the popover stands over (the dialog's owner), else its own.
  const OvModalDialog* dialog = OvModalDialog::of(this);
  const QWidget* w = dialog && dialog->parentWidget() ? dialog->parentWidget()->window() : window();
  const double h = 0.6 * (w && w != this ? w->height() : 760);
  _titleScroll->setMaximumHeight(std::clamp(int(0.28 * h), 64, 120));
  if (_descriptionScroll) _descriptionScroll->setMaximumHeight(int(0.5 * h));
}

QString PopupEventInfo::calendarMarkIcon() const {
  const auto* mark = findChild<RowMark*>(QStringLiteral("calendar_mark"));
  return mark && mark->recordLook() ? mark->recordLook()->icon : QString();
}

void PopupEventInfo::copyTitle() {
  QApplication::clipboard()->setText(_event.title);
  engine().get<AdaptiveOperationFeedback>().show(this, QStringLiteral("已复制"));
}

void PopupEventInfo::copyDescription() {
  QApplication::clipboard()->setText(_event.desc.value_or(QString()));
  engine().get<AdaptiveOperationFeedback>().show(this, QStringLiteral("已复制"));
}

namespace popup_event_detail {

// One opening of the popover, shared by its actions.
struct PopoverSession {
  Engine* engine = nullptr;
  EventManager* events = nullptr;
  TodoManager* todos = nullptr;
  Event event;
  std::function<void()> onChanged;
  QPointer<QWidget> context;
  QPointer<OvModalDialog> dialog;
  bool busy = false;
  bool starred = false;

  EventItemActions::Context actionContext() {
    EventItemActions::Context c;
    c.engine = engine;
    c.events = events;
    c.todos = todos;
    c.event = event;
    c.onChanged = onChanged;
    c.prompts = entryPromptsFor(*engine, context ? context.data() : dialog.data());
    QPointer<OvModalDialog> d = dialog;
    c.close = [d] {
      if (d) d->closeWith(std::nullopt);
    };
    c.context = context;
    return c;
  }
};

}  // namespace popup_event_detail

OvModalDialog* ShowPopupEventInfo(Engine& engine, QWidget* context, const Event& event, EventManager& events,
                                  TodoManager* todos, std::function<void()> onChanged) {
  // Special days open their own card, whose delete takes the whole special day.
  if (event.eventType == EventType::event)
    if (const auto& openSpecialDay = engine.get<CalendarEntryOpener>().openSpecialDay)
      if (OvModalDialog* card = openSpecialDay(context, event, onChanged)) return card;
  auto session = std::make_shared<PopoverSession>();
  session->engine = &engine;
  session->events = &events;
  session->todos = todos;
  session->event = event;
  session->onChanged = std::move(onChanged);
  session->context = context;
  if (event.eventType == EventType::todo && todos)
    if (auto t = TodoEventConverter::toTodoItem(engine, *todos, event)) session->starred = t->star;

  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("popup_event"));
  auto* col = new QVBoxLayout(content);
  col->setContentsMargins(16, 8, 16, 16);
  col->setSpacing(4);
  auto* header = new QWidget(content);
  header->setObjectName(QStringLiteral("popup_event_header"));
  auto* hh = new QHBoxLayout(header);
  hh->setContentsMargins(0, 0, 0, 0);
  hh->setSpacing(2);
  hh->addStretch(1);
  OvAppBarActionButton::Options compact;
  compact.density = OvAppBarActionDensity::compact;
  compact.iconSize = 20;
  if (event.eventType == EventType::todo && todos) {
    OvAppBarActionButton::Options starOptions = compact;
    auto* star = OvAppBarActionButton::icon(engine, OvIcon::star, {}, {}, starOptions, header);
    star->setObjectName(QStringLiteral("popup_star"));
    // Starred: a filled star in orange accent; else a grey outline.
    auto paintStar = [star, session] {
      OvAppBarActionButton::Options look = star->options();
      look.foregroundColor = session->starred ? QColor(0xFFFFAB40u) : QColor(0xFF9E9E9Eu);
      star->setOptions(look);
      star->setIconAndTooltip(session->starred ? OvIconSource(OvIcon::star) : OvIconSource(QStringLiteral("star_outline")),
                              session->starred ? QStringLiteral("取消星标") : QStringLiteral("标记星标"));
    };
    star->setOnPressed([session, paintStar] {
      Engine& engine = *session->engine;
      auto todo = TodoEventConverter::toTodoItem(engine, *session->todos, session->event);
      const int cut = todo->id.indexOf(QLatin1String("__"));
      if (cut > 0)
        if (auto master = session->todos->getTodoById(todo->id.left(cut))) todo = std::make_shared<TodoItem>(*master);
      todo->star = !session->starred;
      session->todos->updateTodo(*todo);
      if (!todo->start) session->todos->refresh();
      session->starred = !session->starred;
      paintStar();
      if (session->onChanged) session->onChanged();
    });
    paintStar();
    hh->addWidget(star);
  }
  {
    auto& share = engine.get<CalendarShareEntry>();
    const CalendarShareEntry::ItemPtr shareItem =
        share.offered() ? TodoEventConverter::toStoredItem(engine, event, events, todos ? *todos : engine.get<TodoManager>())
                      : nullptr;
    if (CalendarShareEntry::canShareItem(shareItem.get())) {
      auto* shareButton = OvAppBarActionButton::icon(engine, QStringLiteral("share_outlined"), [session, shareItem] {
        // The popover closes first; the share picker opens over its opener.
        QPointer<QWidget> context = session->context;
        if (session->dialog) session->dialog->closeWith(std::nullopt);
        Engine* engine = session->engine;
        QTimer::singleShot(0, qApp, [engine, context, shareItem] {
          if (context && context->isVisible()) engine->get<CalendarShareEntry>().shareSingleItem(context, shareItem);
        });
      }, QStringLiteral("分享"), compact, header);
      shareButton->setObjectName(QStringLiteral("popup_share"));
      hh->addWidget(shareButton);
    }
  }
  // Holidays and solar terms take reminders of their own, a subscribed event
  // its local reminders; every other entry is edited.
  std::shared_ptr<const CalendarEvent> converted;
  if (event.eventType == EventType::event) converted = EventConverter::toCalendarEvent(engine, events, event);
  const std::optional<BuiltInEventReminderTarget> builtIn =
      converted ? std::optional(BuiltInEventReminderTarget{converted->categoryId, converted->id, converted->title})
                : std::nullopt;
  auto& builtIns = engine.get<BuiltInEventReminderManager>();
  const bool builtInReminders = builtIn && builtIns.isSupportedTarget(*builtIn);
  const bool subscriptionReminders =
      !builtInReminders && converted && EventItemActions::isSubscriptionReminderEditableCategory(engine, converted->categoryId);
  if (builtInReminders || subscriptionReminders) {
    const bool has = builtInReminders && !builtIns.remindersForTarget(*builtIn).isEmpty();
    // A holiday or solar term that has reminders rings its bell.
    auto* bell = OvAppBarActionButton::icon(
        engine, has ? QStringLiteral("notifications_active_outlined") : QStringLiteral("notifications_outlined"),
        [session, converted, builtInReminders] {
          QWidget* context = session->context;
          if (session->dialog) session->dialog->closeWith(std::nullopt);
          if (!context) return;
          if (builtInReminders)
            EventItemActions::showBuiltInEventReminderEditor(*session->engine, context, *converted, session->onChanged);
          else
            EventItemActions::showSubscriptionEventReminderEditor(*session->engine, context, session->event,
                                                                  *session->events, session->onChanged);
        },
        has || subscriptionReminders ? QStringLiteral("编辑提醒") : QStringLiteral("设置提醒"), compact, header);
    bell->setObjectName(QStringLiteral("popup_reminders"));
    hh->addWidget(bell);
  } else {
    auto* edit = OvAppBarActionButton::icon(engine, OvIcon::edit, [session] {
      EventItemActions::editEntry(session->actionContext());
    }, QStringLiteral("编辑"), compact, header);
    edit->setObjectName(QStringLiteral("popup_edit"));
    hh->addWidget(edit);
  }
  OvAppBarActionButton::Options danger = compact;
  danger.foregroundColor = engine.get<ThemeProvider>().scheme().error;
  auto* remove = OvAppBarActionButton::icon(engine, OvIcon::deleteOutline, [session] {
    if (session->busy) return;
    session->busy = true;
    EventItemActions::deleteEntry(session->actionContext(), [session] { session->busy = false; });
  }, QStringLiteral("删除"), danger, header);
  remove->setObjectName(QStringLiteral("popup_delete"));
  remove->setVisible(!subscriptionReminders);
  hh->addWidget(remove);
  col->addWidget(header);
  col->addWidget(new PopupEventInfo(engine, events, todos, event, content));
  // A plain event becomes a new to-do, split into steps by the assistant when it is installed.
  if (event.eventType == EventType::event && todos && engine.get<TodoChecklistPort>().available() &&
      engine.get<RemoteConfigManager>().aiEnabled()) {
    auto* split = new OvAssistantLink(engine, QStringLiteral("转成待办任务并智能分解任务"), content);
    split->setObjectName(QStringLiteral("popup_event_split"));
    const QPointer<OvAssistantLink> link(split);
    split->onTap = [session, link] {
      const auto stored = EventConverter::toCalendarEvent(*session->engine, *session->events, session->event);
      TodoItem todo;  // no id: the card gives the new to-do its own
      todo.title = stored->title;
      todo.description = stored->description;
      todo.location = stored->location;
      todo.start = stored->start;
      todo.end = stored->end;
      todo.startTimezone = stored->startTimezone;
      todo.endTimezone = stored->endTimezone;
      todo.allDay = stored->allDay;
      todo.recurrence = stored->recurrence;
      todo.reminders = stored->reminders;
      todo.exDates = stored->exDates;
      todo.categoryId = QStringLiteral("default_category_todo");
      const QPointer<QWidget> opener = session->context;
      if (!opener) return;
      // The link shows the assistant at work for as long as the popover is up.
      const auto busy = [link](bool on) {
        if (link) link->setBusy(on);
      };
      TodoChecklistPort::Flow flow;
      flow.importToMain = false;
      flow.onStart = [busy] { busy(true); };
      flow.onEnd = [busy] { busy(false); };
      flow.onFailed = [busy] { busy(false); };
      session->engine->get<TodoChecklistPort>().generateAndShow(opener, todo, *session->todos, flow);
    };
    col->addWidget(split, 0, Qt::AlignLeft);
  }

  CommonDialog::ShowOptions options;
  options.title = new QWidget;  // the header row above is the popover's title
  options.title->setFixedHeight(0);
  options.titlePadding = 0;
  options.width = 312;
  OvModalDialog* dialog = CommonDialog::show(engine, context, content, options);
  session->dialog = dialog;
  return dialog;
}
