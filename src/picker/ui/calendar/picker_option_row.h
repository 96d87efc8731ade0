#pragma once

#include <QAbstractButton>

class Engine;
class QScrollArea;

// One choice of a picker list: its text and a mark at the trailing end (a
// radio dot) or at the leading end (a check box). A checkable button, so the
// keyboard and screen readers know the state.
class PickerOptionRow final : public QAbstractButton {
  Q_OBJECT

 public:
  // radio: a round mark at the trailing end; leadingRadio: the same in front of the text; check: a box in front.
  enum class Mark { radio, leadingRadio, check };
  PickerOptionRow(Engine& engine, const QString& text, Mark mark, QWidget* parent = nullptr);

  void setTextColor(std::optional<QColor> color) { _textColor = color; update(); }
  void setFontSize(double size) { _fontSize = size; update(); }
  // A row whose text opens its own editor: a click on the text is reported as
  // textClicked, only one on the mark toggles it (the keyboard still toggles).
  void setTextOpens(bool opens) { _textOpens = opens; }
  [[nodiscard]] QSize sizeHint() const override;

 Q_SIGNALS:
  void textClicked();

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  Engine& _engine;
  Mark _mark;
  std::optional<QColor> _textColor;
  double _fontSize = 13;
  bool _textOpens = false;
};

// A vertical scroll area for a picker's content: transparent, without a
// horizontal bar, with the app's scroll bars.
[[nodiscard]] QScrollArea* pickerScrollArea(Engine& engine, QWidget* content);
// A picker's texts and fields in the theme's on-surface colour.
void applyPickerTextColors(Engine& engine, QWidget* widget);
