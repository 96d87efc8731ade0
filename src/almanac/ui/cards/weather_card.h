#pragma once

#include "almanac/weather_card_look.h"
#include "almanac/almanac_page_host.h"
#include "time/date_time.h"
#include "weather/weather_info.h"

#include <QRectF>
#include <QWidget>

class Engine;

// The almanac screen's weather card: the day's forecast of the active place
// (city, weather icon and colour, temperatures, wind, humidity and air), or why
// there is none with the action that can help. It only reads the weather
// store; sign-in and location run in the main window.
class WeatherCard final : public QWidget {
  Q_OBJECT

 public:
  WeatherCard(Engine& engine, const DateTime& date, AlmanacPageHost host, QWidget* parent = nullptr);

  [[nodiscard]] WeatherCardLook::State state() const { return _state; }
  [[nodiscard]] const WeatherDay& day() const { return _day; }
  // The empty state's button, when it has one (this widget's coordinates).
  [[nodiscard]] QRectF buttonRect() const;
  [[nodiscard]] QString message() const;
  [[nodiscard]] QString hint() const;
  [[nodiscard]] QString buttonText() const;
  [[nodiscard]] QString windText() const;
  // The weather whose kind colours the forecast block: the hourly row of the
  // card's own date-time (its time of day picks the hour), else the day's.
  [[nodiscard]] QString blockWeather() const { return _day.getWeaByTime(_date); }
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

  void activate();

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  void choose();
  [[nodiscard]] double emptyColumnHeight() const;
  void paintForecast(QPainter& p, const QRectF& inner);
  void paintEmpty(QPainter& p, const QRectF& inner);

  Engine& _engine;
  DateTime _date;
  AlmanacPageHost _host;
  WeatherCardLook::State _state = WeatherCardLook::State::noData;
  WeatherDay _day;
};
