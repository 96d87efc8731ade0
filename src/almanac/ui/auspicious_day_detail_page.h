#pragma once

#include "almanac/auspicious_day_search.h"
#include "common/ui/ov_tween.h"
#include "common/ui/painted_rows_accessible.h"

#include <QAbstractScrollArea>
#include <QWidget>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

class AlmanacPageBar;
class Engine;

// The found days as cards (date column, lunar facts, days badge, add button),
// or a progress ring while searching, or the empty state; painted.
class AuspiciousDayListView final : public QAbstractScrollArea {
  Q_OBJECT

 public:
  explicit AuspiciousDayListView(Engine& engine, QWidget* parent = nullptr);

  void setDays(std::vector<AuspiciousDay> days);
  void setLoading(bool loading);
  [[nodiscard]] bool isLoading() const { return _loading; }
  [[nodiscard]] const std::vector<AuspiciousDay>& days() const { return _days; }
  [[nodiscard]] QRectF cardRect(int index) const;
  [[nodiscard]] QRectF addButtonRect(int index) const;

  // A screen reader hears each day's card (date, weekday, lunar day and days
  // badge, then its facts), or the empty state's texts.
  static constexpr QAccessible::Role accessibleRole = QAccessible::List;
  [[nodiscard]] QWidget* accessibleSurface() const { return viewport(); }
  [[nodiscard]] QList<PaintedElement> accessibleElements() const;

 Q_SIGNALS:
  void dayActivated(int index);
  void addRequested(int index);

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void scrollContentsBy(int, int) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  void relayout();
  void paintCard(QPainter& p, const QRectF& card, const AuspiciousDay& day);

  Engine& _engine;
  std::vector<AuspiciousDay> _days;
  bool _loading = false;
  int _spin = 0;
  class QTimer* _spinner;
};

// 宜<activity>: the days of a range that suit one activity. The range starts at
// the given date (today when none) and reaches 92 days on; the start and end
// pickers change it, a toggle keeps weekends only, the share button copies the
// list. The scan runs on a worker; a new range or closing the page cancels it.
class AuspiciousDayDetailPage final : public QWidget {
  Q_OBJECT

 public:
  AuspiciousDayDetailPage(Engine& engine, std::optional<DateTriple> initialDate, QString activity, QString description,
                          QWidget* parent = nullptr);
  ~AuspiciousDayDetailPage() override;

  [[nodiscard]] const DateTriple& startDate() const { return _startDate; }
  [[nodiscard]] const DateTriple& endDate() const { return _endDate; }
  [[nodiscard]] bool weekendOnly() const { return _weekendOnly; }
  // The weekend toggle's look on its way between off (0) and on (1), over 200 ms.
  [[nodiscard]] double weekendLook() const { return _weekendLook->value(); }
  [[nodiscard]] bool isLoading() const { return _loading; }
  [[nodiscard]] const std::vector<AuspiciousDay>& results() const { return _results; }
  [[nodiscard]] std::vector<AuspiciousDay> displayItems() const;
  [[nodiscard]] AuspiciousDayListView* list() const { return _list; }
  [[nodiscard]] QString summaryText() const;

  // What the pickers do with a chosen date.
  void setStartDate(const DateTriple& date);
  void setEndDate(const DateTriple& date);
  void setWeekendOnly(bool on);
  void pickStart();
  void pickEnd();
  // Copies the shown days as text and says so.
  void share();
  void openDay(int index);
  void addEventOn(int index);

 Q_SIGNALS:
  // A search finished and its days are shown.
  void resultsChanged();

 private:
  class Header;
  void compute();
  void refresh();
  void applyTheme();

  Engine& _engine;
  QString _activity;
  QString _description;
  DateTriple _startDate;
  DateTriple _endDate;
  bool _weekendOnly = false;
  bool _loading = false;
  std::vector<AuspiciousDay> _results;
  std::shared_ptr<std::atomic_bool> _cancel;
  quint64 _generation = 0;
  AlmanacPageBar* _bar;
  Header* _header;
  AuspiciousDayListView* _list;
  OvTween* _weekendLook;
};
