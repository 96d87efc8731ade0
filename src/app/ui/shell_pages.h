#pragma once

#include <QWidget>

class Engine;

// The page of a screen that is not there yet: its title at the top left in the
// page-title style on the workspace colour, nothing more.
class EmptyTitledPage final : public QWidget {
  Q_OBJECT

 public:
  EmptyTitledPage(Engine& engine, QString title, QWidget* parent = nullptr);
  [[nodiscard]] const QString& title() const { return _title; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  Engine& _engine;
  QString _title;
};

// A tool's page under a title bar of its own: the title at the top left in the
// page-title style, as on an empty page, and the page below it.
class TitledToolPage final : public QWidget {
  Q_OBJECT

 public:
  TitledToolPage(Engine& engine, QString title, QWidget* page, QWidget* parent = nullptr);
  [[nodiscard]] const QString& title() const { return _title; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  Engine& _engine;
  QString _title;
};

// A tool page's dialog body: `width` × `height`, or less where the window has
// less room, rounded, holding the page in a navigator of its own; pages the
// tool pushes stay inside it.
class DialogNavHost final : public QWidget {
  Q_OBJECT

 public:
  DialogNavHost(Engine& engine, QWidget* child, int width, int height, double radius = 16, QWidget* parent = nullptr);
  [[nodiscard]] QWidget* child() const { return _child; }
  [[nodiscard]] QSize sizeHint() const override { return _preferred; }
  // The dialog keeps its size whatever the page shows: a page of wrapped text
  // must not shrink the card to its own height (and move it).
  [[nodiscard]] bool hasHeightForWidth() const override { return false; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  Engine& _engine;
  QWidget* _child;
  QSize _preferred;
  double _radius;
};
