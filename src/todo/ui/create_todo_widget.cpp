#include "todo/ui/create_todo_widget.h"

#include "common/ui/ov_flow_layout.h"
#include "common/ui/ov_tag_chip.h"
#include "common/ui/ov_spinner.h"
#include "common/ui/ov_scroll_bar_style.h"
#include "remote_config/remote_config_manager.h"

#include "calendar/event/event_manager.h"
#include "calendar/event/ui/long_span_repeat_hint.h"
#include "calendar/event/ui/recurrence_scope_dialog.h"
#include "calendar/ui/todo_complete_icon.h"
#include "common/linkified_url.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/ov_bool_control.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_chevron_value_button.h"
#include "common/ui/ov_icons.h"
#include "common/ui/ov_picker_button.h"
#include "common/ui/ov_side_scroll_area.h"
#include "common/ui/subtask_drag_handle.h"
#include "common/ui/single_line_title_field.h"
#include "engine/engine.h"
#include "entry_editor/ui/schedule_title_field.h"
#include "picker/ui/calendar/event_recurrence_picker.h"
#include "picker/ui/calendar/event_reminder_picker.h"
#include "picker/ui/date_picker_service.h"
#include "picker/ui/picker_presenter.h"
#include "picker/ui/quick_date_picker.h"
#include "picker/ui/time_picker.h"
#include "time/time_zone_catalog.h"
#include "todo/account/todo_account_manager.h"
#include "todo/common_reminder/common_reminder_templates.h"
#include "todo/common_reminder/ui/common_reminder_picker.h"
#include "todo/list/todo_complete_control.h"
#include "todo/list/ui/todo_list_dialogs.h"
#include "todo/tag/todo_tag_items.h"
#include "todo/tag/todo_tag_manager.h"
#include "todo/tag/ui/todo_tag_menu.h"
#include "todo/todo_checklist_port.h"
#include "todo/todo_manager.h"
#include "todo/ui/priority_menu.h"
#include "utils/color_ops.h"
#include "utils/digits.h"
#include "utils/log.h"
#include "utils/utils_app.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QPropertyAnimation>
#include <QGraphicsOpacityEffect>
#include <QScrollBar>
#include <QToolButton>

namespace todoeditorui {

QIcon iconOf(const OvIconSource& icon, int size, const QColor& color) { return QIcon(ovIconPixmap(icon, size, color)); }

// The room inside a toolbar button on either side of its content.
constexpr int toolbarButtonPadding = 12;

// The chevron at the end of a row that opens a chooser.
QLabel* chevronMark(const ColorScheme& s) {
  auto* chevron = new QLabel;
  chevron->setObjectName(QStringLiteral("todo_row_chevron"));
  chevron->setFixedSize(12, 14);
  chevron->setAlignment(Qt::AlignCenter);
  chevron->setPixmap(ovIconPixmap(OvIconSource(QStringLiteral("chevron_right")), 12, s.onSurfaceVariant));
  chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
  return chevron;
}

QIcon ringIcon(int size, const QColor& color, bool checked) {
  return QIcon(TodoCompleteIcon::image(size, color, checked));
}





QToolButton* iconButton(const OvIconSource& icon, const QColor& color, const QString& tooltip, int size = 18) {
  auto* b = new QToolButton;
  b->setAutoRaise(true);
  b->setIcon(iconOf(icon, size, color));
  b->setIconSize(QSize(size, size));
  b->setToolTip(tooltip);
  b->setCursor(Qt::PointingHandCursor);
  return b;
}

// A chip colour by template: the featured ones in their own colours.
QColor featuredColor(const QString& id, const ColorScheme& s) {
  if (id == QLatin1String("rent_payment") || id == QLatin1String("weekly_review")) return QColor(0xFF673AB7);
  if (id == QLatin1String("property_fee_payment")) return QColor(0xFF3F51B5);
  if (id == QLatin1String("replace_toothbrush")) return QColor(0xFF009688);
  return s.primary;
}

}  // namespace todoeditorui

using namespace todoeditorui;

CreateTodoWidget::CreateTodoWidget(Engine& engine, CreateTodoWidgetState::Inputs inputs, int width, QWidget* parent)
    : OvWidget(engine, parent) {
  _state = std::make_unique<CreateTodoWidgetState>(engine, std::move(inputs), hooks());
  // The whole window below 640 px; otherwise the given width.
  if (width > 0) setFixedWidth(width);
  const ColorScheme& s = scheme();
  setStyleSheet(QStringLiteral("QLabel{color:%1;}").arg(colorops::css(s.onSurface)));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  buildTimePanel(column);

  auto* card = new QWidget;
  card->setObjectName(QStringLiteral("createTodoCard"));
  card->setAttribute(Qt::WA_StyledBackground);
  card->setStyleSheet(QStringLiteral("#createTodoCard{background:%1;border-radius:12px;}")
                          .arg(colorops::css(s.isDark() ? s.surfaceContainerLow : s.surfaceContainerLowest)));
  auto* main = new QVBoxLayout(card);
  main->setContentsMargins(0, 0, 0, 0);
  main->setSpacing(0);
  buildTitle(main);
  if (!_state->_isEditing) buildCommonReminderEntry(main);

  main->addWidget(divider());
  auto* descRow = new QHBoxLayout;
  descRow->setContentsMargins(12, 4, 8, 4);
  auto* descIcon = new QLabel;
  descIcon->setPixmap(iconOf(QStringLiteral("description_outlined"), 16, s.outline).pixmap(16, 16));
  descRow->addWidget(descIcon, 0, Qt::AlignTop);
  _description = new QPlainTextEdit(_state->_description);
  _description->setObjectName(QStringLiteral("todo_description"));
  _description->setPlaceholderText(QStringLiteral("描述（可选）"));
  makeFormTextArea(_description);
  styleOvScrollBars(engine, _description);
  _description->setFont(uiFont(12));
  _description->setFrameShape(QFrame::NoFrame);
  // As many lines as its text needs, up to 120 high, then it scrolls.
  fitOvTextAreaToLines(_description, 1, 1000, 0, 120);
  _description->setStyleSheet(QStringLiteral("background:transparent;color:%1;").arg(colorops::css(s.onSurface)));
  connect(_description, &QPlainTextEdit::textChanged, this, [this] {
    if (_syncing) return;
    _state->setDescription(_description->toPlainText());
  });
  descRow->addWidget(_description, 1);
  _openLink = iconButton(QStringLiteral("open_in_new"), s.primary, QStringLiteral("打开描述中的链接"), 16);
  // Only web addresses open (descriptions come from imports and the cloud too).
  connect(_openLink, &QToolButton::clicked, this, [this] { LinkifiedUrl::openFirst(_state->_description); });
  descRow->addWidget(_openLink, 0, Qt::AlignTop);
  main->addLayout(descRow);

  _subTaskPanel = new QWidget;
  auto* subs = new QVBoxLayout(_subTaskPanel);
  subs->setContentsMargins(12, 0, 12, 6);
  subs->setSpacing(0);
  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("todo_subtask_scroll"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setMaximumHeight(220);
  scroll->setStyleSheet(QStringLiteral("background:transparent;"));
  styleOvScrollBars(engine, scroll);
  auto* rowsHost = new QWidget;
  _subTaskRows = new QVBoxLayout(rowsHost);
  // The rows never squeeze below their height: past 220 the box scrolls.
  _subTaskRows->setSizeConstraint(QLayout::SetMinimumSize);
  _subTaskRows->setContentsMargins(0, 0, 0, 0);
  _subTaskRows->setSpacing(0);
  scroll->setWidget(rowsHost);
  subs->addWidget(divider());
  // The assistant's split of the title into sub-tasks, when it is installed and switched on.
  if (engine.get<TodoChecklistPort>().available() && engine.get<RemoteConfigManager>().aiEnabled()) {
    auto* splitRow = new QHBoxLayout;
    splitRow->setSpacing(4);
    auto* wand = new QLabel;
    wand->setPixmap(ovIconPixmap(QStringLiteral("auto_fix_high"), 16, QColor(0xFF673AB7)));
    splitRow->addWidget(wand);
    auto* split = new QPushButton(QStringLiteral("智能分解任务"));
    split->setObjectName(QStringLiteral("todo_split_task"));
    split->setFlat(true);
    split->setCursor(Qt::PointingHandCursor);
    split->setFont(uiFont(13));
    split->setStyleSheet(QStringLiteral("QPushButton{color:%1;border:none;padding:4px 0;text-align:left;}")
                             .arg(colorops::css(s.primary)));
    // Every press asks again; the answer that arrives last is kept.
    connect(split, &QPushButton::clicked, this, [this, &engine] {
      TodoItem asked;
      asked.title = _state->_cleanTitleForSave();
      if (asked.title.isEmpty()) return _state->applySplitResult(std::nullopt);
      _state->beginSplit();
      const QPointer<CreateTodoWidget> self(this);
      engine.get<TodoChecklistPort>().generate(asked, [self](std::optional<TodoItem> made) {
        if (!self) return;
        self->_state->applySplitResult(made ? std::optional<QList<ChecklistItem>>(made->checklist) : std::nullopt);
      });
    });
    splitRow->addWidget(split);
    _splitSpinner = new OvSpinner(18, s.primary);
    _splitSpinner->setObjectName(QStringLiteral("todo_split_progress"));
    _splitSpinner->hide();
    splitRow->addWidget(_splitSpinner);
    splitRow->addStretch(1);
    subs->addLayout(splitRow);
  }
  subs->addWidget(scroll);
  auto* newRow = new QHBoxLayout;
  auto* ring = new QLabel;
  ring->setPixmap(ringIcon(16, s.outlineVariant, false).pixmap(16, 16));
  newRow->addWidget(ring);
  _newSubTask = new QLineEdit;
  _newSubTask->setObjectName(QStringLiteral("todo_new_subtask"));
  _newSubTask->setPlaceholderText(QStringLiteral("添加子任务，回车保存"));
  _newSubTask->setFont(uiFont(12));
  _newSubTask->setFrame(false);
  _newSubTask->setStyleSheet(QStringLiteral("QLineEdit{background:transparent;border-bottom:1px solid %1;padding:4px 0;}"
                                            "QLineEdit:focus{border-bottom:1px solid %2;}")
                                 .arg(colorops::css(s.outlineVariant), colorops::css(s.primary)));
  setOvFieldInk(_newSubTask, s, colorops::opaque(s.surface));
  connect(_newSubTask, &QLineEdit::textEdited, this, [this](const QString& text) {
    _state->setNewSubTaskText(text);
  });
  connect(_newSubTask, &QLineEdit::returnPressed, this, [this, scroll] {
    if (!_state->submitNewSubTask(_newSubTask->text())) return;
    _newSubTask->clear();
    _newSubTask->setFocus(Qt::OtherFocusReason);
    // After the new row is laid out, the box glides to its end (300 ms, ease-out).
    const int ms = animationMs(300);
    QTimer::singleShot(0, scroll, [scroll, ms] {
      QScrollBar* bar = scroll->verticalScrollBar();
      if (ms <= 0) return bar->setValue(bar->maximum());
      auto* glide = new QPropertyAnimation(bar, "value", scroll);
      glide->setObjectName(QStringLiteral("todo_subtask_glide"));
      glide->setDuration(ms);
      glide->setEasingCurve(QEasingCurve::OutCubic);
      glide->setEndValue(bar->maximum());
      glide->start(QAbstractAnimation::DeleteWhenStopped);
    });
  });
  newRow->addWidget(_newSubTask, 1);
  subs->addLayout(newRow);
  main->addWidget(_subTaskPanel);

  main->addWidget(divider());
  buildToolBar(main);
  _tagsBar = new QWidget;
  _tagsRow = new QHBoxLayout(_tagsBar);
  _tagsRow->setContentsMargins(12, 0, 12, 6);
  _tagsRow->setSpacing(8);
  main->addWidget(_tagsBar);
  buildListAndSendButton(main);
  column->addWidget(card);
  column->addStretch(1);

  connect(_state.get(), &CreateTodoWidgetState::changed, this, &CreateTodoWidget::sync);
  sync();
}

QFrame* CreateTodoWidget::divider() {
  auto* l = new QFrame;
  l->setFixedHeight(1);
  l->setStyleSheet(QStringLiteral("background:%1;").arg(colorops::css(scheme().outlineVariant)));
  return l;
}

QWidget* CreateTodoWidget::row(const QString& label, QWidget* trailing) {
  auto* box = new QWidget;
  auto* h = new QHBoxLayout(box);
  h->setContentsMargins(12, 2, 12, 2);
  auto* text = new QLabel(label);
  text->setFont(uiFont(12));
  text->setBuddy(trailing);  // names a switch for a screen reader
  h->addWidget(text);
  h->addStretch(1);
  h->addWidget(trailing);
  return box;
}

CreateTodoWidgetState::Hooks CreateTodoWidget::hooks() {
  CreateTodoWidgetState::Hooks h;
  QPointer<CreateTodoWidget> self(this);
  h.toast = [self](const QString& m) {
    if (self) self->engine().get<AdaptiveOperationFeedback>().error(self, m);
  };
  h.askScope = [self](std::function<void(std::optional<SeriesScope>)> answer) {
    if (!self) return answer(std::nullopt);
    RecurrenceEditHelper::showScopeDialog(self, QStringLiteral("待办"), answer);
  };
  h.close = [self] {
    if (self) Q_EMIT self->closeRequested();
  };
  return h;
}

// --- time panel ---

void CreateTodoWidget::buildTimePanel(QVBoxLayout* column) {
  Engine& engine = this->engine();
  const ColorScheme& s = scheme();
  _timePanel = new QWidget;
  _timePanel->setObjectName(QStringLiteral("todoTimePanel"));
  _timePanel->setAttribute(Qt::WA_StyledBackground);
  _timePanel->setStyleSheet(QStringLiteral("#todoTimePanel{background:%1;border-radius:12px;}")
                                .arg(colorops::css(s.isDark() ? s.surfaceContainerLow : s.surfaceContainerLowest)));
  auto* dates = new QVBoxLayout(_timePanel);
  dates->setContentsMargins(0, 6, 0, 6);
  dates->setSpacing(0);
  _allDay = new OvBoolControl(engine, _state->_isAllDay, [this](bool on) { _state->setAllDay(on); });
  dates->addWidget(row(QStringLiteral("全天"), _allDay));
  _zones = new OvBoolControl(engine, _state->_showTimezonePicker, [this](bool on) { _state->_setTimezoneEnabled(on); });
  _zoneRow = row(QStringLiteral("时区"), _zones);
  dates->addWidget(_zoneRow);
  auto makeTimeButtons = [this, &engine](bool start) {
    auto* box = new QWidget;
    auto* lines = new QVBoxLayout(box);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(2);
    auto* h = new QHBoxLayout;
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    lines->addLayout(h);
    if (start) {
      _quick = makeQuickDateButton(engine);
      connect(_quick, &QPushButton::clicked, this, [this] {
        Utils::playVibration();
        QPointer<CreateTodoWidget> self(this);
        showQuickDatePicker(this->engine(), this, _state->_startTime, [self](std::optional<QuickDatePickerResult> r) {
          if (self && r && !r->cleared && r->date) self->_state->applyQuickDate(*r->date);
        });
      });
      h->addWidget(_quick);
    }
    auto* date = new OvButton(engine, OvButton::Kind::text, QString());
    auto* time = new OvButton(engine, OvButton::Kind::text, QString());
    for (auto* b : {date, time}) b->setFontSize(12);
    connect(date, &QPushButton::clicked, this, [this, start] { pickDate(start); });
    connect(time, &QPushButton::clicked, this, [this, start] { pickTime(start); });
    auto* zone = new QComboBox;
    connect(zone, &QComboBox::activated, this, [this, zone, start](int index) {
      const QString id = zone->itemData(index).toString();
      if (start)
        _state->setStartTimezone(id);
      else
        _state->setEndTimezone(id);
    });
    h->addWidget(date);
    h->addWidget(time);
    auto* shell = new OvDropdownShell(engine, zone);
    // The chosen zone at 11 px, as in the event form (set after the shell's own size).
    zone->setFont(uiFont(11));
    shell->setFieldSize(180, 30);
    lines->addWidget(shell, 0, Qt::AlignRight);
    (start ? _startDate : _endDate) = date;
    (start ? _startTime : _endTime) = time;
    (start ? _startZone : _endZone) = zone;
    return box;
  };
  dates->addWidget(row(QStringLiteral("开始"), makeTimeButtons(true)));
  dates->addWidget(row(QStringLiteral("结束"), makeTimeButtons(false)));
  _spanHintSlot = new QVBoxLayout;
  _spanHintSlot->setContentsMargins(12, 0, 12, 0);
  dates->addLayout(_spanHintSlot);
  _repeat = new OvChevronValueButton(engine);
  _repeat->setObjectName(QStringLiteral("todo_repeat_row"));
  _repeat->setFont(uiFont(12));
  _repeat->setMaximumWidth(240);
  connect(_repeat, &QPushButton::clicked, this, [this] {
    Utils::playVibration();
    setFocus(Qt::OtherFocusReason);
    QPointer<CreateTodoWidget> self(this);
    RecurrencePicker::show(this->engine(), this, [self](std::optional<EventRecurrence> rule) {
      if (self) self->_state->_applyRecurrenceSelection(rule);
    }, _state->_recurrence, _state->_startTime);
  });
  dates->addWidget(row(QStringLiteral("重复"), _repeat));
  // A chip per reminder, wrapping, then the chevron; the whole row is one button.
  _reminders = new QPushButton;
  _reminders->setObjectName(QStringLiteral("todo_reminder_row"));
  _reminders->setFlat(true);
  _reminders->setMaximumWidth(240);
  _reminders->setStyleSheet(QStringLiteral("QPushButton{border:none;background:transparent;}"));
  {
    auto* line = new QHBoxLayout(_reminders);
    line->setContentsMargins(0, 6, 0, 6);
    line->setSpacing(4);
    _reminderChips = new QWidget;
    _reminderChips->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* flow = new OvFlowLayout(_reminderChips, 6, 4);
    flow->setContentsMargins(0, 0, 0, 0);
    line->addWidget(_reminderChips, 1);
    line->addWidget(chevronMark(s), 0, Qt::AlignVCenter);
  }
  connect(_reminders, &QPushButton::clicked, this, [this] {
    Utils::playVibration();
    QPointer<CreateTodoWidget> self(this);
    ReminderPicker::showMulti(this->engine(), this, _state->_reminders, [self](QList<EventReminder> list) {
      if (self) self->_state->applyReminders(list);
    }, _state->_isAllDay ? ReminderPickerType::fullDay : ReminderPickerType::day);
  });
  dates->addWidget(row(QStringLiteral("提醒"), _reminders));
  auto* clear = new OvButton(engine, OvButton::Kind::text, QStringLiteral("清空日期"));
  clear->setObjectName(QStringLiteral("todo_clear_date"));
  clear->setColors(std::nullopt, s.error);
  clear->setFontSize(12);
  connect(clear, &QPushButton::clicked, this, [this] { _state->clearDate(); });
  auto* clearRow = new QHBoxLayout;
  clearRow->setContentsMargins(12, 0, 12, 0);
  clearRow->addStretch(1);
  clearRow->addWidget(clear);
  dates->addLayout(clearRow);
  column->addWidget(_timePanel);
}

void CreateTodoWidget::pickTime(bool start) {
  Utils::playVibration();
  const auto value = start ? _state->_startTime : _state->_endTime;
  const TimeInfo initial = value ? TimeInfo{value->hour(), value->minute()} : TimeInfo{start ? 8 : 9, 0};
  QPointer<CreateTodoWidget> self(this);
  TimePicker::show(engine(), this, initial, [self, start](const TimeInfo& picked) {
    if (!self) return;
    if (start)
      self->_state->setStartTimeOfDay(picked.hour, picked.minute);
    else
      self->_state->setEndTimeOfDay(picked.hour, picked.minute);
  });
}

void CreateTodoWidget::pickDate(bool start) {
  Utils::playVibration();
  QPointer<CreateTodoWidget> self(this);
  DatePickerService::showAll(engine(), this, start ? _state->_startDateInfo() : _state->_endDateInfo(),
                             [self, start](const DateInfo& picked) {
                               if (!self) return;
                               if (start)
                                 self->_state->_applyStartDateSelection(picked);
                               else
                                 self->_state->_applyEndDateSelection(picked);
                             });
}

// The time panel comes and goes with a 250 ms cross-fade (at once without animations).
void CreateTodoWidget::showTimePanel(bool show) {
  // Whether it is hidden itself: before the editor first shows, nothing is visible.
  if (show == _timePanelWanted && (_timePanelFade || !_timePanel->isHidden() == show)) return;
  _timePanelWanted = show;
  const int ms = animationMs(250);
  if (_timePanelFade) _timePanelFade->stop();
  if (ms <= 0 || !isVisible()) {
    _timePanel->setGraphicsEffect(nullptr);
    _timePanel->setVisible(show);
    return;
  }
  auto* effect = qobject_cast<QGraphicsOpacityEffect*>(_timePanel->graphicsEffect());
  if (!effect) {
    effect = new QGraphicsOpacityEffect(_timePanel);
    effect->setOpacity(show ? 0 : 1);
    _timePanel->setGraphicsEffect(effect);
  }
  _timePanel->setVisible(true);
  _timePanelFade = new QPropertyAnimation(effect, "opacity", this);
  _timePanelFade->setObjectName(QStringLiteral("todo_time_panel_fade"));
  _timePanelFade->setDuration(ms);
  _timePanelFade->setEndValue(show ? 1.0 : 0.0);
  connect(_timePanelFade, &QPropertyAnimation::finished, this, [this, show] {
    _timePanel->setGraphicsEffect(nullptr);  // drawn plainly again once it stands
    _timePanel->setVisible(show);
  });
  _timePanelFade->start(QAbstractAnimation::DeleteWhenStopped);
}

// "无提醒", or one small chip per reminder in list order.
void CreateTodoWidget::syncReminderChips(const QStringList& texts) {
  if (texts == _shownReminderChips && _reminderChips->layout()->count() > 0) return;
  _shownReminderChips = texts;
  QLayout* flow = _reminderChips->layout();
  while (QLayoutItem* item = flow->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  const ColorScheme& s = scheme();
  int width = 0;
  if (texts.isEmpty()) {
    auto* none = new QLabel(QStringLiteral("无提醒"), _reminderChips);
    none->setObjectName(QStringLiteral("todo_reminder_none"));
    none->setFont(uiFont(12));
    none->setStyleSheet(QStringLiteral("color:%1;").arg(colorops::css(s.onSurfaceVariant)));
    flow->addWidget(none);
    none->show();  // shown now, so the row can measure it
    width = none->sizeHint().width();
  } else {
    for (const QString& text : texts) {
      auto* chip = new OvTagChip(engine(), text, s.primary, {.compact = true}, _reminderChips);
      chip->setObjectName(QStringLiteral("todo_reminder_chip"));
      chip->setAttribute(Qt::WA_TransparentForMouseEvents);
      flow->addWidget(chip);
      chip->show();
      width += chip->sizeHint().width() + (width > 0 ? 6 : 0);
    }
  }
  // As wide as the chips on one line, at most the row's 240 (then they wrap),
  // and as high as their lines (a push button would not ask its layout).
  const int rowWidth = std::min(240, width + 16);
  _reminders->setFixedWidth(rowWidth);
  _reminders->setFixedHeight(flow->heightForWidth(rowWidth - 16) + 12);
  _reminders->setAccessibleName(QStringLiteral("提醒 ") + (texts.isEmpty() ? QStringLiteral("无提醒") : texts.join(QStringLiteral("、"))));
  _reminders->updateGeometry();
}

void CreateTodoWidget::syncSpanHint() {
  const auto hint = _state->spanHint();
  if (hint == _shownSpanHint) return;
  _shownSpanHint = hint;
  if (_spanHint) {
    _spanHint->hide();
    _spanHint->deleteLater();
    _spanHint = nullptr;
  }
  if (!hint) return;
  QPointer<CreateTodoWidget> self(this);
  auto action = [self, converted = hint->converted] {
    if (!self) return;
    Utils::playVibration();
    if (!converted) return self->_state->_applySuggestedDailyRepeat();
    self->setFocus(Qt::OtherFocusReason);
    RecurrencePicker::showCustom(
        self->engine(), self, self->_state->_recurrence, self->_state->_startTime,
        [self](std::optional<EventRecurrence> rule) {
          if (self) self->_state->applyRecurrenceCount(rule);
        },
        true, /*preferCount=*/true);
  };
  _spanHint = new LongSpanRepeatHint(engine(), hint->message, hint->converted, action);
  _spanHint->setObjectName(QStringLiteral("todo_span_hint"));
  _spanHintSlot->addWidget(_spanHint);
  if (_timePanel->isVisible()) _spanHint->show();
}

// --- title ---

void CreateTodoWidget::buildTitle(QVBoxLayout* card) {
  const ColorScheme& s = scheme();
  auto* titleRow = new QHBoxLayout;
  titleRow->setContentsMargins(10, 6, 6, 6);
  titleRow->setSpacing(4);
  if (_state->openedOnTodo()) {
    _complete = iconButton(OvIcon::none, s.onSurfaceVariant, QString(), 20);
    _complete->setObjectName(QStringLiteral("todo_complete"));
    connect(_complete, &QToolButton::clicked, this, [this] {
      const auto todo = _state->inputs().initTodo;
      std::optional<DateTime> occurrence;
      if (todo->isSeriesInstance()) occurrence = todo->start;
      QPointer<CreateTodoWidget> self(this);
      // A second click while the first toggle runs is ignored (a double click would undo it).
      _completion.run(todo->id, [self, todo, occurrence](std::function<void()> finished) {
        if (!self) return finished();
        TodoCompleteIcon::toggleTodo(self->engine(), self, *todo, occurrence, self->_state->todos(),
                                     self->engine().get<EventManager>(),
                                     [self] {
                                       if (self) self->sync();
                                     },
                                     [finished](bool) { finished(); });
      });
    });
  } else {
    _complete = iconButton(QStringLiteral("edit_outlined"), s.onSurfaceVariant, QString(), 18);
    _complete->setEnabled(false);
  }
  titleRow->addWidget(_complete);
  _title = new ScheduleTitleField(s, _state->titleHighlighter());
  _title->setText(_state->titleText);
  _title->setObjectName(QStringLiteral("todo_title"));
  _title->setPlaceholderText(QStringLiteral("明天晚上8点开会 / 每周三早上跑步"));
  _title->setFont(uiFont(13));
  _title->setFrame(false);
  _title->setStyleSheet(QStringLiteral("background:transparent;color:%1;").arg(colorops::css(s.onSurface)));
  connect(_title, &ScheduleTitleField::valueEdited, this, [this](const TitleFieldValue& value) {
    if (_syncing) return;
    if (!value.isComposing() && flattenTitleField(_title)) return;
    _state->setTitleValue(value);
  });
  connect(_title, &QLineEdit::returnPressed, this, [this] { submitFromTitle(); });
  titleRow->addWidget(_title, 1);
  if (!_state->openedOnTodo()) {
    _smart = iconButton(QStringLiteral("auto_awesome_outlined"), s.primary, QString(), 18);
    _smart->setObjectName(QStringLiteral("todo_smart_parse"));
    connect(_smart, &QToolButton::clicked, this, [this] { _state->_toggleSmartParse(); });
    titleRow->addWidget(_smart);
  }
  _star = iconButton(OvIcon::star, s.onSurfaceVariant, QString(), 18);
  _star->setObjectName(QStringLiteral("todo_star"));
  connect(_star, &QToolButton::clicked, this, [this] {
    Utils::playVibration();
    _state->toggleStar();
  });
  titleRow->addWidget(_star);
  card->addLayout(titleRow);
}

void CreateTodoWidget::submitFromTitle() {
  if (!_state->canSave()) return;
  const bool editing = _state->_isEditing;
  QPointer<CreateTodoWidget> self(this);
  // A new to-do: the editor stays open and empty for the next one.
  _state->onSave(editing, [self, editing](bool ok) {
    if (self && ok && !editing) {
      self->_state->resetForm();
      self->_title->setFocus(Qt::OtherFocusReason);
    }
  });
}

void CreateTodoWidget::send() {
  Utils::playVibration();
  logLine(QStringLiteral("Send todo: ") + _state->_cleanTitleForSave());
  const bool editing = _state->_isEditing;
  QPointer<CreateTodoWidget> self(this);
  _state->onSave(true, [self, editing](bool ok) {
    if (self && ok && !editing) self->_state->resetForm();
  });
}

void CreateTodoWidget::buildCommonReminderEntry(QVBoxLayout* card) {
  const ColorScheme& s = scheme();
  card->addWidget(divider());
  auto* strip = new QWidget;
  strip->setFixedHeight(44);
  auto* h = new QHBoxLayout(strip);
  h->setContentsMargins(12, 0, 12, 0);
  h->setSpacing(6);
  auto openPicker = [this] {
    _title->clearFocus();
    QPointer<CreateTodoWidget> self(this);
    CommonReminderPicker::show(engine(), this, _state->_startTime.value_or(DateTime::now(engine().clock())),
                               [self](std::optional<CommonReminderDraft> draft) {
                                 if (self && draft) self->_state->applyCommonReminderDraft(*draft);
                               });
  };
  auto* label = new QPushButton(QStringLiteral("常用提醒"));
  label->setObjectName(QStringLiteral("todo_common_reminder_button"));
  const QColor cardGround = s.isDark() ? s.surfaceContainerLow : s.surfaceContainerLowest;
  const QColor labelInk = colorops::readableOn(s.primary, colorops::opaque(cardGround));
  label->setIcon(iconOf(QStringLiteral("bookmark_border"), 14, labelInk));
  label->setFont(uiFont(12));
  label->setFlat(true);
  label->setCursor(Qt::PointingHandCursor);
  label->setStyleSheet(QStringLiteral("color:%1;border:none;").arg(colorops::css(labelInk)));
  connect(label, &QPushButton::clicked, this, openPicker);
  h->addWidget(label);
  for (const CommonReminderTemplate& tmpl : CommonReminderTemplates::featured()) {
    auto* chip = new QPushButton(tmpl.title);
    const QColor c = featuredColor(tmpl.id, s);
    const QColor bg = colorops::at(c, 0.10);
    // Each chip's colour in the tone that reads on its own tint over the card.
    const QColor ink = colorops::readableOn(c, colorops::over(bg, colorops::opaque(cardGround)));
    chip->setFont(uiFont(11));
    chip->setMinimumWidth(chip->fontMetrics().horizontalAdvance(tmpl.title) + 22);
    chip->setCursor(Qt::PointingHandCursor);
    chip->setStyleSheet(QStringLiteral("QPushButton{color:%1;background:%2;border:none;border-radius:8px;padding:3px 8px;}")
                            .arg(colorops::css(ink), colorops::css(bg)));
    connect(chip, &QPushButton::clicked, this, [this, tmpl] {
      _title->clearFocus();
      _state->_applyCommonReminderTemplate(tmpl);
    });
    h->addWidget(chip);
  }
  auto* more = new QPushButton(QStringLiteral("更多"));
  more->setObjectName(QStringLiteral("todo_common_reminder_more"));
  more->setIcon(iconOf(QStringLiteral("more_horiz"), 12, s.onSurfaceVariant));
  more->setIconSize(QSize(12, 12));
  more->setFont(uiFont(11));
  more->setMinimumWidth(more->fontMetrics().horizontalAdvance(more->text()) + 12 + 4 + 22);
  more->setCursor(Qt::PointingHandCursor);
  more->setStyleSheet(QStringLiteral("QPushButton{color:%1;background:transparent;border:1px solid %2;border-radius:8px;padding:3px 8px;}")
                          .arg(colorops::css(s.onSurfaceVariant), colorops::css(s.outlineVariant)));
  connect(more, &QPushButton::clicked, this, openPicker);
  h->addWidget(more);
  h->addStretch(1);
  // One row that scrolls sideways.
  auto* scroller = new OvSideScrollArea;
  scroller->setObjectName(QStringLiteral("todo_common_reminders"));
  scroller->setFixedHeight(44);
  scroller->setWidget(strip);
  scroller->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;} QScrollArea > QWidget > QWidget{background:transparent;}"));
  // The row says that it runs on past the card's edge, and pages there on a click.
  scroller->setEdgeButtons(true);
  _commonReminders = scroller;
  card->addWidget(_commonReminders);
}

// --- toolbar ---

void CreateTodoWidget::buildToolBar(QVBoxLayout* card) {
  auto* bar = new QHBoxLayout;
  bar->setContentsMargins(12, 8, 12, 8);
  bar->setSpacing(4);
  auto make = [this, bar](const QString& name, const QString& tooltip) {
    auto* b = new QPushButton;
    b->setObjectName(name);
    b->setToolTip(tooltip);
    b->setFixedHeight(32);
    b->setFont(uiFont(12));
    b->setCursor(Qt::PointingHandCursor);
    b->setIconSize(QSize(16, 16));
    bar->addWidget(b);
    return b;
  };
  _dateButton = make(QStringLiteral("todo_date_button"), QStringLiteral("日期"));
  _dateButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  connect(_dateButton, &QPushButton::clicked, this, [this] {
    Utils::playVibration();
    _state->pressDateButton();
  });
  _priorityButton = make(QStringLiteral("todo_priority_button"), QStringLiteral("优先级"));
  connect(_priorityButton, &QPushButton::clicked, this, [this] { showPriorityMenu(); });
  _tagButton = make(QStringLiteral("todo_tag_button"), QStringLiteral("标签"));
  connect(_tagButton, &QPushButton::clicked, this, [this] { showTagMenu(); });
  _subTaskButton = make(QStringLiteral("todo_subtask_button"), QStringLiteral("子任务"));
  connect(_subTaskButton, &QPushButton::clicked, this, [this] {
    _state->_togglePanel(CreateTodoWidgetState::subTaskPanel);
    QPointer<QLineEdit> field(_newSubTask);
    QTimer::singleShot(0, this, [field] {
      if (field && field->isVisible()) field->setFocus(Qt::OtherFocusReason);
    });
  });
  card->addLayout(bar);
}

void CreateTodoWidget::showPriorityMenu() {
  Utils::playVibration();
  // The 210-high menu opens upward and ends 18 below the button.
  const QPoint topLeft = _priorityButton->mapTo(window(), QPoint(0, 0));
  const QPoint at(topLeft.x(), topLeft.y() - 210 + _priorityButton->height() + 18);
  QPointer<CreateTodoWidget> self(this);
  showPriorityOverlayMenu(engine(), this, [self](TodoPriority p) {
    if (self) self->_state->setPriority(p);
  }, at, _state->_todoPriority);
}

void CreateTodoWidget::showTagMenu() {
  Utils::playVibration();
  QPointer<CreateTodoWidget> self(this);
  auto& tags = engine().get<TodoTagManager>();
  showTagOverlayMenu(engine(), this, [self](const QStringList& ids) {
    if (self) self->_state->setTagIds(ids);
  }, _state->_todoTagIds, &_state->todos(), tags, [self] {
    if (self) self->sync();
  });
}

void CreateTodoWidget::buildListAndSendButton(QVBoxLayout* card) {
  const auto account = engine().get<TodoAccountManager>().getAccount(QStringLiteral("default_todo_account"));
  // Without lists the row is left out; Enter in the title still saves.
  if (!account || account->lists.isEmpty()) return;
  card->addWidget(divider());
  auto* h = new QHBoxLayout;
  h->setContentsMargins(12, 10, 12, 10);
  TodoListItem shown = account->lists.first();
  for (const TodoListItem& l : account->lists)
    if (l.id == _state->_todoListId) shown = l;
  _list = new TodoListPickerButton(engine(), shown, [this](const TodoListItem& l) { _state->setListId(l.id); });
  _list->setObjectName(QStringLiteral("todo_list_button"));
  h->addWidget(_list);
  h->addStretch(1);
  const ColorScheme& s = scheme();
  _send = new QPushButton;
  _send->setObjectName(QStringLiteral("todo_send"));
  _send->setCursor(Qt::PointingHandCursor);
  if (_state->_isEditing) {
    _send->setText(QStringLiteral("保存"));
    _send->setToolTip(QStringLiteral("保存"));
    _send->setFont(uiFont(14));
    _send->setFixedHeight(32);
    _send->setStyleSheet(QStringLiteral("QPushButton{color:white;background:%1;border:none;border-radius:8px;padding:0 16px;}"
                                        "QPushButton:disabled{background:rgba(0,0,0,64);}")
                             .arg(colorops::css(s.primary)));
  } else {
    _send->setToolTip(QStringLiteral("发送"));
    _send->setIcon(iconOf(QStringLiteral("arrow_upward"), 18, Qt::white));
    _send->setFixedSize(32, 32);
    _send->setStyleSheet(QStringLiteral("QPushButton{background:black;border:none;border-radius:16px;}"
                                        "QPushButton:disabled{background:rgba(0,0,0,64);}"));
  }
  connect(_send, &QPushButton::clicked, this, [this] { send(); });
  h->addWidget(_send);
  card->addLayout(h);
}

// --- binding ---

void CreateTodoWidget::syncSubTasks() {
  const auto& st = *_state;
  const bool open = st._expandedPanels.contains(CreateTodoWidgetState::subTaskPanel);
  _subTaskPanel->setVisible(open);
  if (!open) return;
  // Rows are rebuilt when their number changes; texts are refreshed in place.
  const int rows = st.subTaskRowCount();
  if (rows != _shownSubTaskRows) {
    while (QLayoutItem* item = _subTaskRows->takeAt(0)) {
      if (item->widget()) item->widget()->deleteLater();
      delete item;
    }
    const ColorScheme& s = scheme();
    for (int i = 0; i < rows; ++i) {
      auto* line = new QWidget;
      line->setObjectName(QStringLiteral("subtask-%1").arg(i));
      auto* h = new QHBoxLayout(line);
      h->setContentsMargins(0, 0, 0, 0);
      h->setSpacing(4);
      auto* mark = new QToolButton;
      mark->setObjectName(QStringLiteral("mark"));
      mark->setAutoRaise(true);
      connect(mark, &QToolButton::clicked, this, [this, i] { _state->toggleSubTask(i); });
      h->addWidget(mark);
      auto* field = new QLineEdit;
      field->setObjectName(QStringLiteral("text"));
      field->setPlaceholderText(QStringLiteral("添加子任务，回车保存"));
      field->setFont(uiFont(12));
      field->setFrame(false);
      field->setStyleSheet(QStringLiteral("QLineEdit{background:transparent;border-bottom:1px solid %1;padding:3px 0;}"
                                          "QLineEdit:focus{border-bottom:1px solid %2;}")
                               .arg(colorops::css(s.outlineVariant), colorops::css(s.primary)));
      setOvFieldInk(field, s, colorops::opaque(s.surface));
      connect(field, &QLineEdit::textEdited, this, [this, i](const QString& t) { _state->setSubTaskText(i, t); });
      connect(field, &QLineEdit::returnPressed, this, [this, i] { _state->commitSubTask(i); });
      h->addWidget(field, 1);
      // After the text: the grey delete button, then the drag handle at the row's end.
      auto* remove = iconButton(QStringLiteral("delete_outline"), s.onSurfaceVariant, QStringLiteral("删除"), 16);
      remove->setObjectName(QStringLiteral("remove"));
      connect(remove, &QToolButton::clicked, this, [this, i] { _state->deleteSubTask(i); });
      h->addWidget(remove);
      h->addWidget(new SubTaskDragHandle(engine(), _subTaskRows, i,
                                         [this](int from, int gap) { _state->moveSubTask(from, gap); }));
      _subTaskRows->addWidget(line);
    }
    _shownSubTaskRows = rows;
    auto* scroll = _subTaskPanel->findChild<QScrollArea*>(QStringLiteral("todo_subtask_scroll"));
    scroll->setFixedHeight(std::min(220, rows * 30));
    scroll->setVisible(rows > 0);
  }
  for (int i = 0; i < rows; ++i) {
    QWidget* line = _subTaskRows->itemAt(i)->widget();
    auto* field = line->findChild<QLineEdit*>(QStringLiteral("text"));
    const ChecklistItem& item = st._checklist[i];
    if (!field->hasFocus() && field->text() != item.content) field->setText(item.content);
    auto* mark = line->findChild<QToolButton*>(QStringLiteral("mark"));
    mark->setIcon(ringIcon(16, item.isCompleted ? scheme().primary : scheme().onSurfaceVariant, item.isCompleted));
    mark->setEnabled(st.canToggleSubTasks());
  }
}

void CreateTodoWidget::syncTags() {
  const auto& st = *_state;
  if (st._todoTagIds == _shownTagIds) return;
  _shownTagIds = st._todoTagIds;
  while (QLayoutItem* item = _tagsRow->takeAt(0)) {
    if (item->widget()) item->widget()->deleteLater();
    delete item;
  }
  auto& tags = engine().get<TodoTagManager>();
  QList<TodoTag> chosen;
  QSet<QString> seen;
  for (const QString& id : st._todoTagIds)
    if (const auto tag = tags.getTagById(id); tag && !seen.contains(tag->id)) {
      seen.insert(tag->id);
      chosen << *tag;
    }
  std::stable_sort(chosen.begin(), chosen.end(),
                   [](const TodoTag& a, const TodoTag& b) { return TodoTag::compareDisplayOrder(a, b) < 0; });
  const auto groups = buildGroupedTodoTagItems(chosen);
  _tagsBar->setVisible(!groups.empty());
  for (const TagItemPtr& group : groups) {
    const QColor c = group->color.value_or(scheme().primary);
    QColor bg = c;
    bg.setAlphaF(scheme().isDark() ? 0.26 : 0.22);
    QColor border = c;
    border.setAlphaF(0.6);
    auto* chip = new QPushButton(group->name);
    chip->setFont(uiFont(12, QFont::DemiBold));
    chip->setCursor(Qt::PointingHandCursor);
    chip->setStyleSheet(QStringLiteral("QPushButton{color:%1;background:%2;border:0.8px solid %3;border-radius:8px;padding:2px 8px;}")
                            .arg(colorops::css(c), colorops::css(bg), colorops::css(border)));
    // A chip stands for every id of its name: a tap removes them all.
    connect(chip, &QPushButton::clicked, this, [this, ids = group->selectionIds()] {
      QStringList kept = _state->_todoTagIds;
      for (const QString& id : ids) kept.removeAll(id);
      _state->setTagIds(kept);
    });
    _tagsRow->addWidget(chip);
  }
  _tagsRow->addStretch(1);
}

void CreateTodoWidget::sync() {
  _syncing = true;
  const auto& st = *_state;
  const ColorScheme& s = scheme();
  if (!_title->isComposing() && _title->text() != st.titleText) _title->setText(st.titleText);
  if (_smart) {
    _smart->setToolTip(st._smartParseEnabled ? QStringLiteral("已开启智能日期识别，点击关闭")
                                             : QStringLiteral("已关闭智能日期识别，点击开启"));
    _smart->setIcon(iconOf(QStringLiteral("auto_awesome_outlined"), 18, st._smartParseEnabled ? s.primary : s.onSurfaceVariant));
  }
  _star->setIcon(iconOf(st._star ? OvIconSource(OvIcon::star) : OvIconSource(QStringLiteral("star_outline")), 18,
                        st._star ? QColor(0xFFFFC107) : s.onSurfaceVariant));
  _star->setToolTip(st._star ? QStringLiteral("取消星标") : QStringLiteral("星标待办"));
  if (st.openedOnTodo()) {
    const bool done = st.shownTodoCompleted();
    _complete->setIcon(ringIcon(20, done ? QColor(0xFF4CAF50) : QColor::fromRgba(TodoPriorityExt::color(st._todoPriority)), done));
  }

  // Time panel.
  const bool panel = st._expandedPanels.contains(CreateTodoWidgetState::timePanel) && st._todoHasTime;
  showTimePanel(panel);
  if (panel) {
    _allDay->setValue(st._isAllDay);
    _zoneRow->setVisible(!st._isAllDay);
    _zones->setValue(st._showTimezonePicker);
    _quick->setVisible(!st._showTimezonePicker);
    const DateTime now = DateTime::now(engine().clock());
    const DateTime start = st._startTime.value_or(now);
    const DateTime end = st._endTime.value_or(st._defaultTodoEndForCurrentMode(start));
    _startDate->setText(st._formatDateLabel(start));
    _endDate->setText(st._formatDateLabel(end, true));
    _startTime->setText(Utils::twoDigits(start.hour()) + u':' + Utils::twoDigits(start.minute()));
    _endTime->setText(Utils::twoDigits(end.hour()) + u':' + Utils::twoDigits(end.minute()));
    _startTime->setVisible(!st._isAllDay);
    _endTime->setVisible(!st._isAllDay);
    const bool zoned = st._showTimezonePicker && !st._isAllDay;
    for (auto [box, zone] : {std::pair{_startZone, st._startTimezone}, std::pair{_endZone, st._endTimezone}}) {
      box->parentWidget()->setVisible(zoned);
      if (!zoned) continue;
      if (box->count() == 0)
        for (const QString& id : Utils::getAllTimezones(engine())) box->addItem(Utils::getTimezoneDisplay(engine(), id), id);
      if (box->findData(zone) < 0) box->insertItem(0, zone, zone);
      box->setCurrentIndex(box->findData(zone));
    }
    syncSpanHint();
    const QString rule = st._recurrenceDescription();
    _repeat->setValueText(rule);
    _repeat->setAccessibleName(QStringLiteral("重复：") + rule);
    QStringList chips;
    for (const EventReminder& r : st._reminders)
      chips << r.trigger.describe(st._isAllDay) + (r.continuous ? QStringLiteral(" · 持续") : QString());
    syncReminderChips(chips);
  }

  // Description and sub-tasks.
  if (_description->toPlainText() != st._description) _description->setPlainText(st._description);
  _openLink->setVisible(LinkifiedUrl::hasUrl(st._description));
  syncSubTasks();
  if (_splitSpinner) _splitSpinner->setVisible(st._isSplittingTask);

  // Toolbar.
  const QColor bg = colorops::at(s.primary, 0.12);
  // An active tool's label in the primary's tone that reads on its tint over the card.
  const QColor activeInk = colorops::readableOn(
      s.primary, colorops::over(bg, colorops::opaque(s.isDark() ? s.surfaceContainerLow : s.surfaceContainerLowest)));
  auto style = [&s, &bg, &activeInk](QPushButton* b, bool active) {
    QColor border = s.outline;
    border.setAlphaF(0.18);
    b->setStyleSheet(QStringLiteral("QPushButton{color:%1;background:%2;border:1px solid %3;border-radius:8px;padding:0 %4px;text-align:left;}")
                         .arg(colorops::css(active ? activeInk : s.onSurfaceVariant),
                              active ? colorops::css(bg) : QStringLiteral("transparent"), colorops::css(border))
                         .arg(toolbarButtonPadding));
  };
  const bool dated = st._todoHasTime && st._startTime;
  _dateButton->setIcon(iconOf(QStringLiteral("access_time"), 16, dated ? activeInk : s.onSurfaceVariant));
  _dateButton->setText(dated ? _dateButton->fontMetrics().elidedText(st._formatStartDateChipLabel(*st._startTime),
                                                                     Qt::ElideRight, std::max(40, _dateButton->width() - 40))
                             : QString());
  style(_dateButton, st._todoHasTime);
  const QColor flag = QColor::fromRgba(TodoPriorityExt::color(st._todoPriority));
  _priorityButton->setIcon(iconOf(st._todoPriority == TodoPriority::none ? OvIconSource(OvIcon::flagOutline)
                                                                         : OvIconSource(OvIcon::flag),
                                  16, flag));
  _priorityButton->setText(st._todoPriority == TodoPriority::none ? QString()
                                                                  : TodoPriorityExt::toDescription(st._todoPriority));
  style(_priorityButton, st._todoPriority != TodoPriority::none);
  _tagButton->setIcon(iconOf(QStringLiteral("label_outline"), 16, st._todoTagIds.isEmpty() ? s.onSurfaceVariant : activeInk));
  style(_tagButton, !st._todoTagIds.isEmpty());
  const bool subActive = st.subTaskRowCount() > 0 || st._expandedPanels.contains(CreateTodoWidgetState::subTaskPanel);
  _subTaskButton->setIcon(iconOf(OvIcon::list, 16, subActive ? activeInk : s.onSurfaceVariant));
  style(_subTaskButton, subActive);
  syncTags();

  if (_list && _list->currentList().id != st._todoListId)
    if (const auto list = engine().get<TodoAccountManager>().getListByAccountAndListId(
            QStringLiteral("default_todo_account"), st._todoListId))
      _list->setList(*list);
  if (_send) _send->setEnabled(st.canSave());
  _syncing = false;
  if (!parentWidget() || !parentWidget()->layout()) adjustSize();
}

void CreateTodoWidget::onSave(bool close, std::function<void(bool)> done) { _state->onSave(close, std::move(done)); }

QLineEdit* CreateTodoWidget::titleField() const { return _title; }

void CreateTodoWidget::showEvent(QShowEvent* event) {
  OvWidget::showEvent(event);
  if (_firstShown) return;
  _firstShown = true;
  if (_state->_title.isEmpty()) _title->setFocus(Qt::OtherFocusReason);
  QPointer<CreateTodoWidget> self(this);
  QTimer::singleShot(0, this, [self] {
    if (self) self->_state->afterFirstFrame();
  });
}

OvModalDialog* showTodoEditBottomSheet(Engine& engine, QWidget* context, CreateTodoWidget* editor,
                                       std::function<void()> closed) {
  auto* dialog = PickerPresenter::showSheet(engine, context, editor, 600, 20, [closed](std::optional<QVariant>) {
    if (closed) closed();
  });
  QObject::connect(editor, &CreateTodoWidget::closeRequested, dialog, [dialog] { dialog->closeWith(QVariant(true)); });
  dialog->guardDraft();
  return dialog;
}
