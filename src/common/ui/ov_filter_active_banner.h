#pragma once

#include "common/ui/ov_widget.h"

#include <functional>
#include <optional>

class OvElidedLabel;
class QPushButton;

// The strip that says a list is filtered, with a "清除" button.
class OvFilterActiveBanner final : public OvWidget {
  Q_OBJECT

 public:
  OvFilterActiveBanner(Engine& engine, QString description, std::function<void()> onClear,
                       std::optional<int> shownCount = std::nullopt, std::optional<int> totalCount = std::nullopt,
                       QWidget* parent = nullptr);

  [[nodiscard]] QString text() const;
  [[nodiscard]] QPushButton* clearButton() const { return _clear; }
  [[nodiscard]] OvElidedLabel* label() const { return _label; }
  // Room inside the strip around its icon, text and button (6 by default).
  void setPadding(int horizontal, int vertical);

 protected:
  void paintEvent(QPaintEvent*) override;
  void themeChanged() override;

 private:
  void applyStyle();

  int _padding = 12;  // before the icon
  QString _description;
  std::optional<int> _shown, _total;
  OvElidedLabel* _label;
  QPushButton* _clear;
};

// The ring that shows a fraction with its percentage and a done-of-total count.
class YearProgressArc final : public OvWidget {
  Q_OBJECT

 public:
  YearProgressArc(Engine& engine, double progress, int done, int total, double size = 60, QWidget* parent = nullptr);
  void setProgress(double progress, int done, int total);
  [[nodiscard]] QString percentText() const;
  [[nodiscard]] QPointF endDot() const;  // centre of the end dot; null when none is drawn
  QSize sizeHint() const override { return QSize(qCeil(_size), qCeil(_size)); }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  double _progress;
  int _done;
  int _total;
  double _size;
};
