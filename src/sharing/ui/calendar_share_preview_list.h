#pragma once

#include "sharing/calendar_share_preview.h"
#include "common/ui/ov_widget.h"

#include <QList>
#include <QSet>

#include <functional>
#include <memory>

class CalendarItem;

// The preview cards of the share dialog, painted in one widget: the choice of
// items (a checkbox on each card) or the previews of a created share (compact
// when the window is wide). Every card shows what the recipient will see, so
// a change of the permissions repaints them all.
class CalendarSharePreviewList final : public OvWidget {
  Q_OBJECT

 public:
  using ItemPtr = std::shared_ptr<const CalendarItem>;
  enum class Mode { selectable, preview, compactPreview };

  CalendarSharePreviewList(Engine& engine, Mode mode, QWidget* parent = nullptr);

  void setItems(const QList<ItemPtr>& items, const CalendarSharePermissions& permissions);
  void setPermissions(const CalendarSharePermissions& permissions);
  void setSelectedKeys(const QSet<QString>& keys);
  void setInteractive(bool interactive);
  // A click on a card or its checkbox: the item and whether it is now to be chosen.
  std::function<void(const ItemPtr& item, bool selected)> onToggle;

  [[nodiscard]] int count() const { return int(_items.size()); }
  [[nodiscard]] const CalendarSharePreview& preview(int index) const { return _previews[index]; }
  [[nodiscard]] QRectF cardRect(int index) const;
  [[nodiscard]] QRectF checkboxRect(int index) const;

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return {200, 0}; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  [[nodiscard]] bool compact() const { return _mode == Mode::compactPreview; }
  [[nodiscard]] double cardHeight(int index, double width) const;
  [[nodiscard]] double textLeft() const;
  void relayout();

  Mode _mode;
  QList<ItemPtr> _items;
  QList<QString> _keys;
  QList<CalendarSharePreview> _previews;
  QSet<QString> _selected;
  CalendarSharePermissions _permissions;
  bool _interactive = true;
  QList<QRectF> _rects;  // at the current width
  mutable int _heightWidth = -1;
  mutable int _height = 0;
};
