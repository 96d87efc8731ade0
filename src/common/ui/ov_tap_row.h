#pragma once

#include <QAbstractButton>

#include <functional>

// A row of a form that a click acts on (a date, a reminder, a choice that opens a
// picker): a button holding the row's own labels and icons in its layout, so Tab
// stops on it in the form's order, Space and Return press it, its focus mark is
// drawn, and a screen reader hears a button named by the texts it shows.
class OvTapRow final : public QAbstractButton {
  Q_OBJECT

 public:
  explicit OvTapRow(std::function<void()> onTap, QWidget* parent = nullptr);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  bool event(QEvent*) override;

 private:
  // Names the row by the texts of its labels, in order.
  void nameFromLabels();
};
