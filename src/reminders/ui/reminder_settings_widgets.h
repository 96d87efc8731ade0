#pragma once

#include "common/ui/ov_widget.h"

#include <QList>

#include <functional>
#include <optional>

class QLabel;

// One row of the notification settings: title on the left, a control or a
// value on the right; the whole row reacts to taps only with `onTap`.
class ReminderSettingsRow final : public OvWidget {
  Q_OBJECT

 public:
  ReminderSettingsRow(Engine& engine, QString title, QWidget* trailing, std::function<void()> onTap = {},
                      bool showDivider = false, QWidget* parent = nullptr);

  [[nodiscard]] const QString& title() const { return _title; }
  [[nodiscard]] QWidget* trailing() const { return _trailing; }
  void setOnTap(std::function<void()> onTap);
  void trigger();
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void keyPressEvent(QKeyEvent*) override;

 private:
  QString _title;
  QWidget* _trailing;
  std::function<void()> _onTap;
  bool _showDivider;
};

// Rows in a rounded card with a thin border, an optional grey footer below,
// and 20 pixels of space after it.
class ReminderSettingsSection final : public OvWidget {
  Q_OBJECT

 public:
  ReminderSettingsSection(Engine& engine, const QList<ReminderSettingsRow*>& children, std::optional<QString> footer,
                          QWidget* parent = nullptr);
  void setFooter(std::optional<QString> footer);
  [[nodiscard]] std::optional<QString> footer() const;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QWidget* _card;
  QLabel* _footer;
};

// The right-hand value of a row: a label (at most 150 pixels, cut with an
// ellipsis) and a chevron.
class ReminderSettingsValue final : public OvWidget {
  Q_OBJECT

 public:
  ReminderSettingsValue(Engine& engine, QString text, QWidget* parent = nullptr);
  void setText(QString text);
  [[nodiscard]] const QString& text() const { return _text; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString _text;
};
