#pragma once

#include <QLabel>

// A label of one line in figures of equal width: each digit takes the widest
// digit's advance, so the times, offsets and counts of a column line up and a
// ticking value holds still, in any font. Its text stands as its alignment puts
// it and is cut with "…" when it has less room. With the figures turned off it is
// a plain label.
class OvTabularLabel : public QLabel {
  Q_OBJECT

 public:
  explicit OvTabularLabel(const QString& text = {}, QWidget* parent = nullptr);

  void setTabularFigures(bool tabular);
  [[nodiscard]] bool tabularFigures() const { return _tabular; }

  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QSize minimumSizeHint() const override;
  [[nodiscard]] bool hasHeightForWidth() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool _tabular = true;
};
