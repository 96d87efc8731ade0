#pragma once

#include <QScrollArea>

class Engine;

// A scroll area that asks for its content's whole size (a plain one stops at
// 24 lines) and may shrink to nothing: the bounds of the dialog or sheet that
// holds it decide how much shows, and the rest scrolls. A content that grows
// or shrinks asks for its new size. No frame, no background of its own, the
// app's scroll bars, no sideways scrolling.
class OvFittingScrollArea final : public QScrollArea {
  Q_OBJECT

 public:
  OvFittingScrollArea(Engine& engine, QWidget* content, QWidget* parent = nullptr);

  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QSize minimumSizeHint() const override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};
