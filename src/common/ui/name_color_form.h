#pragma once

#include "common/ui/ov_widget.h"

#include <QList>

#include <functional>

class OvButton;
class QLabel;

// A row of colour swatches; the selected one carries a ring.
class CommonColorPalette final : public OvWidget {
  Q_OBJECT

 public:
  CommonColorPalette(Engine& engine, QColor selected, std::function<void(const QColor&)> onChanged,
                     QWidget* parent = nullptr);
  static const QList<QColor>& colors();
  void setSelected(const QColor& color);
  void setInteractive(bool interactive);
  [[nodiscard]] QRectF swatchRect(int index) const;
  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  QColor _selected;
  std::function<void(const QColor&)> _onChanged;
  bool _interactive = true;
};

// The body of the dialogs that create or edit a named, coloured item.
class NameColorForm final : public OvWidget {
  Q_OBJECT

 public:
  NameColorForm(Engine& engine, QList<QWidget*> leadingFields, QColor selectedColor,
                std::function<void(const QColor&)> onColorChanged, std::function<void()> onSave, bool showCancel = true,
                QWidget* parent = nullptr);
  // While saving, "保存" reads "保存中…" and the palette, "取消" and dismissing are disabled.
  void setSaving(bool saving);
  void setSelectedColor(const QColor& color) { _palette->setSelected(color); }
  void setNote(const QString& note);
  [[nodiscard]] CommonColorPalette* palette() const { return _palette; }
  [[nodiscard]] OvButton* saveButton() const { return _save; }
  [[nodiscard]] OvButton* cancelButton() const { return _cancel; }

 private:
  CommonColorPalette* _palette;
  QLabel* _note;
  OvButton* _save;
  OvButton* _cancel = nullptr;
};
