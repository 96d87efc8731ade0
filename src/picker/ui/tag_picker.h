#pragma once

#include "common/ui/ov_widget.h"
#include "picker/tag_picker_model.h"

class OvAppBarActionButton;
class OvButton;
class OvModalDialog;
class QLabel;
class QLineEdit;
class QScrollArea;
class TagItemGrid;

// The tag chooser: header with the selected count, search field, the tag chips,
// a chip to create the searched name, and the footer buttons.
class TagPickerWidget final : public OvWidget {
  Q_OBJECT

 public:
  TagPickerWidget(Engine& engine, std::unique_ptr<TagPickerModel> model, bool sheet, QWidget* parent = nullptr);
  ~TagPickerWidget() override;

  [[nodiscard]] TagPickerModel& model() const { return *_model; }
  [[nodiscard]] QLineEdit* searchField() const { return _search; }
  [[nodiscard]] TagItemGrid* grid() const { return _grid; }
  [[nodiscard]] OvButton* createChip() const { return _create; }
  [[nodiscard]] QLabel* countLabel() const { return _count; }
  [[nodiscard]] QLabel* pill() const { return _pill; }
  [[nodiscard]] OvButton* confirmButton() const { return _confirm; }
  [[nodiscard]] OvButton* clearButton() const { return _clearAll; }
  [[nodiscard]] OvButton* cancelButton() const { return _cancel; }
  [[nodiscard]] QWidget* emptyState() const { return _empty; }
  [[nodiscard]] QLabel* emptyIcon() const { return _emptyIcon; }
  // The long-press sheet of a tag ("重命名", "删除", "取消").
  void showManageSheet(const TagItemPtr& item);
  // In the dialog: as tall as the content, at most `limit`; the chips scroll beyond it.
  void setHeightLimit(int limit);
  // The height that shows everything at this width, the chips unscrolled.
  [[nodiscard]] int preferredHeight(int width) const;

 private:
  void refresh();
  void fitHeight();

  std::unique_ptr<TagPickerModel> _model;
  QLineEdit* _search = nullptr;
  QLabel* _pill = nullptr;
  QLabel* _pillIcon = nullptr;
  QLabel* _count = nullptr;
  QLabel* _manageHint = nullptr;
  TagItemGrid* _grid = nullptr;
  QWidget* _empty = nullptr;
  QLabel* _emptyIcon = nullptr;
  OvButton* _create = nullptr;
  OvButton* _confirm = nullptr;
  OvButton* _clearAll = nullptr;
  OvButton* _cancel = nullptr;
  QScrollArea* _scroll = nullptr;
  QWidget* _body = nullptr;
  int _heightLimit = 0;  // 0: the owner sizes the widget
};

class TagPicker final {
 public:
  // Opens the chooser (a dialog 420 wide when the window is wider than 600, a
  // bottom sheet otherwise) and returns at once; `closed` runs when it has gone.
  static OvModalDialog* show(Engine& engine, QWidget* context, std::vector<TagItemPtr> items, TagPickerModel::Config config,
                             TagPickerModel::Callbacks callbacks, std::function<void()> closed = {});
  // Sizes the bottom sheet for a keyboard of this height (0: none) and sets it
  // on top of it, over 220 ms when animated.
  static void placeAboveKeyboard(OvModalDialog* dialog, TagPickerWidget* widget, double keyboardHeight, bool animate);

 private:
  static constexpr int sheetCardPadding = 16;  // the sheet card's margins above and below the content
};
