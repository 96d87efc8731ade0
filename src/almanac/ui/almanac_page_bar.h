#pragma once

#include <QWidget>

class Engine;

// The title bar of the almanac pages: a back control (or close, on the first
// page of a tool dialog), the centred title, optional actions at the right and a
// thin line fading out at both ends along the lower edge.
class AlmanacPageBar final : public QWidget {
  Q_OBJECT

 public:
  AlmanacPageBar(Engine& engine, QString title, QWidget* parent = nullptr);

  void setTitle(const QString& title);
  [[nodiscard]] const QString& title() const { return _title; }
  // Places `action` at the right end.
  void addAction(QWidget* action);
  void setColors(const QColor& background, const QColor& titleColor, const QColor& line);

 protected:
  void paintEvent(QPaintEvent*) override;
  void showEvent(QShowEvent*) override;

 private:
  void leave();

  Engine& _engine;
  QWidget* _back = nullptr;
  QWidget* _close = nullptr;
  QString _title;
  QColor _background, _titleColor, _line;
  QWidget* _actions;
};

// A flat text button of a title bar ("吉日查询").
class AlmanacTextAction final : public QWidget {
  Q_OBJECT

 public:
  AlmanacTextAction(Engine& engine, QString text, QColor color, QWidget* parent = nullptr);
  [[nodiscard]] QSize sizeHint() const override;

 Q_SIGNALS:
  void clicked();

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;

 private:
  Engine& _engine;
  QString _text;
  QColor _color;
  bool _hovered = false;
};
