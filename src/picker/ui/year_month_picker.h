#pragma once

#include "common/ui/ov_widget.h"
#include "picker/year_month_picker_model.h"
#include "time/date_time.h"

#include <QVariantAnimation>

#include <functional>

class OvAppBarActionButton;
class QToolButton;

// The month jumper: a header with year arrows and a title that opens the year
// grid, over the twelve months (or twelve years). Picking a month calls back and
// closes the pop-up the card stands in.
class YearMonthPickerContent final : public OvWidget {
  Q_OBJECT

 public:
  static constexpr int kWidth = 256;

  YearMonthPickerContent(Engine& engine, const DateTime& initialDate, std::function<void(int, int)> onSelected,
                         QWidget* parent = nullptr);

  [[nodiscard]] const YearMonthPickerModel& model() const { return _model; }
  [[nodiscard]] OvAppBarActionButton* previousButton() const { return _prev; }
  [[nodiscard]] OvAppBarActionButton* nextButton() const { return _next; }
  [[nodiscard]] QWidget* titleButton() const { return _title; }
  [[nodiscard]] QWidget* grid() const { return _grid; }
  // The cell rectangle of index 0..11 in the grid widget.
  [[nodiscard]] QRectF cellRect(int index) const;
  void tapCell(int index);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void changed();

  YearMonthPickerModel _model;
  std::function<void(int, int)> _onSelected;
  OvAppBarActionButton* _prev = nullptr;
  OvAppBarActionButton* _next = nullptr;
  QWidget* _title = nullptr;
  QWidget* _grid = nullptr;
  class OvTooltip* _titleTooltip = nullptr;
  bool _picked = false;
  bool _keysOnYears = false;  // the grid the keys were last put on
};
