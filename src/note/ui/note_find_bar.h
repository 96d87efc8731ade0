#pragma once

#include "common/ui/ov_widget.h"

#include <QLineEdit>

class OvCompactToolbarButton;
class QLabel;

// The find field: Enter steps forwards, Shift+Enter backwards, Escape closes;
// while an input method is composing, every key is the input method's.
class NoteFindField final : public QLineEdit {
  Q_OBJECT

 public:
  using QLineEdit::QLineEdit;
  [[nodiscard]] bool isComposing() const { return _composing; }

 Q_SIGNALS:
  void stepRequested(bool reverse);
  void closeRequested();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;

 private:
  bool _composing = false;
};

// The bar between the toolbar and the editing area while find is open.
class NoteFindBar final : public OvWidget {
  Q_OBJECT

 public:
  explicit NoteFindBar(Engine& engine, QWidget* parent = nullptr);

  [[nodiscard]] NoteFindField* field() const { return _field; }
  [[nodiscard]] QString statusText() const;
  void setStatus(const QString& text, bool hasMatches);

 Q_SIGNALS:
  void queryChanged(const QString& query);
  void stepRequested(bool reverse);
  void closeRequested();

 protected:
  void themeChanged() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  NoteFindField* _field;
  QLabel* _status;
  OvCompactToolbarButton* _previous;
  OvCompactToolbarButton* _next;
};
