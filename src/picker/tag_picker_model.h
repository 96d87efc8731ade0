#pragma once

#include "picker/tag_item.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The tag picker's state machine: the tags, the search filter, the selected keys
// and the awaited callbacks of its owner. It stores nothing: every change of data
// happens in the owner's callbacks, and the picker mirrors their outcome. The
// screen supplies how to close the picker and how to show a short message.
class TagPickerModel final {
 public:
  using Done = std::function<void()>;
  struct Callbacks {
    std::function<void(const QStringList& names, Done)> onSelect;
    std::function<void(const QStringList& ids, Done)> onSelectIds;
    std::function<void(const QString& name, std::function<void(bool)>)> onCreate;
    std::function<void(const QString& name, std::function<void(std::optional<QString>)>)> onCreateId;
    std::function<void(const QString& oldName, const QString& newName, std::function<void(bool)>)> onRename;
    std::function<void(const QString& name, std::function<void(bool)>)> onRemove;
    std::function<void(const TagItemPtr&, std::function<void(std::optional<std::vector<TagItemPtr>>)>)> onEditItem;
  };
  struct Config {
    bool multiSelect = false;
    QString hintText;
    QString title;
    std::optional<QStringList> initSelect;
    std::optional<QStringList> initSelectIds;  // present: id mode
    bool preserveOrderWhileOpen = false;
    bool showItemColor = false;
  };

  TagPickerModel(std::vector<TagItemPtr> items, Config config, Callbacks callbacks);
  ~TagPickerModel();

  // The screen's part: closing the picker, a floating message, a redraw.
  std::function<void()> closePicker;
  std::function<void(const QString& message, int ms)> showMessage;

  // The bottom sheet's height in a window of `windowHeight`: clear of the top
  // inset and of the keyboard with 24 to spare, at most 54 % of the window while
  // a keyboard is up (72 % otherwise), and never under 260.
  [[nodiscard]] static double sheetHeight(double windowHeight, double topInset, double keyboardHeight);
  std::function<void()> changed;
  // The picker has gone: late answers change nothing and close nothing.
  void markClosed() { *_open = false; }
  [[nodiscard]] bool isOpen() const { return *_open; }

  [[nodiscard]] const Config& config() const { return _config; }
  [[nodiscard]] bool isIdMode() const { return _config.initSelectIds.has_value(); }
  [[nodiscard]] bool canCreate() const { return bool(_callbacks.onCreate) || bool(_callbacks.onCreateId); }
  [[nodiscard]] QString searchHint() const { return canCreate() ? QStringLiteral("搜索或输入新标签名") : _config.hintText; }
  [[nodiscard]] bool hasInlineManageActions() const {
    return !isIdMode() && (bool(_callbacks.onRename) || bool(_callbacks.onRemove));
  }
  [[nodiscard]] bool hasAdvancedEditAction() const { return bool(_callbacks.onEditItem); }
  [[nodiscard]] bool hasLongPressAction() const { return hasAdvancedEditAction() || hasInlineManageActions(); }
  [[nodiscard]] bool canRename() const { return bool(_callbacks.onRename); }
  [[nodiscard]] bool canRemove() const { return bool(_callbacks.onRemove); }

  [[nodiscard]] const std::vector<TagItemPtr>& allData() const { return _allData; }
  [[nodiscard]] const std::vector<TagItemPtr>& filteredData() const { return _filteredData; }
  [[nodiscard]] const QStringList& selectedTags() const { return _selectedTags; }
  [[nodiscard]] const QString& searchText() const { return _searchText; }
  [[nodiscard]] bool isBusy() const { return _busy; }
  [[nodiscard]] QStringList keysFor(const TagItem& item) const;
  [[nodiscard]] bool isSelected(const TagItem& item) const;
  [[nodiscard]] int selectedCount() const;

  // Texts the screen shows.
  [[nodiscard]] QString subtitle() const {
    return _config.multiSelect ? QStringLiteral("可多选，完成后确认") : QStringLiteral("点选即保存");
  }
  [[nodiscard]] QString pillText() const { return QString::number(selectedCount()) + QStringLiteral(" 已选"); }
  [[nodiscard]] QString countText() const;
  [[nodiscard]] QString manageHint() const;  // empty when there is nothing to long-press for
  [[nodiscard]] bool offersCreateChip() const;
  [[nodiscard]] QString createChipText() const { return QStringLiteral("创建「") + _searchText.trimmed() + QStringLiteral("」"); }
  [[nodiscard]] QString confirmText() const;

  void setSearchText(const QString& text);
  void tap(const TagItemPtr& item);
  void confirmAndClose();
  void clearAndClose();
  void createNewTag();
  void renameTag(const TagItemPtr& item, const QString& newName);
  void removeTag(const TagItemPtr& item);
  void editInAdvancedEditor(const TagItemPtr& item);
  void applyUpdatedData(std::optional<std::vector<TagItemPtr>> updated);

 private:
  void markAll();
  void refilter();
  void notify() const {
    if (changed) changed();
  }
  void closeIfOpen();

  Config _config;
  Callbacks _callbacks;
  std::vector<TagItemPtr> _allData;
  std::vector<TagItemPtr> _filteredData;
  QStringList _selectedTags;
  QString _searchText;
  bool _busy = false;
  std::shared_ptr<bool> _open = std::make_shared<bool>(true);
};
