#pragma once

#include "common/ui/ov_widget.h"

#include <QStringList>

class QAbstractButton;
class QStackedWidget;

// The desktop settings: the section names on the left, the chosen section on
// the right. Sections whose screens are not there yet show their title only.
class SettingsPage final : public OvWidget {
  Q_OBJECT

 public:
  SettingsPage(Engine& engine, int initialIndex = 0, QWidget* parent = nullptr);

  // The section names in order; "智能设置" only while the assistant is on.
  [[nodiscard]] static QStringList sectionNames(bool aiEnabled);
  [[nodiscard]] const QStringList& sections() const { return _sections; }
  [[nodiscard]] int currentIndex() const { return _index; }
  [[nodiscard]] QWidget* currentSection() const;
  void setCurrentIndex(int index);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QWidget* makeSection(const QString& name);

  QStringList _sections;
  QList<QAbstractButton*> _buttons;
  QStackedWidget* _stack = nullptr;
  int _index = 0;
};
