#include "almanac/ui/cards/weather_card.h"

#include "almanac/ui/cards/almanac_card_container.h"
#include "app/theme/theme_provider.h"
#include "common/ui/material_icon.h"
#include "engine/engine.h"
#include "utils/color_ops.h"
#include "utils/utils_app.h"
#include "weather/weather_manager.h"

#include <QMouseEvent>
#include <QPainter>

using WeatherCardLook::State;

namespace {

constexpr double kWeatherPad = 20;
constexpr double kWeatherForecastHeight = 220 - 2 * kWeatherPad;
constexpr double kWeatherIcon = 36;
constexpr double kWeatherButtonHeight = 28;

}  // namespace

WeatherCard::WeatherCard(Engine& engine, const DateTime& date, AlmanacPageHost host, QWidget* parent)
    : QWidget(parent), _engine(engine), _date(date), _host(std::move(host)) {
  setObjectName(QStringLiteral("weather_card"));
  AlmanacCardContainer::markFramed(this);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  choose();
  connect(&engine.get<WeatherManager>(), &WeatherManager::weatherRevisionChanged, this, [this] {
    choose();
    updateGeometry();
    update();
  });
  connect(&engine.get<ThemeProvider>(), &ThemeProvider::themeChanged, this, qOverload<>(&QWidget::update));
}

void WeatherCard::choose() {
  _day = {};
  _state = WeatherCardLook::choose(_engine.get<WeatherManager>(), _date, DateTime::now(_engine.clock()), &_day);
  setCursor(_state == State::forecast ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

double WeatherCard::emptyColumnHeight() const {
  double h = kWeatherIcon + 8 + 18;
  if (!hint().isEmpty()) h += 16;
  if (!buttonText().isEmpty()) h += (_state == State::noData ? 8 : 10) + kWeatherButtonHeight;
  return h;
}

QSize WeatherCard::sizeHint() const {
  const double body = _state == State::forecast ? kWeatherForecastHeight : emptyColumnHeight();
  return {336, int(std::ceil(body + 2 * kWeatherPad)) + AlmanacCardContainer::kShadowSpace};
}

QString WeatherCard::message() const {
  switch (_state) {
    case State::forecast: return {};
    case State::noForecastInRange: return QStringLiteral("暂未获取到该日天气");
    case State::noForecastOutOfRange: return QStringLiteral("该日期无天气预报");
    case State::notConfigured: return QStringLiteral("天气服务未配置");
    case State::signIn: return QStringLiteral("登录后可查看天气");
    case State::locationNeeded: return QStringLiteral("需要位置权限以显示天气");
    case State::locationDenied: return QStringLiteral("位置权限未授权");
    case State::noData: return QStringLiteral("暂无天气数据");
  }
  return {};
}

QString WeatherCard::hint() const {
  switch (_state) {
    case State::noForecastInRange: return QStringLiteral("请稍后重试");
    case State::noForecastOutOfRange: return QStringLiteral("仅支持查看今天及未来 6 天的天气");
    case State::notConfigured: return QStringLiteral("未设置天气服务地址，暂时无法获取天气");
    case State::signIn: return QStringLiteral("天气服务需要登录账号");
    case State::locationNeeded: return QStringLiteral("点击下方按钮授权定位");
    case State::locationDenied: return QStringLiteral("可在系统设置中开启，或手动选择城市");
    default: return {};
  }
}

QString WeatherCard::buttonText() const {
  switch (_state) {
    case State::signIn: return QStringLiteral("登录账号");
    case State::locationNeeded: return QStringLiteral("授权定位");
    case State::locationDenied: return QStringLiteral("重新授权");
    case State::noData: return QStringLiteral("获取定位天气");
    default: return {};
  }
}

QString WeatherCard::windText() const {
  return (_day.win.isEmpty() ? QString() : _day.win.first()) + QLatin1Char(' ') + _day.winSpeed;
}

QRectF WeatherCard::buttonRect() const {
  const QString text = buttonText();
  if (text.isEmpty()) return {};
  const auto& theme = _engine.get<ThemeProvider>();
  const bool small = _state == State::noData;
  const double w = QFontMetricsF(theme.font(small ? 12 : 13, small ? 500 : 600)).horizontalAdvance(text) + 14 + 6 + 28;
  const double frameH = height() - AlmanacCardContainer::kShadowSpace;
  const double top = std::max(kWeatherPad, (frameH - emptyColumnHeight()) / 2);
  return QRectF((width() - w) / 2, top + emptyColumnHeight() - kWeatherButtonHeight, w, kWeatherButtonHeight);
}

void WeatherCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF frame = AlmanacCardContainer::panelRectOf(this);
  AlmanacCardContainer::paintFrame(p, _engine, this, frame, AlmanacCardContainer::defaultBackground(_engine, this));
  const QRectF inner = frame.adjusted(kWeatherPad, kWeatherPad, -kWeatherPad, -kWeatherPad);
  if (_state == State::forecast) {
    paintForecast(p, inner);
  } else {
    paintEmpty(p, inner);
  }
}

void WeatherCard::paintEmpty(QPainter& p, const QRectF& inner) {
  const auto& theme = _engine.get<ThemeProvider>();
  const ColorScheme& s = theme.scheme();
  QString icon = QStringLiteral("cloud_off_outlined");
  QColor iconColor = s.outlineVariant;
  if (_state == State::signIn) icon = QStringLiteral("cloud_outlined");
  if (_state == State::locationNeeded) {
    icon = QStringLiteral("location_on_outlined");
    iconColor = colorops::at(s.primary, 0.6);
  }
  if (_state == State::locationDenied) icon = QStringLiteral("location_disabled");
  const QColor secondary = s.onSurfaceVariant;
  const QString hintText = hint();
  const QRectF button = buttonRect();
  const double frameH = height() - AlmanacCardContainer::kShadowSpace;
  double y = std::max(kWeatherPad, (frameH - emptyColumnHeight()) / 2);
  paintMaterialIcon(p, icon, QRectF(inner.center().x() - 18, y, 36, 36), iconColor);
  y += 36 + 8;
  p.setPen(secondary);
  p.setFont(theme.font(13));
  p.drawText(QRectF(inner.left(), y, inner.width(), 18), Qt::AlignCenter, message());
  y += 18;
  if (!hintText.isEmpty()) {
    p.setFont(theme.font(11));
    p.setPen(colorops::at(secondary, _state == State::noForecastInRange || _state == State::noForecastOutOfRange ? 0.6 : 0.65));
    p.drawText(QRectF(inner.left(), y, inner.width(), 16), Qt::AlignCenter, hintText);
  }
  if (button.isNull()) return;
  const bool small = _state == State::noData;
  p.setPen(Qt::NoPen);
  p.setBrush(colorops::at(s.primary, small ? 0.10 : 0.12));
  p.drawRoundedRect(button, small ? 8 : 10, small ? 8 : 10);
  paintMaterialIcon(p, _state == State::signIn ? QStringLiteral("login") : QStringLiteral("my_location"),
                    QRectF(button.left() + 14, button.center().y() - 7, 14, 14), s.primary);
  p.setPen(s.primary);
  p.setFont(theme.font(small ? 12 : 13, small ? 500 : 600));
  p.drawText(button.adjusted(14 + 14 + 6, 0, -14, 0), Qt::AlignLeft | Qt::AlignVCenter, buttonText());
}

void WeatherCard::paintForecast(QPainter& p, const QRectF& inner) {
  const auto& theme = _engine.get<ThemeProvider>();
  const ColorScheme& s = theme.scheme();
  const bool dark = s.isDark();
  const QColor T = dark ? colorops::at(Qt::white, 0.9) : colorops::at(Qt::black, 0.87);
  const DateTime now = DateTime::now(_engine.clock());
  // The hour's weather sets the colour; the day's sets the icon.
  const QRectF block(inner.left(), inner.top(), inner.width(), 118);
  p.setPen(Qt::NoPen);
  p.setBrush(WeatherCardLook::backgroundColor(blockWeather(), dark));
  p.drawRoundedRect(block, 12, 12);
  const QRectF b = block.adjusted(14, 12, -14, -12);
  // City row with the "切换" tag.
  const QString city = _engine.get<WeatherManager>().weatherInfo().value_or(WeatherInfo{}).city;
  paintMaterialIcon(p, QStringLiteral("location_on_outlined"), QRectF(b.left(), b.top() + 2, 12, 12), colorops::at(T, 0.55));
  p.setFont(theme.font(12, 500));
  p.setPen(colorops::at(T, 0.75));
  p.drawText(QRectF(b.left() + 15, b.top(), b.width() - 80, 16), Qt::AlignLeft | Qt::AlignVCenter, city);
  const QFont tagFont = theme.font(11);
  const double tagW = QFontMetricsF(tagFont).horizontalAdvance(QStringLiteral("切换")) + 11 + 3 + 12;
  const QRectF tag(b.right() - tagW, b.top() - 1, tagW, 18);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255, 46));
  p.drawRoundedRect(tag, 6, 6);
  paintMaterialIcon(p, QStringLiteral("swap_horiz"), QRectF(tag.left() + 6, tag.top() + 3.5, 11, 11),
                    colorops::at(T, 0.55));
  p.setFont(tagFont);
  p.setPen(colorops::at(T, 0.55));
  p.drawText(tag.adjusted(20, 0, -6, 0), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("切换"));
  // Icon and temperatures.
  const double rowTop = b.top() + 16 + 10;
  const auto icon = WeatherCardLook::icon(_day.wea);
  paintMaterialIcon(p, icon.name, QRectF(b.left(), rowTop + 10, 32, 32), icon.color);
  double x = b.left() + 32 + 10;
  const bool today = _date.isSameDate(now);
  const QString range = _day.tem2 + QStringLiteral("~") + _day.tem1;
  if (today) {
    QFont big = theme.font(38, 200);
    big.setLetterSpacing(QFont::AbsoluteSpacing, -1);
    p.setFont(big);
    p.setPen(T);
    const QString tem = _day.tem + QStringLiteral("°");
    const double w = QFontMetricsF(big).horizontalAdvance(tem) + 2;
    p.drawText(QRectF(x, rowTop, w, 52), Qt::AlignLeft | Qt::AlignVCenter, tem);
    x += w + 10;
    p.setFont(theme.font(14, 500));
    p.setPen(colorops::at(T, 0.9));
    p.drawText(QRectF(x, rowTop + 6, b.right() - x, 20), Qt::AlignLeft | Qt::AlignVCenter, _day.wea);
    p.setFont(theme.font(12));
    p.setPen(colorops::at(T, 0.55));
    p.drawText(QRectF(x, rowTop + 28, b.right() - x, 18), Qt::AlignLeft | Qt::AlignVCenter, range + QStringLiteral("℃"));
  } else {
    QFont big = theme.font(32, 200);
    big.setLetterSpacing(QFont::AbsoluteSpacing, -0.5);
    p.setFont(big);
    p.setPen(T);
    const double w = QFontMetricsF(big).horizontalAdvance(range) + 2;
    const double baseline = rowTop + 42;
    p.drawText(QPointF(x, baseline), range);
    x += w;
    p.setFont(theme.font(14, 300));
    p.setPen(colorops::at(T, 0.75));
    p.drawText(QPointF(x, baseline), QStringLiteral("℃"));
    x += QFontMetricsF(p.font()).horizontalAdvance(QStringLiteral("℃")) + 10;
    p.setFont(theme.font(14, 500));
    p.setPen(colorops::at(T, 0.85));
    p.drawText(QPointF(x, baseline), QFontMetricsF(p.font()).elidedText(_day.wea, Qt::ElideRight, b.right() - x));
  }
  // Divider and the three facts.
  const double divY = block.bottom() + 10;
  p.fillRect(QRectF(inner.left(), divY, inner.width(), 1), colorops::at(s.outlineVariant, 0.3));
  const double itemsTop = divY + 1;
  const double itemW = (inner.width() - 2) / 3;
  const struct {
    const char* label;
    const char* icon;
    QString value;
  } items[] = {{"风向风速", "air_outlined", windText()},
               {"相对湿度", "water_drop_outlined", _day.humidity},
               {"空气质量", "air_outlined", _day.air + QLatin1Char(' ') + _day.airLevel}};
  for (int i = 0; i < 3; ++i) {
    const double left = inner.left() + i * (itemW + 1);
    if (i > 0) p.fillRect(QRectF(left - 1, itemsTop + 6, 1, 50), colorops::at(s.outlineVariant, 0.4));
    double y = itemsTop + 6;
    paintMaterialIcon(p, QString::fromLatin1(items[i].icon), QRectF(left + itemW / 2 - 7.5, y, 15, 15),
                      colorops::at(s.primary, 0.65));
    y += 15 + 5;
    p.setFont(theme.font(10));
    p.setPen(s.onSurfaceVariant);
    p.drawText(QRectF(left, y, itemW, 14), Qt::AlignCenter, QString::fromUtf8(items[i].label));
    y += 14 + 3;
    // One line that shrinks to fit, never wrapping.
    QFont value = theme.font(12, 600);
    const double need = QFontMetricsF(value).horizontalAdvance(items[i].value);
    if (need > itemW - 4 && need > 0) value.setPixelSize(std::max(6, int(12 * (itemW - 4) / need)));
    p.setFont(value);
    p.setPen(s.onSurface);
    p.drawText(QRectF(left, y, itemW, 16), Qt::AlignCenter, items[i].value);
  }
}

void WeatherCard::activate() {
  Utils::playVibration();
  switch (_state) {
    case State::forecast: return AlmanacPageHost::call(_host.onNeedOpenToolPage, QStringLiteral("weather"));
    case State::signIn: return AlmanacPageHost::call(_host.onWeatherLogin);
    case State::locationNeeded:
    case State::locationDenied:
    case State::noData: return AlmanacPageHost::call(_host.onWeatherRequestLocation);
    default: return;
  }
}

void WeatherCard::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  if (_state == State::forecast ? rect().contains(e->position().toPoint()) : buttonRect().contains(e->position()))
    activate();
}
