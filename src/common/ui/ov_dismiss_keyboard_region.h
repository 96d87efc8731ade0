#pragma once

#include <QWidget>

// Wraps a form whose text fields should let go of the keyboard focus when the user
// clicks somewhere empty outside it, as a caret left blinking in a finished field
// would. A click on text, on another field or on any control leaves the focus alone.
class OvDismissKeyboardRegion final : public QWidget {
  Q_OBJECT

 public:
  explicit OvDismissKeyboardRegion(QWidget* child, QWidget* parent = nullptr);
  ~OvDismissKeyboardRegion() override;

  // Takes the focus away: from the window's focused widget, else from the region's own.
  void dismiss();
  // Whether a press on `target` (the innermost widget under the pointer) keeps the focus.
  [[nodiscard]] static bool keepsFocus(const QWidget* target);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};
