#include "todo/todo_filter_notifier.h"

#include "engine/engine.h"
#include "settings/settings_manager.h"

TodoFilterNotifier::TodoFilterNotifier(Engine& engine, QObject* parent)
    : QObject(parent), _engine(engine), _value(makeFilter(QStringLiteral("all"))) {}

TagMatchMode TodoFilterNotifier::defaultTagMatchMode() const {
  return _engine.get<SettingsManager>().get(Setting::todoTagMatchAll) ? TagMatchMode::all : TagMatchMode::any;
}

TodoFilter TodoFilterNotifier::makeFilter(const QString& id, std::optional<QString> listId, QStringList tagIds) const {
  return TodoFilter(id, std::move(listId), std::move(tagIds), defaultTagMatchMode());
}

void TodoFilterNotifier::setValue(TodoFilter filter) {
  _value = std::move(filter);
  notifyListeners();
}

void TodoFilterNotifier::update(const QString& type, const QString& value, bool additive) {
  std::optional<TodoFilter> next;
  if (type == QLatin1String("quick")) {
    next = TodoFilter(value, _value.listId(), _value.tagIds(), _value.tagMatchMode());
  } else if (type == QLatin1String("list")) {
    next = _value.listId() == value ? _value.copyWith(std::nullopt) : _value.copyWith(value);
  } else if (type == QLatin1String("tag")) {
    QStringList tags = _value.tagIds();
    if (additive) {
      if (tags.contains(value)) tags.removeAll(value);
      else tags << value;
    } else {
      tags = tags.size() == 1 && tags.first() == value ? QStringList() : QStringList{value};
    }
    next = _value.copyWith({}, tags);
  }
  if (!next || TodoFilter::isSameFilter(_value, *next)) return;
  setValue(std::move(*next));
}

void TodoFilterNotifier::updateTagMatchMode(TagMatchMode mode) {
  TodoFilter next = _value.copyWith({}, {}, mode);
  if (TodoFilter::isSameFilter(_value, next)) return;
  auto& settings = _engine.get<SettingsManager>();
  settings.set(Setting::todoTagMatchAll, mode == TagMatchMode::all);
  setValue(std::move(next));
}

void TodoFilterNotifier::restoreSilently(const QString& id, std::optional<QString> listId, QStringList tagIds) {
  silenced = true;
  setValue(makeFilter(id, std::move(listId), std::move(tagIds)));
  silenced = false;
}
