#pragma once

#include <QAbstractButton>
#include <QString>

#include <functional>

class Engine;

// A calendar toolbar action: a round icon button, or (with a label) a text
// button of icon and label; a count badge or pill when the count is above 0.
// Icons: "share", "audit" and "more" (three dots).
class CalendarToolbarButton final : public QAbstractButton {
  Q_OBJECT

 public:
  CalendarToolbarButton(Engine& engine, QString icon, QString label, int count, const QString& tooltip,
                        std::function<void()> onPressed, QWidget* parent = nullptr);

  [[nodiscard]] const QString& iconName() const { return _icon; }
  [[nodiscard]] int count() const { return _count; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;

 private:
  void paintIcon(QPainter& p, const QRectF& r, const QColor& c) const;

  Engine& _engine;
  QString _icon;
  int _count;
  bool _hovered = false;
};
