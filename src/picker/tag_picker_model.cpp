#include "picker/tag_picker_model.h"

#include "common/search/text_search.h"

#include <QHash>

#include <algorithm>
#include <exception>

TagPickerModel::TagPickerModel(std::vector<TagItemPtr> items, Config config, Callbacks callbacks)
    : _config(std::move(config)), _callbacks(std::move(callbacks)), _allData(std::move(items)) {
  _filteredData = _allData;
  if (_config.initSelectIds) _selectedTags = *_config.initSelectIds;
  else if (_config.initSelect) _selectedTags = *_config.initSelect;
  markAll();
}

TagPickerModel::~TagPickerModel() { markClosed(); }

QStringList TagPickerModel::keysFor(const TagItem& item) const {
  return isIdMode() ? item.selectionIds() : QStringList{item.name};
}

bool TagPickerModel::isSelected(const TagItem& item) const {
  for (const QString& key : keysFor(item))
    if (_selectedTags.contains(key)) return true;
  return false;
}

int TagPickerModel::selectedCount() const {
  int count = 0;
  QStringList known;
  for (const auto& item : _allData) {
    if (isSelected(*item)) ++count;
    known << keysFor(*item);
  }
  for (const QString& key : _selectedTags)
    if (!known.contains(key)) ++count;
  return count;
}

QString TagPickerModel::countText() const {
  if (_filteredData.empty()) return QStringLiteral("0 个结果");
  return QString::number(_filteredData.size()) + QStringLiteral(" 个标签");
}

QString TagPickerModel::manageHint() const {
  if (hasAdvancedEditAction()) return QStringLiteral("长按编辑");
  if (hasInlineManageActions()) return QStringLiteral("长按管理");
  return {};
}

bool TagPickerModel::offersCreateChip() const {
  const QString name = _searchText.trimmed();
  if (!canCreate() || name.isEmpty()) return false;
  return std::none_of(_allData.begin(), _allData.end(), [&](const TagItemPtr& item) { return item->name == name; });
}

QString TagPickerModel::confirmText() const {
  if (_selectedTags.isEmpty()) return QStringLiteral("确定");
  return QStringLiteral("确定（已选 ") + QString::number(selectedCount()) + QStringLiteral("）");
}

void TagPickerModel::markAll() {
  for (const auto& item : _allData) item->select = isSelected(*item);
}

void TagPickerModel::refilter() {
  if (_searchText.isEmpty()) {
    _filteredData = _allData;
  } else {
    // The whole text is one term, blanks included.
    const TextSearch search(_searchText);
    _filteredData.clear();
    for (const auto& item : _allData)
      if (search.matches(item->name)) _filteredData.push_back(item);
  }
  markAll();
}

void TagPickerModel::setSearchText(const QString& text) {
  _searchText = text;
  refilter();
  notify();
}

void TagPickerModel::closeIfOpen() {
  if (!*_open) return;
  *_open = false;
  if (closePicker) closePicker();
}

void TagPickerModel::tap(const TagItemPtr& item) {
  const QString key = isIdMode() ? item->id() : item->name;
  if (_config.multiSelect) {
    item->select = !item->select;
    if (item->select) {
      _selectedTags << key;
    } else {
      const QStringList keys = keysFor(*item);
      _selectedTags.removeIf([&](const QString& k) { return keys.contains(k); });
    }
    notify();
    return;
  }
  const bool wasSelected = item->select;
  for (const auto& i : _allData) i->select = false;
  for (const auto& i : _filteredData) i->select = false;
  if (wasSelected) {
    _selectedTags.clear();
  } else {
    item->select = true;
    _selectedTags = QStringList{key};
  }
  notify();
  confirmAndClose();
}

void TagPickerModel::confirmAndClose() {
  if (_busy) return;
  std::weak_ptr<bool> open = _open;
  auto close = [this, open] {
    if (auto alive = open.lock(); alive && *alive) closeIfOpen();
  };
  if (isIdMode()) {
    if (_callbacks.onSelectIds) return _callbacks.onSelectIds(_selectedTags, close);
    return close();
  }
  if (_callbacks.onSelect) return _callbacks.onSelect(_selectedTags, close);
  close();
}

void TagPickerModel::clearAndClose() {
  if (_busy) return;
  for (const auto& item : _allData) item->select = false;
  _selectedTags.clear();
  notify();
  confirmAndClose();
}

void TagPickerModel::createNewTag() {
  if (_busy) return;
  const QString name = _searchText.trimmed();
  if (name.isEmpty()) return;
  if (std::any_of(_allData.begin(), _allData.end(), [&](const TagItemPtr& item) { return item->name == name; })) {
    if (showMessage) showMessage(QStringLiteral("标签已存在"), 2200);
    return;
  }
  std::weak_ptr<bool> open = _open;
  auto stillOpen = [open] {
    auto alive = open.lock();
    return alive && *alive;
  };
  auto finish = [this, open] {
    if (auto alive = open.lock(); alive && *alive) {
      _busy = false;
      notify();
    }
  };
  _busy = true;
  notify();
  try {
    if (!isIdMode() && _callbacks.onCreate) {
      _callbacks.onCreate(name, [this, name, stillOpen, finish](bool created) {
        if (!created || !stillOpen()) return finish();
        _selectedTags = QStringList{name};
        auto close = [this, stillOpen] {
          if (stillOpen()) closeIfOpen();
        };
        if (_callbacks.onSelect) _callbacks.onSelect(_selectedTags, close);
        else close();
        finish();
      });
      return;
    }
    if (isIdMode() && _callbacks.onCreateId) {
      _callbacks.onCreateId(name, [this, stillOpen, finish](std::optional<QString> id) {
        if (!id || !stillOpen()) return finish();
        if (!_selectedTags.contains(*id)) _selectedTags << *id;
        auto close = [this, stillOpen] {
          if (stillOpen()) closeIfOpen();
        };
        if (_callbacks.onSelectIds) _callbacks.onSelectIds(_selectedTags, close);
        else close();
        finish();
      });
      return;
    }
  } catch (const std::exception&) {
    if (showMessage) showMessage(QStringLiteral("创建标签失败，请重试"), 4000);
  }
  finish();
}

void TagPickerModel::renameTag(const TagItemPtr& item, const QString& newName) {
  const QString oldName = item->name;
  if (newName.isEmpty() || newName == oldName || !_callbacks.onRename) return;
  std::weak_ptr<bool> open = _open;
  _callbacks.onRename(oldName, newName, [this, open, item, oldName, newName](bool renamed) {
    auto alive = open.lock();
    if (!renamed || !alive || !*alive) return;
    const auto at = _selectedTags.indexOf(oldName);
    if (at >= 0) _selectedTags[at] = newName;
    item->name = newName;
    notify();
  });
}

void TagPickerModel::removeTag(const TagItemPtr& item) {
  if (!_callbacks.onRemove) return;
  std::weak_ptr<bool> open = _open;
  _callbacks.onRemove(item->name, [this, open, item](bool removed) {
    auto alive = open.lock();
    if (!removed || !alive || !*alive) return;
    std::erase(_allData, item);
    std::erase(_filteredData, item);
    const auto at = _selectedTags.indexOf(item->name);
    if (at >= 0) _selectedTags.removeAt(at);
    notify();
  });
}

void TagPickerModel::editInAdvancedEditor(const TagItemPtr& item) {
  if (!_callbacks.onEditItem) return;
  TagItemPtr target = item;
  if (isIdMode()) {
    const QStringList keys = item->selectionIds();
    for (const QString& selected : _selectedTags) {
      if (!keys.contains(selected)) continue;
      // The owner edits the stored tag that is selected.
      if (selected != item->id())
        target = makeTagItem(item->name, {.id = selected, .selectionIds = keys, .count = item->count, .select = item->select, .color = item->color});
      break;
    }
  }
  std::weak_ptr<bool> open = _open;
  _callbacks.onEditItem(target, [this, open](std::optional<std::vector<TagItemPtr>> updated) {
    auto alive = open.lock();
    if (alive && *alive) applyUpdatedData(std::move(updated));
  });
}

void TagPickerModel::applyUpdatedData(std::optional<std::vector<TagItemPtr>> updated) {
  if (!updated || !*_open) return;
  std::vector<TagItemPtr> list = *updated;
  if (_config.preserveOrderWhileOpen) {
    QHash<QString, int> oldPosition;
    for (int i = 0; i < int(_allData.size()); ++i)
      for (const QString& key : keysFor(*_allData[size_t(i)])) oldPosition.insert(key, i);  // the last index wins
    QHash<QString, int> newIndex;
    for (int i = 0; i < int(list.size()); ++i) newIndex.insert(list[size_t(i)]->id(), i);
    const int known = int(_allData.size());
    auto position = [&](const TagItemPtr& item) {
      int best = -1;
      for (const QString& key : keysFor(*item)) {
        const auto it = oldPosition.constFind(key);
        if (it != oldPosition.cend() && (best < 0 || *it < best)) best = *it;
      }
      return best >= 0 ? best : known + newIndex.value(item->id());
    };
    std::stable_sort(list.begin(), list.end(), [&](const TagItemPtr& a, const TagItemPtr& b) {
      const int pa = position(a), pb = position(b);
      if (pa != pb) return pa < pb;
      return newIndex.value(a->id()) < newIndex.value(b->id());
    });
  }
  QStringList keys;
  for (const auto& item : list) keys << keysFor(*item);
  _selectedTags.removeIf([&](const QString& k) { return !keys.contains(k); });
  _allData = std::move(list);
  refilter();
  notify();
}

double TagPickerModel::sheetHeight(double windowHeight, double topInset, double keyboardHeight) {
  const double share = keyboardHeight > 0 ? 0.54 : 0.72;
  return std::max(260.0, std::min(windowHeight - topInset - keyboardHeight - 24, windowHeight * share));
}
