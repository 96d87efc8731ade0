#pragma once

#include <utility>

#include "almanac/almanac_card_config.h"

#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QWidget>

class AlmanacCardManager;
class Engine;
class OvTween;
class OvBoolControl;
class OvModalDialog;

// 管理卡片: which almanac day cards show and in which order. A long press on a
// row picks it up to move it; the switch shows or hides it; "恢复默认设置"
// brings the default list back. Every change goes to the card manager at once.
class CardEditPage final : public QWidget {
  Q_OBJECT

 public:
  explicit CardEditPage(Engine& engine, QWidget* parent = nullptr);

  [[nodiscard]] const QList<AlmanacCardConfig>& cards() const { return _cards; }
  [[nodiscard]] static QString titleOf(AlmanacCardType type);
  [[nodiscard]] static QString descriptionOf(AlmanacCardType type);
  [[nodiscard]] QWidget* row(int index) const { return _rows.value(index); }
  [[nodiscard]] OvBoolControl* switchOf(int index) const;
  // How far a row's look has come toward "on" (0 off … 1 on): the row's own, then its texts'.
  [[nodiscard]] std::pair<double, double> rowLook(int index) const;
  // The scale the picked-up row is drawn at: 1 + 0.03 × the ease-out of its lift.
  [[nodiscard]] double dragScale() const;

  // A dragged row dropped at `newIndex`, counted in the list before the move.
  void _onReorder(int oldIndex, int newIndex);
  void _toggleCard(AlmanacCardType type);
  OvModalDialog* _confirmReset();
  void _loadCards();

  static constexpr int kLongPressMs = 400;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class ListArea;
  void rebuildRows();
  void layoutRows();
  void beginDrag(int index);
  void moveDrag(QPointF listPos);
  void endDrag();
  [[nodiscard]] int dropIndexAt(double y) const;

  Engine& _engine;
  AlmanacCardManager& _manager;
  QList<AlmanacCardConfig> _cards;
  ListArea* _list = nullptr;
  QList<QWidget*> _rows;
  // Dragging: the row's picture follows the pointer; the list shows the gap.
  QTimer _longPress;
  int _pressedRow = -1;
  QPointF _pressPos;
  int _dragRow = -1;
  double _dragY = 0;
  double _grabOffset = 0;
  QPixmap _dragPicture;
  OvTween* _lift = nullptr;  // 0 … 1 as the picked-up row grows to 103 %
  friend class ListArea;
};
