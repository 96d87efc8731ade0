#pragma once

#include <QString>
#include <QWidget>

class Engine;

// A square tile of the share screens: a Material icon in the theme's primary
// colour on a light tint of it.
class CalendarShareIconTile final : public QWidget {
  Q_OBJECT

 public:
  CalendarShareIconTile(Engine& engine, QString icon, int size, QWidget* parent = nullptr);
  void setIcon(const QString& icon);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  Engine& _engine;
  QString _icon;
};
