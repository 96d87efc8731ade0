#include "todo/todo_view_state.h"

#include "engine/engine.h"
#include "settings/settings_manager.h"
#include "todo/account/todo_account_manager.h"
#include "todo/tag/todo_tag_manager.h"
#include "todo/todo_filter_notifier.h"

#include <array>

namespace {

template <class E, size_t N>
std::optional<E> byName(const QString& name, const std::array<std::pair<E, const char*>, N>& table) {
  for (const auto& [value, text] : table)
    if (name == QLatin1String(text)) return value;
  return std::nullopt;
}
template <class E, size_t N>
QString nameOf(E v, const std::array<std::pair<E, const char*>, N>& table) {
  for (const auto& [value, text] : table)
    if (value == v) return QString::fromLatin1(text);
  return {};
}

constexpr std::array<std::pair<TodoGroupType, const char*>, 6> kGroupTypes{{{TodoGroupType::date, "date"},
                                                                           {TodoGroupType::priority, "priority"},
                                                                           {TodoGroupType::list, "list"},
                                                                           {TodoGroupType::tag, "tag"},
                                                                           {TodoGroupType::board, "board"},
                                                                           {TodoGroupType::quadrant, "quadrant"}}};
constexpr std::array<std::pair<TodoBoardGroupBy, const char*>, 2> kGroupBys{
    {{TodoBoardGroupBy::list, "list"}, {TodoBoardGroupBy::tag, "tag"}}};
constexpr std::array<std::pair<TodoBoardLayout, const char*>, 2> kLayouts{
    {{TodoBoardLayout::lane, "lane"}, {TodoBoardLayout::overview, "overview"}}};
constexpr std::array<std::pair<TodoBoardColumnSort, const char*>, 3> kSorts{
    {{TodoBoardColumnSort::manual, "manual"}, {TodoBoardColumnSort::title, "title"}, {TodoBoardColumnSort::count, "count"}}};

}  // namespace

QString todoEnumName(TodoGroupType v) { return nameOf(v, kGroupTypes); }
QString todoEnumName(TodoBoardGroupBy v) { return nameOf(v, kGroupBys); }
QString todoEnumName(TodoBoardLayout v) { return nameOf(v, kLayouts); }
QString todoEnumName(TodoBoardColumnSort v) { return nameOf(v, kSorts); }
std::optional<TodoGroupType> todoGroupTypeByName(const QString& name) { return byName(name, kGroupTypes); }
std::optional<TodoBoardGroupBy> todoBoardGroupByName(const QString& name) { return byName(name, kGroupBys); }
std::optional<TodoBoardLayout> todoBoardLayoutByName(const QString& name) { return byName(name, kLayouts); }
std::optional<TodoBoardColumnSort> todoBoardColumnSortByName(const QString& name) { return byName(name, kSorts); }

TodoGroupType TodoPageLayout::effectiveGroupType(TodoGroupType chosen, double windowWidth) {
  return chosen == TodoGroupType::board && !supportsBoardView(windowWidth) ? TodoGroupType::date : chosen;
}

QString buildTagFilterLabel(const TodoFilter& filter, const TodoTagManager& tags) {
  QStringList names;
  for (const QString& id : filter.tagIds()) {
    const auto tag = tags.getTagById(id);
    names << (tag ? tag->name : QStringLiteral("未知标签"));
  }
  const QString joiner = filter.tagMatchMode() == TagMatchMode::all ? QStringLiteral(" 且 ") : QStringLiteral(" 或 ");
  if (names.size() <= 2) return names.join(joiner);
  return names.mid(0, 2).join(joiner) + QStringLiteral(" 等") + QString::number(names.size()) + QStringLiteral("个");
}

QString buildActiveTodoFilterText(const TodoFilter& filter, const QString& keyword, const TodoAccountManager& accounts,
                                  const TodoTagManager& tags) {
  QStringList parts{todoViewTitle(filter.id())};
  if (filter.listId()) {
    for (const TodoListItem& list : accounts.getAllLists())
      if (list.id == *filter.listId()) {
        parts << QStringLiteral("清单:") + list.name;
        break;
      }
  }
  if (!filter.tagIds().isEmpty()) {
    parts << QStringLiteral("标签:") + buildTagFilterLabel(filter, tags);
    if (filter.tagIds().size() >= 2)
      parts << (filter.tagMatchMode() == TagMatchMode::all ? QStringLiteral("同时包含") : QStringLiteral("包含任一"));
  }
  if (!keyword.isEmpty()) parts << QStringLiteral("关键字:\"") + keyword + u'"';
  return parts.join(QStringLiteral(" · "));
}

bool hasTodoFilters(const TodoFilter& filter, const QString& keyword) {
  return !keyword.isEmpty() || filter.listId() || !filter.tagIds().isEmpty();
}

TodoPageViewState::TodoPageViewState(Engine& engine, TodoFilterNotifier& filter, QObject* parent)
    : QObject(parent), _engine(engine), _filter(filter) {
  const auto& s = engine.get<SettingsManager>();
  _groupType = todoGroupTypeByName(s.get(Setting::todoGroupTypeCache)).value_or(TodoGroupType::priority);
  _boardGroupBy = todoBoardGroupByName(s.get(Setting::todoBoardGroupByCache)).value_or(TodoBoardGroupBy::list);
  _boardLayout = todoBoardLayoutByName(s.get(Setting::todoBoardLayoutCache)).value_or(TodoBoardLayout::lane);
  _boardColumnSort = todoBoardColumnSortByName(s.get(Setting::todoBoardColumnSortCache)).value_or(TodoBoardColumnSort::manual);
  _customSortEnabled = s.get(Setting::todoCustomSortEnabled);
  // Set again so that its match mode follows the setting, then the stored one
  // (lists and tags that no longer exist are kept: the views come out empty).
  const TodoFilter current = filter.value();
  filter.restoreSilently(current.id(), current.listId(), current.tagIds());
  if (const auto restored = TodoFilter::parseViewCache(s.get(Setting::todoViewCache)))
    filter.restoreSilently(restored->id, restored->listId, restored->tagIds);
  _viewCacheTimer.setSingleShot(true);
  _viewCacheTimer.setInterval(cacheDelayMs);
  connect(&_viewCacheTimer, &QTimer::timeout, this, &TodoPageViewState::writeViewCache);
  connect(&filter, &TodoFilterNotifier::changed, this, &TodoPageViewState::_cacheCurrentView);
}

void TodoPageViewState::setGroupType(TodoGroupType type) {
  _groupType = type;
  _engine.get<SettingsManager>().set(Setting::todoGroupTypeCache, todoEnumName(type));
  _cacheCurrentView();
}

void TodoPageViewState::_updateBoardGroupBy(TodoBoardGroupBy value) {
  if (value == _boardGroupBy) return;
  _boardGroupBy = value;
  _engine.get<SettingsManager>().set(Setting::todoBoardGroupByCache, todoEnumName(value));
  _cacheCurrentView();
}

void TodoPageViewState::_updateBoardColumnSort(TodoBoardColumnSort value) {
  if (value == _boardColumnSort) return;
  _boardColumnSort = value;
  _engine.get<SettingsManager>().set(Setting::todoBoardColumnSortCache, todoEnumName(value));
  _cacheCurrentView();
}

void TodoPageViewState::toggleCustomSort() {
  _customSortEnabled = !_customSortEnabled;
  auto& s = _engine.get<SettingsManager>();
  s.set(Setting::todoCustomSortEnabled, _customSortEnabled);
}

void TodoPageViewState::_cacheCurrentView() { _viewCacheTimer.start(); }

void TodoPageViewState::writeViewCache() {
  auto& s = _engine.get<SettingsManager>();
  s.set(Setting::todoViewCache, _filter.value().serialize());
  s.set(Setting::todoGroupTypeCache, todoEnumName(_groupType));
  s.saveTodoViewCache();
}
