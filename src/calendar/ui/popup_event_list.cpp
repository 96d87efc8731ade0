#include "calendar/ui/popup_event_list.h"
#include "calendar/event/ui/todo_complete_mark.h"

#include "common/ui/accessible_role.h"

#include "calendar/record_icon_port.h"
#include "calendar/calendar_view_notifiers.h"
#include "calendar/ui/todo_complete_icon.h"
#include "calendar/ui/event_item_ui.h"
#include "common/ui/adaptive_operation_feedback.h"

#include "app/theme/theme_provider.h"
#include "calendar/calendar_manager.h"
#include "calendar/create_schedule_port.h"
#include "calendar/event/event_manager.h"
#include "calendar/lunar_of_date.h"
#include "calendar/ui/calendar_item_context_menu.h"
#include "calendar/ui/popup_event_info.h"
#include "common/ui/common_dialog.h"
#include "common/ui/material_icon.h"
#include "common/ui/ov_icons.h"
#include "common/ui/ov_paint.h"
#include "common/ui/ov_scroll_bar_style.h"
#include "engine/engine.h"
#include "todo/todo_event_converter.h"
#include "todo/todo_manager.h"
#include "utils/color_ops.h"
#include "utils/log.h"
#include "utils/utils_app.h"

#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

QString popupEventListTitle(Engine& engine, int year, int month, int day) {
  auto& calendar = engine.get<CalendarManager>();
  QString title = CalendarManager::formatDateChinese(year, month, day);
  title += QStringLiteral(" ") + calendar.formatWeek(calendar.getWhichDayOfWeek(year, month, day), QStringLiteral("星期"));
  if (const auto lunar = lunarOf(year, month, day)) {
    title += QStringLiteral(" ") + lunar->getMonthInChinese() + QStringLiteral("月") +
             CalendarManager::getLunarDayInChinese(lunar->getDay());
    const QString term = lunar->getJieQi();
    if (!term.isEmpty())
      title += QStringLiteral(" ") + term;
    else if (const auto label = calendar.getSanfuShujiuLabel(year, month, day))
      title += QStringLiteral(" ") + *label;
  }
  return title;
}

void CalendarEntryOpener::open(Engine& engine, QWidget* context, const Event& event, EventManager& events,
                               TodoManager* todos, std::function<void()> onChanged) const {
  if (event.eventType == EventType::todo) {
    if (!todos || !todos->getTodoById(event.id)) return;
    if (showPopupTodoInfo) {
      showPopupTodoInfo(context, event.id, std::move(onChanged));
      return;
    }
    ShowPopupEventInfo(engine, context, event, events, todos, std::move(onChanged));
    return;
  }
  if (openCalendarSpecialEventEditor(engine, context, event, events, onChanged)) return;
  ShowPopupEventInfo(engine, context, event, events, todos, std::move(onChanged));
}

void CalendarEntryOpener::openInEditor(Engine& engine, QWidget* context, const Event& event, EventManager& events,
                                       TodoManager* todos, std::function<void()> onChanged) const {
  if (event.eventType != EventType::todo && openCalendarSpecialEventEditor(engine, context, event, events, onChanged))
    return;
  CreateScheduleOptions options;
  const QWidget* window = context ? context->window() : nullptr;
  options.style = window && Utils::isPhoneLayout(window->width()) ? ShowStyle::bottom : ShowStyle::dialog;
  if (event.eventType == EventType::todo) {
    if (!todos) return;
    options.initTodo = TodoEventConverter::toTodoItem(engine, *todos, event);
    options.initTabIndex = 1;
  } else {
    options.initEvent = EventConverter::toCalendarEvent(engine, events, event);
  }
  options.onClosed = [onChanged = std::move(onChanged)] {
    logLine(QStringLiteral("编辑事件关闭"));
    if (onChanged) onChanged();
  };
  engine.get<CreateSchedulePort>().show(context, std::move(options));
}

bool CalendarEntryOpener::openCalendarSpecialEventEditor(Engine& engine, QWidget* context, const Event& event,
                                                         EventManager& events, std::function<void()> onChanged) const {
  // Lessons and cycle days by their id alone, whatever their category.
  if (event.id.startsWith(QLatin1String("course_occurrence:"))) {
    if (openLesson)
      openLesson(context, event.id, [onChanged] {
        if (onChanged) onChanged();
      });
    return true;
  }
  if (event.id.startsWith(QLatin1String("private_cycle:"))) {
    if (openCycleDay) openCycleDay(context, event.id, std::nullopt);
    return true;
  }
  const QPointer<QWidget> ctx(context);
  return EventItemActions::openRecordOrNote(engine, context, event.categoryId.value_or(QString()), event.id, events,
                                            std::move(onChanged), [e = &engine, ctx](const QString& message) {
                                              if (ctx) e->get<AdaptiveOperationFeedback>().show(ctx, message);
                                            });
}

// ---- Row ------------------------------------------------------------------------------

PopupEventWidget::PopupEventWidget(Engine& engine, int year, int month, int day, const Event& event,
                                   EventManager& events, TodoManager* todos, std::function<void()> onChanged,
                                   QWidget* parent)
    : OvWidget(engine, parent),
      _year(year),
      _month(month),
      _day(day),
      _event(event),
      _events(events),
      _todos(todos),
      _onChanged(std::move(onChanged)) {
  setObjectName(QStringLiteral("popup_event_row"));
  setCursor(Qt::PointingHandCursor);
  // Each entry is a stop of the keys: Return opens it as a click does, Delete
  // deletes it as its menu does, the menu key opens that menu.
  setFocusPolicy(Qt::StrongFocus);
  setAccessibleRole(this, QAccessible::Button, [this] { activate(); });
  setFixedHeight(PopupEventList::kRowHeight);
  const int days = _event.getDurationInDays();
  _spans = _event.fullDay || days > 0;
  const bool startsToday = _event.start.year() == year && _event.start.month() == month && _event.start.day() == day;
  if (!_event.fullDay && startsToday) _timeText = CalendarManager::formatTime(_event.start.hour(), _event.start.minute());
  setAccessibleName(_timeText.isEmpty() ? _event.title : _timeText + QLatin1Char(' ') + _event.title);
  const ColorScheme& s = scheme();
  _text = s.onSurface;
  if (_event.color && qAlpha(*_event.color) > 0) {
    const QColor c = QColor::fromRgba(*_event.color);
    if (_spans) {
      QColor a = c;
      a.setAlpha(30);
      _accent = a;
      _background = a;
      _text = Utils::readableEventTextColor(c, themes().isDark() ? Utils::ThemeBrightness::dark : Utils::ThemeBrightness::light);
    } else {
      _accent = c;
    }
  }
}

QSize PopupEventWidget::sizeHint() const { return QSize(176, PopupEventList::kRowHeight); }

void PopupEventWidget::enterEvent(QEnterEvent* e) {
  _hovered = true;
  update();
  OvWidget::enterEvent(e);
}

void PopupEventWidget::leaveEvent(QEvent* e) {
  _hovered = false;
  update();
  OvWidget::leaveEvent(e);
}

void PopupEventWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ColorScheme& s = scheme();
  const QRectF r = QRectF(rect()).adjusted(0, 1, 0, -1);
  std::optional<QColor> fill = _background;
  if (_hovered) {
    const QColor base = _event.color && qAlpha(*_event.color) > 0 ? QColor::fromRgba(*_event.color) : s.primary;
    fill = colorops::over(colorops::at(base, _background ? 0.18 : 0.1), s.surface);
  }
  if (fill) {
    QPainterPath path;
    path.addRoundedRect(r, 6, 6);
    p.fillPath(path, *fill);
  }
  double x = 6;
  if (!_event.fullDay) {
    p.fillRect(QRectF(x, (height() - 16) / 2.0, 4, 16), _accent.value_or(s.outlineVariant));
    x += 4 + 6;
  }
  if (!_timeText.isEmpty()) {
    const QFont f = uiFont(11);
    p.setFont(f);
    p.setPen(_background ? _text : s.onSurfaceVariant);
    // Figures of equal width, so the times of the rows line up.
    const double w = ovpaint::tabularTextWidth(f, _timeText);
    ovpaint::drawTabularText(p, QRectF(x, 0, w + 1, height()), _timeText, false);
    x += w + 6;
  }
  const QString category = _event.categoryId.value_or(QString());
  if (_event.eventType == EventType::todo) {
    _circle = TodoCompleteIcon::box(QPointF(x, (height() - 12) / 2.0));
    TodoCompleteIcon::paint(p, _circle, TodoCompleteMark::colorFor(_todos, _event.id), _event.isCompleted);
    x += 12 + 6;
  } else if (category == QLatin1String("default_category_record")) {
    const QRectF box(x, (height() - 14) / 2.0, 14, 14);
    if (const auto look = recordIconLook(engine(), _event.id, _accent.value_or(s.primary), s.onSurface))
      paintMaterialIcon(p, look->icon, box, look->color);
    else
      paintOvIcon(p, OvIcon::checkCircle, box, _accent.value_or(s.primary));
    x += 14 + 6;
  } else if (category == QLatin1String("default_category_course")) {
    paintMaterialIcon(p, QStringLiteral("school_outlined"), QRectF(x, (height() - 14) / 2.0, 14, 14), 14,
                      _accent.value_or(s.primary));
    x += 14 + 6;
  }
  const QFont f = uiFont(13, 500);
  p.setFont(f);
  p.setPen(_text);
  const double w = std::max(0.0, width() - x - 6);
  p.drawText(QRectF(x, 0, w, height()), Qt::AlignVCenter | Qt::AlignLeft,
             QFontMetricsF(f).elidedText(_event.title, Qt::ElideRight, w));
  if (showFocusRing()) ovpaint::roundedRect(p, r.adjusted(0.75, 0.75, -0.75, -0.75), 6, QColor(), s.primary, 1.5);
}

void PopupEventWidget::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || !rect().contains(e->position().toPoint())) return;
  Utils::playVibration();
  // A to-do's circle ticks it off (or reopens it) in place.
  if (_event.eventType == EventType::todo && _todos && TodoCompleteIcon::hit(_circle, e->position())) return toggle();
  activate();
}

void PopupEventWidget::activate() {
  auto changed = _onChanged;
  engine().get<CalendarEntryOpener>().open(engine(), this, _event, _events, _todos, [changed] {
    if (changed) changed();
  });
}

void PopupEventWidget::toggle() {
  auto changed = _onChanged;
  TodoCompleteIcon::toggle(engine(), this, _event, *_todos, _events, [changed] {
    if (changed) changed();
  });
}

void PopupEventWidget::keyPressEvent(QKeyEvent* e) {
  const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
  const QPoint centre = mapToGlobal(rect().center());
  if (mods == Qt::NoModifier && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)) return activate();
  if (mods == Qt::NoModifier && e->key() == Qt::Key_Space)
    return _event.eventType == EventType::todo && _todos ? toggle() : activate();
  if (mods == Qt::NoModifier && e->key() == Qt::Key_Delete) {
    CalendarItemContextMenu::deleteEvent(engine(), this, _year, _month, _day, _event, _events, _todos, _onChanged);
    return;
  }
  if ((mods == Qt::NoModifier && e->key() == Qt::Key_Menu) || (mods == Qt::ShiftModifier && e->key() == Qt::Key_F10)) {
    CalendarItemContextMenu::showForEvent(engine(), this, centre, _year, _month, _day, _event, _events, _todos,
                                          _onChanged);
    return;
  }
  if (mods == Qt::NoModifier && (e->key() == Qt::Key_Down || e->key() == Qt::Key_Up))
    if (focusNextPrevChild(e->key() == Qt::Key_Down)) return;
  OvWidget::keyPressEvent(e);
}

void PopupEventWidget::focusInEvent(QFocusEvent* e) {
  OvWidget::focusInEvent(e);
  // A row the keys reach below the list's fold comes into sight.
  for (QWidget* w = parentWidget(); w; w = w->parentWidget())
    if (auto* scroll = qobject_cast<QScrollArea*>(w)) {
      scroll->ensureWidgetVisible(this, 0, 4);
      break;
    }
}

void PopupEventWidget::contextMenuEvent(QContextMenuEvent* e) {
  CalendarItemContextMenu::showForEvent(engine(), this, e->globalPos(), _year, _month, _day, _event, _events, _todos,
                                        _onChanged);
  e->accept();
}

// ---- List -----------------------------------------------------------------------------

PopupEventList::PopupEventList(Engine& engine, int year, int month, int day, EventManager& events, TodoManager* todos,
                               QWidget* parent)
    : OvWidget(engine, parent), _year(year), _month(month), _day(day), _events(events), _todos(todos) {
  setObjectName(QStringLiteral("popup_event_list"));
  setFixedSize(200, 300);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(12, 0, 12, 0);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _body = new QWidget;
  _layout = new QVBoxLayout(_body);
  _layout->setContentsMargins(0, 0, 0, 0);
  _layout->setSpacing(2);
  scroll->setWidget(_body);
  _body->installEventFilter(this);
  styleOvScrollArea(engine, scroll);
  col->addWidget(scroll);

  const DateTime first = DateTime::local(year, month, 1);
  _notifier = CalendarViewNotifiers::of(_events).addMonthNotifier(first);
  QPointer<PopupEventList> self(this);
  _listener = _notifier->addListener([self] {
    if (self) self->rebuild();
  });
  if (_todos) {
    connect(&_todos->changeCounter, &ChangeCounter::changed, this, [this] {
      _events.clearDayCache();
      ++_revision;
      rebuild();
    });
  }
  rebuild();
}

PopupEventList::~PopupEventList() {
  if (_notifier) _notifier->removeListener(_listener);
  _notifier.reset();
  CalendarViewNotifiers::of(_events).removeMonthNotifier(DateTime::local(_year, _month, 1));
}

QList<PopupEventWidget*> PopupEventList::rows() const { return _body->findChildren<PopupEventWidget*>(); }

bool PopupEventList::eventFilter(QObject* watched, QEvent* event) {
  // The rows are as wide as the list's body.
  if (watched == _body && event->type() == QEvent::Resize)
    for (PopupEventWidget* row : rows()) row->resize(_body->width(), kRowHeight);
  return OvWidget::eventFilter(watched, event);
}

void PopupEventList::rebuild() {
  QList<Event> events = EventConverter::fetchForDay(engine(), _events, DateTime::local(_year, _month, _day));
  // A change elsewhere (another day, a setting the rows do not show) leaves
  // the rows as they are, and a crowded day's batches go on.
  if (_built && events == _entries) return;
  _built = true;
  ++_generation;
  _entries = {};
  _next = 0;
  while (QLayoutItem* item = _layout->takeAt(0)) {
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  for (PopupEventWidget* row : rows()) {
    row->hide();
    row->deleteLater();
  }
  _body->setMinimumHeight(0);
  logLine(QStringLiteral("_buildEvents for ") + QString::number(_year) + QStringLiteral("-") + QString::number(_month) +
          QStringLiteral("-") + QString::number(_day) + QStringLiteral(", found ") + QString::number(events.size()) +
          QStringLiteral(" events"));
  const ColorScheme& s = scheme();
  if (events.isEmpty()) {
    _layout->addStretch(1);
    auto* icon = new QLabel(_body);
    icon->setObjectName(QStringLiteral("popup_empty_icon"));
    QPixmap pm(96, 96);
    pm.setDevicePixelRatio(2);
    pm.fill(Qt::transparent);
    {
      QPainter p(&pm);
      p.setRenderHint(QPainter::Antialiasing);
      paintMaterialIcon(p, QStringLiteral("event_available"), QRectF(0, 0, 48, 48), 48,
                        colorops::at(QColor(0x21, 0x96, 0xF3), 0.18));
    }
    icon->setPixmap(pm);
    icon->setAlignment(Qt::AlignCenter);
    _layout->addWidget(icon);
    _layout->addSpacing(12);
    auto* text = new QLabel(QStringLiteral("这一天很空闲哦~"), _body);
    text->setObjectName(QStringLiteral("popup_empty_text"));
    text->setAlignment(Qt::AlignCenter);
    text->setFont(uiFont(15, 500));
    QPalette pal = text->palette();
    pal.setColor(QPalette::WindowText, s.onSurfaceVariant);
    text->setPalette(pal);
    _layout->addWidget(text);
    _layout->addStretch(1);
    return;
  }
  _entries = events;
  _next = 0;
  addRows(_generation);
}

void PopupEventList::addRows(int generation) {
  if (generation != _generation) return;
  const qsizetype end = std::min(_entries.size(), _next + rowsAtOnce);
  // Each row is placed under the one before: a layout would place every row
  // of a crowded day again with each batch, the last ones of some sixteen
  // hundred rows taking the most.
  for (; _next < end; ++_next) {
    auto* row = new PopupEventWidget(engine(), _year, _month, _day, _entries[_next], _events, _todos, [] {}, _body);
    row->setGeometry(0, int(_next) * kRowPitch, _body->width(), kRowHeight);
    row->show();
  }
  _body->setMinimumHeight(int(_next) * kRowPitch - kRowSpacing);
  if (complete()) return;
  QTimer::singleShot(0, this, [this, generation] { addRows(generation); });
}

OvModalDialog* ShowPopupEventList(Engine& engine, QWidget* context, int day, EventManager& events, int month,
                                  TodoManager* todos, int year) {
  auto* list = new PopupEventList(engine, year, month, day, events, todos);
  auto* titleLabel = new QLabel(popupEventListTitle(engine, year, month, day));
  titleLabel->setObjectName(QStringLiteral("popup_day_title"));
  titleLabel->setAlignment(Qt::AlignCenter);
  titleLabel->setFont(engine.get<ThemeProvider>().font(14, 500));
  QPalette pal = titleLabel->palette();
  pal.setColor(QPalette::WindowText, engine.get<ThemeProvider>().scheme().onSurface);
  titleLabel->setPalette(pal);
  titleLabel->setContentsMargins(16, 14, 16, 8);
  titleLabel->setWordWrap(true);
  CommonDialog::ShowOptions options;
  options.title = titleLabel;
  options.titlePadding = 0;
  options.width = 300;
  auto* holder = new QWidget;
  auto* centre = new QHBoxLayout(holder);
  centre->setContentsMargins(0, 0, 0, 12);
  centre->addStretch(1);
  centre->addWidget(list);
  centre->addStretch(1);
  return CommonDialog::show(engine, context, holder, options);
}
