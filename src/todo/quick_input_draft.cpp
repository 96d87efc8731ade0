#include "todo/quick_input_draft.h"

#include "calendar/event/recurrence_anchor.h"
#include "common/single_line_title.h"
#include "engine/engine.h"
#include "settings/settings_manager.h"
#include "todo/account/todo_account_manager.h"
#include "todo/tag/todo_tag_manager.h"
#include "todo/todo_form_defaults.h"
#include "todo/todo_manager.h"
#include "time/utils_labels.h"

#include <QPointer>

QuickInputDraft::QuickInputDraft(Engine& engine, TodoManager& todos, QStringList presetTagIds, QObject* parent)
    : QObject(parent), _engine(engine), _todos(todos), _presets(std::move(presetTagIds)) {
  selectedTags = resolveFormTags(_engine.get<SettingsManager>(), _presets);
  _controller = new ScheduleHighlightController(
      _engine, [this](const QString&, const ParsedSchedule& schedule, const QList<HighlightToken>&) { onParsed(schedule); },
      QString(), this);
}

void QuickInputDraft::setValue(const TitleFieldValue& value) {
  _controller->setValue(value);
  const bool has = !SingleLineTitle::trim(value.text).isEmpty();
  if (has != _hasText) {
    _hasText = has;
    Q_EMIT changed();
  }
}

void QuickInputDraft::onParsed(const ParsedSchedule& schedule) {
  // A later text without a date keeps the date found before.
  if (schedule.start) {
    hasDate = true;
    allDay = schedule.allDay;
    start = schedule.start;
    end = schedule.end ? schedule.end : std::optional<DateTime>(schedule.start->addHours(1));
  }
  if (schedule.recurrence && schedule.start)
    if (auto rule = convertParsedRecurrence(*schedule.recurrence, *schedule.start)) recurrence = rule;
  Q_EMIT changed();
}

void QuickInputDraft::applyFilter(const QuickInputFilter& filter) {
  if (filter.viewId == QLatin1String("today") && !hasDate) {
    hasDate = true;
    allDay = true;
    start = DateTime::now(_engine.clock());
    Q_EMIT changed();
  }
}

void QuickInputDraft::setPresetTags(const QStringList& ids) {
  if (ids == _presets) return;
  _presets = ids;
  const QStringList candidate = resolveFormTags(_engine.get<SettingsManager>(), ids);
  if (candidate != selectedTags) {
    selectedTags = candidate;
    Q_EMIT changed();
  }
}

QString QuickInputDraft::hint(const QuickInputFilter& filter) const {
  if (filter.viewId == QLatin1String("today")) return QStringLiteral("＋ 添加任务到“今天”，回车即可创建");
  if (filter.listId) {
    QString name = QStringLiteral("清单");
    for (const TodoListItem& l : _engine.get<TodoAccountManager>().getAllLists())
      if (l.id == *filter.listId) {
        name = l.name;
        break;
      }
    return QStringLiteral("＋ 添加任务到清单“") + name + QStringLiteral("”，回车即可创建");
  }
  if (!filter.tagIds.isEmpty()) {
    QStringList names;
    for (const QString& id : filter.tagIds) {
      const auto tag = _engine.get<TodoTagManager>().getTagById(id);
      names << (tag ? tag->name : QStringLiteral("未知标签"));
    }
    const QString label = names.size() > 2 ? QStringLiteral("所选") + QString::number(names.size()) + QStringLiteral("个标签")
                                           : names.join(QStringLiteral("、"));
    return QStringLiteral("＋ 添加任务到标签“") + label + QStringLiteral("”，回车即可创建");
  }
  return QStringLiteral("＋ 添加任务到“收集箱”，回车即可创建");
}

QString QuickInputDraft::_buildDateLabel() const {
  if (!start) return {};
  QString text = Utils::formatSmartDateLabel(_engine, *start);
  if (!allDay) text += u' ' + Utils::formatTimePart(*start);
  return text;
}

QString QuickInputDraft::_cleanTitleForSave(const std::optional<QString>& text) const {
  const QString cleaned = SingleLineTitle::trim(_controller->cleanedActionTitle());
  if (!cleaned.isEmpty()) return cleaned;
  // A title of date words alone is kept as typed.
  return SingleLineTitle::trim(text.value_or(_controller->text()));
}

std::optional<EventRecurrence> QuickInputDraft::_recurrenceAnchoredToStart() const {
  if (recurrence && hasDate && start) return normalizeRecurrenceForStart(*recurrence, *start);
  return recurrence;
}

TodoItem QuickInputDraft::buildTodo(const QuickInputFilter& filter, bool full) const {
  TodoItemFields f;
  f.title = _cleanTitleForSave();
  f.start = hasDate ? start : std::nullopt;
  f.allDay = hasDate && allDay;
  if (full) {
    f.end = hasDate && !allDay ? end : std::nullopt;
    f.recurrence = _recurrenceAnchoredToStart();
  }
  f.listId = filter.listId.value_or(QStringLiteral("inbox"));
  f.tagIds = selectedTags;
  f.priority = priority;
  return TodoItem(f);
}

void QuickInputDraft::submit(const QuickInputFilter& filter, std::function<void(bool)> done) {
  auto finish = [done](bool ok) {
    if (done) done(ok);
  };
  if (SingleLineTitle::trim(_controller->text()).isEmpty() || _submitting) return finish(false);
  auto& settings = _engine.get<SettingsManager>();
  settings.set(Setting::lastTodoTagIds, selectedTags);
  _submitting = true;
  QPointer<QuickInputDraft> self(this);
  _todos.addTodo(buildTodo(filter), [self, finish](const QString& error) {
    if (!self) return finish(error.isEmpty());
    self->_submitting = false;
    // A failed store keeps the text and the draft.
    if (!error.isEmpty()) return finish(false);
    self->_clearDraft();
    finish(true);
  });
}

void QuickInputDraft::_clearDraft() {
  _controller->setTextWithoutParsing(QString(), 0, 0);
  _hasText = false;
  hasDate = false;
  allDay = false;
  start.reset();
  end.reset();
  recurrence.reset();
  Q_EMIT changed();
}
