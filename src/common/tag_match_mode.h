#pragma once

#include <algorithm>

// How a filter of several tags picks items: all of them, or any one.
enum class TagMatchMode { all = 0, any = 1 };

// An empty filter matches every item. `tags` is any collection with contains().
template <class FilterIds, class Tags>
[[nodiscard]] bool matches(TagMatchMode mode, const FilterIds& filterIds, const Tags& tags) {
  if (filterIds.isEmpty()) return true;
  const auto has = [&](const auto& id) { return tags.contains(id); };
  return mode == TagMatchMode::all ? std::all_of(filterIds.begin(), filterIds.end(), has)
                                   : std::any_of(filterIds.begin(), filterIds.end(), has);
}
