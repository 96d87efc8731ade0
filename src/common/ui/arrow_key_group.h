#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

// The arrow keys of a group of controls laid out as a grid, a row or a column (a
// launcher's tiles, the buttons of a menu-like bar): Left and Right go to the
// previous and next control, Up and Down a line of `columns` (in a row or column
// of one line, to the previous and next too), Home and End to the first and the
// last. The control reached takes the focus as Tab gives it, so it draws its focus
// mark; Tab still goes through the controls one by one. One per group, a child of
// `owner`; a hidden or disabled control is passed over.
class ArrowKeyGroup final : public QObject {
  Q_OBJECT

 public:
  ArrowKeyGroup(QObject* owner, const QList<QWidget*>& members, int columns = 1);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  [[nodiscard]] bool takes(int index) const;
  bool moveFrom(int index, int step);

  QList<QPointer<QWidget>> _members;
  int _columns;
};
