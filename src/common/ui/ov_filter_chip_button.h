#pragma once

#include <QAbstractButton>

class Engine;

// A filter chip: a pill with an optional leading icon ("style/name" of the
// Material set) and a label, tinted with the primary colour while active. A
// button, so focus, keyboard and accessibility behave as for any button.
class OvFilterChipButton final : public QAbstractButton {
  Q_OBJECT

 public:
  OvFilterChipButton(Engine& engine, const QString& label, const QString& icon = {}, QWidget* parent = nullptr);

  void setActive(bool active);
  [[nodiscard]] bool isActive() const { return _active; }
  void setLabel(const QString& label);

  [[nodiscard]] QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  Engine& _engine;
  QString _icon;
  bool _active = false;
};
