#pragma once

#include "almanac/date_card_data.h"
#include "time/date_time.h"

#include <QRectF>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class Engine;
class EventManager;

// The large card of one day in the date card popup: the day in both calendars,
// how far it is from today, its festivals and special days, a quote, five
// progress rings (day, week, month, year, life) and the suitable and avoided
// activities. Its facts come from the engine's day-card cache.
class DateDetailCard final : public QWidget {
  Q_OBJECT

 public:
  struct Ring {
    QString key;    // "day", "week", "month", "year", "life"
    QString label;  // 今日, 本周, 本月, 本年, 人生
    double value = 0;
    bool unset = false;  // the life ring without a birthday
    bool operator==(const Ring&) const = default;
  };

  DateDetailCard(Engine& engine, const DateTriple& date, EventManager& events, std::optional<DateTriple> birthday,
                 int lifeExpectancyYears, std::function<void()> onLifeTap, QWidget* parent = nullptr);

  [[nodiscard]] const DateTriple& date() const { return _date; }
  [[nodiscard]] const std::shared_ptr<const DateCardData>& data() const { return _data; }
  // The rings in their shown order, the primary first.
  [[nodiscard]] QList<Ring> rings() const;
  [[nodiscard]] static QList<Ring> ringsFor(const DateTriple& date, const DateTime& now, const QString& priority,
                                            const std::optional<DateTriple>& birthday, int lifeExpectancyYears,
                                            int dayOfYear, int daysInYear);
  // "42%": 100 × value rounded half away from zero.
  [[nodiscard]] static QString percentText(double value);
  [[nodiscard]] QRectF ringRect(const QString& key) const;
  [[nodiscard]] bool hasHeightForWidth() const override { return true; }
  [[nodiscard]] int heightForWidth(int width) const override;
  [[nodiscard]] QSize sizeHint() const override { return {560, heightForWidth(560)}; }

  // The ring's arc: a track circle, the progress from twelve o'clock, a dot at its end.
  static void paintArc(QPainter& p, const QRectF& area, double progress, const QColor& track, const QColor& color,
                       bool dashed);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  struct Layout;
  [[nodiscard]] Layout layoutFor(int width) const;

  Engine& _engine;
  DateTriple _date;
  std::shared_ptr<const DateCardData> _data;
  std::optional<DateTriple> _birthday;
  int _lifeExpectancyYears;
  std::function<void()> _onLifeTap;
};
