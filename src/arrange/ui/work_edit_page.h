#pragma once

#include "arrange/arrange_item.h"
#include "common/ui/ov_widget.h"

#include <QList>

#include <functional>
#include <optional>
#include <variant>

class OvRadioTile;
class QLineEdit;
class QPushButton;

// What the kind editor closes with: the saved kind, or the id of a kind to
// delete. Leaving by the back button reports nothing.
using WorkEditResult = std::variant<WorkItem, qint64>;

// The editor of one shift kind: an ordinary shift or a skip day, its name and
// colour. It writes nothing; the plan editor merges its result.
class WorkEditPage final : public OvWidget {
  Q_OBJECT

 public:
  static constexpr qint64 defaultSelectedColor = 0xFFEF4444;
  [[nodiscard]] static const QList<qint64>& presetColors();

  WorkEditPage(Engine& engine, std::optional<WorkItem> work, std::function<void(WorkEditResult)> onResult,
               QWidget* parent = nullptr);

  [[nodiscard]] bool skip() const { return _skip; }
  [[nodiscard]] qint64 selectedColor() const { return _selectedColor; }
  [[nodiscard]] const QList<qint64>& colorOptions() const { return _colorOptions; }
  [[nodiscard]] QLineEdit* nameField() const { return _nameField; }
  [[nodiscard]] QWidget* nameSection() const { return _nameSection; }
  [[nodiscard]] QPushButton* confirmButton() const { return _confirm; }

  void setSkip(bool skip);
  void selectColor(qint64 color);
  // Opens "选择自定义颜色" at the selected colour; a confirmed colour is added and selected.
  void pickCustomColor();
  // Adds a picked colour (at the end, once) and selects it.
  void pickedCustomColor(qint64 color);
  void save();
  void askDelete();

 protected:
  void paintEvent(QPaintEvent*) override;
  void themeChanged() override;

 private:
  void ensureColorInOptions(qint64 color);
  void finish(WorkEditResult result);
  void refresh();

  std::optional<WorkItem> _work;
  std::function<void(WorkEditResult)> _onResult;
  bool _skip = false;
  qint64 _selectedColor = defaultSelectedColor;
  QList<qint64> _colorOptions;
  OvRadioTile* _normalTile = nullptr;
  OvRadioTile* _skipTile = nullptr;
  QWidget* _nameSection = nullptr;
  QLineEdit* _nameField = nullptr;
  QWidget* _swatches = nullptr;
  QPushButton* _confirm = nullptr;
  bool _closed = false;
};
