#pragma once

#include "arrange/arrange_item.h"
#include "common/ui/ov_widget.h"
#include "common/ui/painted_rows_accessible.h"
#include "time/date_time.h"

#include <QDate>
#include <QFont>
#include <QHash>
#include <QPointer>
#include <QStringList>

#include <memory>
#include <optional>

class ArrangeMonthView;
class OvAppBarActionButton;
class OvButton;
class OvPickerButton;
class QLabel;
class QScrollArea;
class QTextLayout;
class QVBoxLayout;

// The shift calendar: one shift plan as a month calendar whose days carry
// their shift, with a legend, the selected day's details and a card to switch
// plans and open the plan editor. It only reads plans; it follows the shift
// plan manager and the week-start setting.
class ArrangeWidgetPage : public OvWidget {
  Q_OBJECT

 public:
  // `toolRoot`: the first page of a tool dialog, which it closes; else a page
  // pushed on a stack, which it leaves.
  ArrangeWidgetPage(Engine& engine, std::optional<qint64> arrangePlanId = std::nullopt,
                    std::optional<QDate> initialDate = std::nullopt, bool toolRoot = false,
                    QWidget* parent = nullptr);

  // The plan shown: the chosen one, else the first enabled one, else the first.
  [[nodiscard]] std::optional<ArrangeItem> shownPlan() const;
  [[nodiscard]] QDate selected() const { return _selected; }
  [[nodiscard]] int monthPage() const { return _monthPage; }
  [[nodiscard]] ArrangeMonthView* monthView() const { return _monthView; }

  void choosePlan(qint64 id);
  void selectDate(const QDate& date);
  // −1 or +1 month; then `goToMonth`.
  void moveMonth(int delta);
  void goToMonth(int year, int month);
  void today();
  void openManagement();
  void openEditor(bool newPlan);
  // The texts of the day card, top to bottom.
  [[nodiscard]] QStringList dayCardTexts() const;

 protected:
  void paintEvent(QPaintEvent*) override;
  void themeChanged() override;

 private:
  void changed();
  void rebuild();
  void settleMonth(int page);

  std::optional<qint64> _planId;
  QString _account;
  QDate _selected;
  int _selectedDay = 1;
  int _monthPage = 0;

  OvAppBarActionButton* _back = nullptr;
  QWidget* _empty = nullptr;
  QScrollArea* _scroll = nullptr;
  QWidget* _planCard = nullptr;
  OvPickerButton* _planPicker = nullptr;
  QStringList _planPickerKeys;  // the plans the picker offers (id and name)
  QLabel* _validity = nullptr;
  QLabel* _monthTitle = nullptr;
  OvAppBarActionButton* _prev = nullptr;
  OvAppBarActionButton* _next = nullptr;
  ArrangeMonthView* _monthView = nullptr;
  QLabel* _dayTitle = nullptr;
  QLabel* _dayName = nullptr;
  QLabel* _dayTime = nullptr;
  QLabel* _dayAdjusted = nullptr;
};

// The entry page of the shift tool: the shift calendar without a plan or a date.
class ArrangePage final : public ArrangeWidgetPage {
  Q_OBJECT

 public:
  explicit ArrangePage(Engine& engine, QWidget* parent = nullptr);
};

// The month of a shift plan, painted: weekday header, day cells and the legend.
// Moving between months slides over 240 ms (a jump when animations are off).
class ArrangeMonthView final : public OvWidget {
  Q_OBJECT

 public:
  explicit ArrangeMonthView(Engine& engine, QWidget* parent = nullptr);

  void setPlan(const std::optional<ArrangeItem>& plan);
  void setSelected(const QDate& date);
  // Shows the month of `page`, sliding from the one shown unless `jump`.
  void showPage(int page, bool jump);
  [[nodiscard]] int page() const { return _page; }
  [[nodiscard]] double position() const { return _position; }
  [[nodiscard]] double rowHeight() const;
  // The accessible text of a day cell ("20260301 早班，今天").
  [[nodiscard]] QString cellLabel(const QDate& date) const;
  // The centre of a day's cell, for tests and keyboard users.
  [[nodiscard]] QPoint cellCenter(const QDate& date) const;
  // What a screen reader reads of the painted month (painted_rows_accessible.h):
  // each day of the month shown a button named by its cell label, the selected one selected.
  static constexpr QAccessible::Role accessibleRole = QAccessible::Table;
  [[nodiscard]] QWidget* accessibleSurface() const { return const_cast<ArrangeMonthView*>(this); }
  [[nodiscard]] QList<PaintedElement> accessibleElements() const;

  QSize sizeHint() const override;
  [[nodiscard]] bool hasHeightForWidth() const override { return true; }
  [[nodiscard]] int heightForWidth(int width) const override;

 Q_SIGNALS:
  void dayTapped(const QDate& date);
  // A horizontal swipe (mouse drag, wheel or touchpad) of one month: −1 back, +1 forward.
  void swiped(int delta);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void wheelEvent(QWheelEvent*) override;
  // The keys select days as a tap does: Left and Right a day, Up and Down a week
  // (into the next month, which turns), PageUp and PageDown a month, Home and End
  // the month's first and last day.
  void keyPressEvent(QKeyEvent*) override;

 private:
  [[nodiscard]] int weekStart() const;
  // Slides from the fractional `start` to the page shown.
  void slideFrom(double start);
  [[nodiscard]] double legendHeight(double width) const;
  void paintMonth(QPainter& p, int page, double dx, double width);
  // The fonts and laid-out texts a paint uses, kept while the theme's font
  // families stay: a month paints the same numbers, names and weekdays again
  // and again, and shaping them is most of a paint.
  struct LaidText {
    std::shared_ptr<QTextLayout> layout;
    double width = 0;   // the widest line
    double height = 0;  // of all lines
  };
  // A font of the theme's families, named by a number the texts are kept under.
  [[nodiscard]] int fontId(double size, int weight = 400, bool underline = false) const;
  [[nodiscard]] const QFont& font(int id) const;
  // `text` as QPainter::drawText lays it out in a rectangle of `rectSize` (wrapped anywhere when asked).
  [[nodiscard]] const LaidText& laidText(int font, const QString& text, const QSizeF& rectSize, bool wrap) const;
  // Draws it where QPainter::drawText would (left or centred across, top or centred down).
  void drawText(QPainter& p, const QRectF& rect, int flags, int font, const QString& text, bool wrap = false);
  // The width each legend item takes, in the plan's order (skip kinds are none).
  [[nodiscard]] const QList<double>& legendItemWidths() const;
  void checkTextCache() const;

  std::optional<ArrangeItem> _plan;
  QDate _selected;
  int _page = 0;
  double _position = 0;  // the page shown, fractional while sliding
  QPointer<QObject> _animation;
  int _swipe = 0;  // horizontal wheel travel not yet turned into a month
  std::optional<QPointF> _press;  // where the left button went down
  bool _dragging = false;         // the press became a sideways drag of the pager
  mutable QStringList _textFamilies;  // the families the kept fonts and texts are of
  mutable QHash<int, QFont> _fonts;
  mutable QHash<int, QHash<QString, LaidText>> _texts;  // by font, then text (and box when wrapped)
  mutable QHash<QString, QString> _shownNames;  // a kind's name as it fits a cell
  mutable double _shownNamesWidth = -1;         // the width and lines they were elided for
  mutable int _shownNamesLines = 0;
  mutable QStringList _legendNames;  // the kinds the legend widths were measured for
  mutable QList<double> _legendWidths;
};
