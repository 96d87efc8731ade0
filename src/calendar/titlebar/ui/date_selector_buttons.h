#pragma once

#include "common/ui/ov_widget.h"

#include <QAbstractButton>

#include <functional>

// The previous / today / next box of the calendar toolbar. A middle control,
// when given, replaces "今天" (the year page shows its year there).
class DateSelectorButtons final : public OvWidget {
  Q_OBJECT

 public:
  struct Options {
    bool compact = false;
    QWidget* middle = nullptr;  // taken over
    QString previousLabel = QStringLiteral("上一页");
    QString nextLabel = QStringLiteral("下一页");
  };

  DateSelectorButtons(Engine& engine, std::function<void()> onPrevious, std::function<void()> onToday,
                      std::function<void()> onNext, Options options, QWidget* parent = nullptr);

  [[nodiscard]] QAbstractButton* previousButton() const { return _previous; }
  [[nodiscard]] QAbstractButton* todayButton() const { return _today; }  // null with a middle control
  [[nodiscard]] QAbstractButton* nextButton() const { return _next; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  Options _options;
  QAbstractButton* _previous = nullptr;
  QAbstractButton* _today = nullptr;
  QAbstractButton* _next = nullptr;
};
