#pragma once

#include "calendar/train_ticket_sale_info.h"
#include "common/ui/ov_widget.h"
#include "common/ui/painted_rows_accessible.h"
#include "time/date_time.h"

#include <QVariantAnimation>

#include <functional>

class OvAppBarActionButton;
class OvElidedLabel;
class QLabel;
class QHBoxLayout;
class QVBoxLayout;
class TrainTicketMonthView;

// The presale calendar ("抢票日历"): a month grid in which every day shows the
// travel day whose tickets go on sale that day, holiday windows marked "抢", and
// the selected day's sale and travel days side by side.
class TrainTicketCalendarPage final : public OvWidget {
  Q_OBJECT
 public:
  explicit TrainTicketCalendarPage(Engine& engine, QWidget* parent = nullptr);

  // Opens the page: pushed on the context's page stack in the phone layout, else
  // in a dialog 640 wide (height: the window's less 64, within 240 … 720) with a
  // page stack of its own. `closed` runs when it goes.
  using DialogHost = std::function<void(QWidget* context, QWidget* page, int width, int height)>;
  static void show(Engine& engine, QWidget* context, const DialogHost& dialogHost);
  [[nodiscard]] static int dialogHeight(int windowHeight);

  [[nodiscard]] const DateTime& selected() const { return _selected; }
  [[nodiscard]] const DateTime& month() const { return _month; }
  [[nodiscard]] TrainTicketMonthView* monthView() const { return _view; }
  [[nodiscard]] std::optional<TrainTicketSaleInfo> infoFor(const DateTime& day);

  void select(const DateTime& day);
  void moveMonth(int delta);
  void goToMonth(const DateTime& date);
  void today();
  void openSettings();
  [[nodiscard]] bool canGoPrevious() const;
  [[nodiscard]] bool canGoNext() const;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void monthChanged(int page);
  void refresh();

  DateTime _month;
  DateTime _selected;
  int _selectedDay = 1;
  TrainTicketMonthView* _view;
  OvElidedLabel* _barTitle;
  QLabel* _title;
  OvAppBarActionButton* _previous;
  OvAppBarActionButton* _next;
  QList<QLabel*> _weekdays;
  QVBoxLayout* _detail;
  QWidget* _detailCard;
};

// The swipeable month grid, painted in one widget; its height follows the page.
class TrainTicketMonthView final : public OvWidget {
  Q_OBJECT
 public:
  TrainTicketMonthView(Engine& engine, TrainTicketCalendarPage& page, int startPage, QWidget* parent = nullptr);

  [[nodiscard]] double position() const { return _position; }
  [[nodiscard]] int currentPage() const { return int(std::lround(_position)); }
  // Jumps (reduced motion) or turns one page with a 240 ms ease-out.
  void goToPage(int page, bool animate = true);
  QSize sizeHint() const override;
  [[nodiscard]] QRectF cellRect(const DateTime& day) const;

  // For assistive technology each day of the month in view is one button.
  static constexpr QAccessible::Role accessibleRole = QAccessible::Table;
  [[nodiscard]] QWidget* accessibleSurface() const { return const_cast<TrainTicketMonthView*>(this); }
  [[nodiscard]] QList<PaintedElement> accessibleElements() const;

 Q_SIGNALS:
  void pageSettled(int page);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void wheelEvent(QWheelEvent*) override;
  void keyPressEvent(QKeyEvent*) override;

 private:
  void setPosition(double position);
  void paintMonth(QPainter& p, int page, double dx);

  TrainTicketCalendarPage& _page;
  double _position;
  QVariantAnimation _animation;
  std::optional<QPointF> _pressAt;
  double _pressPosition = 0;
  bool _dragging = false;
};

// Settings of the presale calendar ("抢票日历设置"): shown in the main month
// view, holiday windows only, label size, presale period.
class TrainTicketCalendarSettingsPage final : public OvWidget {
  Q_OBJECT
 public:
  explicit TrainTicketCalendarSettingsPage(Engine& engine, QWidget* parent = nullptr);
  // Writes the given values and keeps the others.
  void update(std::optional<int> days, std::optional<bool> enabled, std::optional<int> fontSize,
              std::optional<bool> onlyHoliday);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void rebuild();
  QVBoxLayout* _rows;
};
