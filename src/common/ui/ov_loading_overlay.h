#pragma once

#include "common/ui/ov_widget.h"

#include <QTimer>

// A busy indicator over a whole window: a light barrier that takes the clicks
// and a centred card with a spinning arc and a short text.
class OvLoadingOverlay final : public OvWidget {
  Q_OBJECT

 public:
  // Covers `window` (the top-level widget of `context`) at once.
  OvLoadingOverlay(Engine& engine, QWidget* context, const QString& text);
  [[nodiscard]] const QString& text() const { return _text; }
  // A long operation tells how far it has come.
  void setText(const QString& text);

 protected:
  void paintEvent(QPaintEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QString _text;
  QTimer _spin;
  int _angle = 0;
};
