#pragma once

#include <QWidget>

#include <functional>

class Engine;
class QLineEdit;
class OvButton;

// The search bar that slides in from the top of the window (260 ms, ease-out):
// a field that takes the typing at once and "取消". A click outside closes it.
class MobileSearchOverlay final : public QWidget {
  Q_OBJECT

 public:
  struct Callbacks {
    std::function<void()> onCancel;
    std::function<void(const QString&)> onChanged;
    std::function<void(const QString&)> onSubmitted;
  };
  MobileSearchOverlay(Engine& engine, QWidget* window, const QString& text, const QString& placeholder,
                      Callbacks callbacks);

  [[nodiscard]] QLineEdit* field() const { return _field; }
  [[nodiscard]] OvButton* cancelButton() const { return _cancel; }
  [[nodiscard]] QWidget* bar() const { return _bar; }
  void cancel();

 protected:
  void mousePressEvent(QMouseEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  Engine& _engine;
  Callbacks _callbacks;
  QWidget* _bar;
  QLineEdit* _field;
  OvButton* _cancel;
};

namespace SearchUtils {
// Shows the overlay over the window of `context`; it closes itself.
MobileSearchOverlay* showMobileSearch(Engine& engine, QWidget* context, const QString& text,
                                      std::function<void()> onCancel, std::function<void(const QString&)> onChanged,
                                      std::function<void(const QString&)> onSubmitted, const QString& placeholder);
}  // namespace SearchUtils
