#pragma once

#include "calendar/holiday/holiday_manager.h"
#include "calendar/holiday_arrangement.h"
#include "calendar/solar_term/solar_term_item.h"

#include <QAbstractScrollArea>
#include <QWidget>

#include <array>
#include <optional>
#include <vector>

class Engine;
class OvTabController;
class QStackedWidget;
class StyledTabBar;

// One painted list of the upcoming page: rows of a date block, a title, a
// subtitle and a countdown, or the holiday tab's summary, heading and cards.
class UpcomingListView final : public QAbstractScrollArea {
  Q_OBJECT

 public:
  struct Row {
    enum class Kind { dated, summary, heading, arrangement };
    Kind kind = Kind::dated;
    DateTime date;
    QColor accent;
    QString title;
    QString subtitle;
    QString trailing;
    const HolidayArrangement* arrangement = nullptr;  // arrangement rows
  };
  // What an empty list shows, centred: a round badge (primary at 10 %) with an
  // icon, and a text below it.
  struct EmptyState {
    QString icon;
    QString text;
    double badgeSize = 64;
    double iconSize = 34;
    double iconOpacity = 1;      // of the primary colour
    bool surfaceText = false;    // the text in on-surface at 60 % (else on-surface-variant)
  };
  UpcomingListView(Engine& engine, QWidget* parent = nullptr);

  void setRows(std::vector<Row> rows, HolidayArrangementTotals totals = {}, int year = 0);
  void setEmptyState(EmptyState state);
  [[nodiscard]] const EmptyState& emptyState() const { return _empty; }
  [[nodiscard]] const std::vector<Row>& rows() const { return _rows; }
  [[nodiscard]] QRectF rowRect(int index) const;
  // Pulling the list down past its top (the wheel turned on upwards at the
  // top, or a drag downwards that starts there) asks for fresh rows.
  void setPullToRefresh(bool on) { _pullToRefresh = on; }

 Q_SIGNALS:
  void rowActivated(int index);
  void refreshRequested();

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void scrollContentsBy(int, int) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void wheelEvent(QWheelEvent*) override;

 private:
  [[nodiscard]] int heightOf(const Row& row) const;
  void relayout();
  void paintDated(QPainter& p, const QRectF& r, const Row& row);
  void paintSummary(QPainter& p, const QRectF& r);
  void paintArrangement(QPainter& p, const QRectF& r, const Row& row);

  Engine& _engine;
  std::vector<Row> _rows;
  std::vector<int> _tops;
  int _contentHeight = 0;
  HolidayArrangementTotals _totals;
  int _year = 0;
  EmptyState _empty;
  bool _pullToRefresh = false;
  int _wheelPull = 0;                 // upward wheel turns gathered at the top
  std::optional<double> _pressTopY;   // a press made while the list was at its top
  bool _pulled = false;               // this press already asked for a refresh
};

// The days ahead in three tabs: "节日" (the enabled festivals of the coming
// year), "节气" (the solar terms of the coming year) and "节假日" (this year's
// statutory holidays with their rest and adjusted working days).
class UpcomingPage final : public QWidget {
  Q_OBJECT

 public:
  UpcomingPage(Engine& engine, int initialTab, QWidget* parent = nullptr);
  ~UpcomingPage() override;

  [[nodiscard]] OvTabController* tabController() const { return _tabs; }
  [[nodiscard]] UpcomingListView* list(int tab) const { return _lists[size_t(tab)]; }
  [[nodiscard]] const QList<HolidayArrangement>& arrangements() const { return _arrangements; }
  [[nodiscard]] const std::vector<SolarTermItem>& solarTerms() const { return _solarTerms; }
  [[nodiscard]] const std::vector<UpcomingHoliday>& festivals() const { return _festivals; }

  // Fetches the solar terms again; the list is replaced only when it succeeds.
  void loadSolarTerms();
  // Derives the "节假日" tab again from the work-state table.
  void refreshArrangements();

 private:
  void loadFestivals();
  void openManagePage();
  void openSolarTerm(int index);
  void openFestival(int index);
  // The encyclopedia article on `name` as an in-app page, a web search when it is missing.
  void openArticle(const QString& name, const QString& url);
  void applyTheme();

  Engine& _engine;
  OvTabController* _tabs;
  StyledTabBar* _tabBar = nullptr;
  QStackedWidget* _stack = nullptr;
  std::array<UpcomingListView*, 3> _lists{};
  std::vector<UpcomingHoliday> _festivals;
  std::vector<SolarTermItem> _solarTerms;
  bool _loadingSolarTerms = false;
  QList<HolidayArrangement> _arrangements;
};
