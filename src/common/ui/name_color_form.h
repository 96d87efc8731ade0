#pragma once

#include "common/ui/common_color_palette.h"
#include "common/ui/ov_widget.h"

#include <QList>

#include <functional>

class OvButton;
class OvFlowLayout;
class QLabel;

// The body of the dialogs that create or edit a named, coloured item.
class NameColorForm final : public OvWidget {
  Q_OBJECT

 public:
  NameColorForm(Engine& engine, QList<QWidget*> leadingFields, QColor selectedColor,
                std::function<void(const QColor&)> onColorChanged, std::function<void()> onSave, bool showCancel = true,
                QWidget* parent = nullptr);
  // While saving, "保存" reads "保存中…" and the palette, "取消" and dismissing are disabled.
  void setSaving(bool saving);
  void setSelectedColor(const QColor& color) { _palette->setSelectedColor(color); }
  void setNote(const QString& note);
  [[nodiscard]] QLabel* noteLabel() const { return _note; }
  // An extra action at the start of the button row ("删除" of an editor).
  void addAction(QWidget* button);
  [[nodiscard]] CommonColorPalette* palette() const { return _palette; }
  [[nodiscard]] OvButton* saveButton() const { return _save; }
  [[nodiscard]] OvButton* cancelButton() const { return _cancel; }

 private:
  CommonColorPalette* _palette;
  QLabel* _note;
  OvFlowLayout* _buttons;
  OvButton* _save;
  OvButton* _cancel = nullptr;
  int _actions = 0;
};
