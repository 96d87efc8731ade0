#include "weather/ui/city_manage_page.h"

#include "app/theme/theme_provider.h"
#include "common/ov_panel_colors.h"
#include "common/search/ui/search_highlighted_text.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/common_dialog.h"
#include "common/ui/material_icon.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/material_qicon.h"
#include "common/ui/ov_scroll_bar_style.h"
#include "common/ui/ov_spinner.h"
#include "common/ui/subtask_drag_handle.h"
#include "engine/engine.h"
#include "engine/window_messenger.h"
#include "utils/color_ops.h"
#include "utils/log.h"
#include "weather/city_repository.h"
#include "weather/ui/day_weather_badge.h"
#include "weather/weather_manager.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>

#include <functional>
#include <QPointer>
#include <QScrollArea>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace {

const QString kLocationRowKey = QStringLiteral("current");
// A row whose day has no icon (or whose image cannot be loaded) shows a cloud outline.
const QString kNoWeatherIcon = QStringLiteral("cloud_outlined");

// A 40 × 40 header button with a 20-point icon.
class IconButton final : public QAbstractButton {
 public:
  IconButton(Engine& engine, QString icon, const QString& tooltip, QWidget* parent = nullptr)
      : QAbstractButton(parent), _engine(engine), _icon(std::move(icon)) {
    setFixedSize(40, 40);
    setToolTip(tooltip);
    setCursor(Qt::PointingHandCursor);
  }
  void setIcon(const QString& icon) {
    _icon = icon;
    update();
  }
  // The icon's colour: the scheme's on-surface one unless given (a remove
  // button takes the error colour).
  void setIconColor(std::function<QColor(const ColorScheme&)> color) {
    _color = std::move(color);
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& s = _engine.get<ThemeProvider>().scheme();
    if (underMouse()) {
      p.setPen(Qt::NoPen);
      QColor hover = s.onSurface;
      hover.setAlphaF(0.08);
      p.setBrush(hover);
      p.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
    }
    paintMaterialIcon(p, _icon, QRectF(rect()), 20, _color ? _color(s) : s.onSurface);
  }

 private:
  Engine& _engine;
  QString _icon;
  std::function<QColor(const ColorScheme&)> _color;
};

// A tappable row painted in one piece.
class RowButton final : public QAbstractButton {
 public:
  std::function<void(QPainter&, const QRectF&)> painter;
  explicit RowButton(int height, QWidget* parent = nullptr) : QAbstractButton(parent) {
    setFixedHeight(height);
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (painter) painter(p, QRectF(rect()));
  }
};

QLabel* themedLabel(Engine& engine, const QString& text, double size, int weight, const QColor& colour) {
  auto* l = new QLabel(text);
  l->setFont(engine.get<ThemeProvider>().font(size, weight));
  QPalette pal = l->palette();
  pal.setColor(QPalette::WindowText, colour);
  l->setPalette(pal);
  return l;
}

// The app's own scroll bars, so they follow the dark look too.
QScrollArea* plainScroll(Engine& engine, QWidget* content) {
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setWidget(content);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  styleOvScrollArea(engine, scroll);
  return scroll;
}

QHBoxLayout* header(Engine& engine, QWidget* owner, const QString& title, std::function<void()> back) {
  auto* row = new QHBoxLayout;
  row->setContentsMargins(8, 8, 8, 4);
  auto* backButton = new IconButton(engine, QStringLiteral("chevron_left"), QStringLiteral("返回"));
  backButton->setObjectName(QStringLiteral("back"));
  QObject::connect(backButton, &QAbstractButton::clicked, owner, std::move(back));
  row->addWidget(backButton);
  auto* t = themedLabel(engine, title, 17, 700, engine.get<ThemeProvider>().scheme().onSurface);
  t->setAlignment(Qt::AlignCenter);
  row->addWidget(t, 1);
  return row;
}

// The weather shown for the current location (its own coordinates' snapshot, or the
// manager's forecast when that stands for it).
std::optional<WeatherInfo> currentLocationWeatherInfo(WeatherManager& m) {
  if (m.deviceLat && m.deviceLng)
    if (auto info = m.getCachedWeatherSnapshot({.lat = m.deviceLat, .lng = m.deviceLng})) return info;
  if (!m.useDeviceLocation && m.selectedCity()) return std::nullopt;
  return m.weatherInfo();
}

std::optional<QString> currentLocationWeatherCityName(WeatherManager& m) {
  const auto info = currentLocationWeatherInfo(m);
  if (!info || info->city.trimmed().isEmpty()) return std::nullopt;
  return info->city.trimmed();
}

QColor airBadgeColour(const QString& label) {
  const struct {
    const char* text;
    QRgb rgb;
  } table[] = {{"优", 0xFF58C66B},       {"良", 0xFFF4CB1E},       {"轻度污染", 0xFFFA8C16},
               {"中度污染", 0xFFF05252}, {"重度污染", 0xFFC026D3}, {"严重污染", 0xFF7C3AED}};
  for (const auto& row : table)
    if (label == QString::fromUtf8(row.text)) return QColor::fromRgba(row.rgb);
  return QColor(0xFF9CA3AF);
}

QString normalizeAirLevelLabel(const QString& level) {
  const QString t = level.trimmed();
  if (t == QLatin1String("--") || t == QStringLiteral("缺数据") || t == QStringLiteral("无数据") ||
      t == QStringLiteral("暂无数据"))
    return {};
  return t;
}

void paintSurface(Engine& engine, QWidget* page) {
  page->setAutoFillBackground(true);
  QPalette pal = page->palette();
  pal.setColor(QPalette::Window, engine.get<ThemeProvider>().scheme().surface);
  page->setPalette(pal);
}

OvModalDialog* openDialog(Engine& engine, QWidget* context, QWidget* page, int width, double heightFraction,
                          int minHeight, int maxHeight, OvModalDialog::Done done) {
  auto* dialog = new OvModalDialog(engine, context, page, std::move(done));
  const int windowHeight = context && context->window() ? context->window()->height() : 800;
  const int h = std::clamp(int(windowHeight * heightFraction), minHeight, maxHeight);
  dialog->setCardBounds(QMargins(16, 16, 16, 16), QSize(width, h));
  page->setFixedHeight(h);
  page->setFixedWidth(width);
  dialog->open();
  return dialog;
}

}  // namespace

// --- Cross-window notice ------------------------------------------------------------

void notifyCrossWindowWeatherChanged(Engine& engine, std::function<void()> done) {
  if (!done) done = [] {};
  WindowMessenger* messenger = engine.messenger();
  if (!messenger) return done();
  // The popup asks the main window it knows of to read its sources again.
  if (engine.kind() == EngineKind::almanacPopup) {
    const auto& notify = engine.get<WeatherManager>().notifyMainWindowOfSourceChange;
    return notify ? notify(done) : done();
  }
  const QStringList targets = messenger->windowIdsOfKind(QStringLiteral("almanac_popup"));
  if (targets.isEmpty()) {
    done();
    return;
  }
  // One after the other, each answer awaited.
  auto next = std::make_shared<std::function<void(int)>>();
  *next = [&engine, targets, done, next](int i) {
    if (i >= targets.size()) {
      done();
      *next = nullptr;
      return;
    }
    engine.sendWindowMessage(targets[i], QStringLiteral("refreshWeatherData"), nullptr,
                             [next, i](const CallResult& result) {
                               if (!result.ok()) logLine(QStringLiteral("notifyCrossWindowWeatherChanged error: ") + result.error);
                               if (*next) (*next)(i + 1);
                             });
  };
  (*next)(0);
}

// --- Picker --------------------------------------------------------------------------

CityPickerPage::CityPickerPage(Engine& engine, std::optional<CityItem> initialLocationCity, QWidget* parent)
    : QWidget(parent), _engine(engine), _locationCity(std::move(initialLocationCity)) {
  setObjectName(QStringLiteral("city_picker"));
  paintSurface(engine, this);
  const auto& s = engine.get<ThemeProvider>().scheme();
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(8);
  auto* head = header(engine, this, QStringLiteral("选择城市"), [this] { Q_EMIT closeRequested(); });
  head->addSpacing(40);
  col->addLayout(head);
  _field = new QLineEdit;
  _field->setObjectName(QStringLiteral("city_search"));
  _field->setPlaceholderText(QStringLiteral("请输入城市名称或拼音"));
  _field->setFixedHeight(46);
  _field->setFont(engine.get<ThemeProvider>().font(14));
  const QColor fieldFill = OvPanelColors::inputSurface(s, s.surface);
  _field->setStyleSheet(QStringLiteral("QLineEdit{border:1px solid %1;border-radius:14px;padding:0 6px;background:%2}")
                            .arg(colorops::css(OvPanelColors::inputBorder(s, fieldFill)), colorops::css(fieldFill)));
  setOvFieldInk(_field, s, fieldFill);
  _field->addAction(materialQIcon(QStringLiteral("search"), 20, s.onSurfaceVariant), QLineEdit::LeadingPosition);
  // The clear button shows only while there is a query, and hands the keyboard back to the field.
  auto* clear = _field->addAction(materialQIcon(QStringLiteral("close"), 18, s.onSurfaceVariant), QLineEdit::TrailingPosition);
  clear->setObjectName(QStringLiteral("city_search_clear"));
  clear->setToolTip(QStringLiteral("清除"));
  clear->setVisible(false);
  connect(clear, &QAction::triggered, this, [this] {
    _field->clear();
    _field->setFocus(Qt::OtherFocusReason);
  });
  connect(_field, &QLineEdit::textChanged, clear, [this, clear] { clear->setVisible(!_field->text().trimmed().isEmpty()); });
  auto* fieldRow = new QHBoxLayout;
  fieldRow->setContentsMargins(16, 0, 16, 0);
  fieldRow->addWidget(_field);
  col->addLayout(fieldRow);
  _bodyBox = new QVBoxLayout;
  _bodyBox->setContentsMargins(16, 4, 16, 16);
  col->addLayout(_bodyBox, 1);
  connect(_field, &QLineEdit::textChanged, this, &CityPickerPage::handleQueryChanged);
  rebuildBody();
  QPointer<CityPickerPage> self(this);
  engine.get<CityRepository>().loadAll([self](CityRepository::Rows rows, const QString& error) {
    if (!self) return;
    if (!rows) {
      logLine(QStringLiteral("city catalogue: ") + error);
      return;  // stays loading: the field still works, nothing matches
    }
    self->_allCities = *rows;
    self->_hotCities = CityRepository::resolveHotCitiesByIds(*rows);
    self->_loading = false;
    if (!self->_locationCity) self->_locationCity = self->resolveCurrentLocationCity();
    // A query typed while the catalogue loaded is matched now.
    self->_query.clear();
    self->handleQueryChanged();
    self->rebuildBody();
  });
}

void CityPickerPage::handleQueryChanged() {
  const QString q = _field->text().trimmed();
  if (q == _query) return;
  _query = q;
  _results = q.isEmpty() ? QList<CityItem>{} : CityRepository::search(q, _allCities).mid(0, 200);
  rebuildBody();
}

std::optional<CityItem> CityPickerPage::resolveCurrentLocationCity() const {
  auto& m = _engine.get<WeatherManager>();
  if (const auto name = currentLocationWeatherCityName(m))
    if (auto row = CityRepository::matchCityByName(*name, _allCities)) return row;
  if (m.deviceLat && m.deviceLng) return CityRepository::findNearestCity(*m.deviceLat, *m.deviceLng, _allCities);
  return std::nullopt;
}

void CityPickerPage::pickCurrentLocation() {
  if (_locating) return;
  auto& m = _engine.get<WeatherManager>();
  std::optional<CityItem> c = resolveCurrentLocationCity();
  if (!c) c = _locationCity;
  if (c && m.deviceLat && m.deviceLng) {
    Q_EMIT picked({CityPickerResult::Type::location, *c});
    return;
  }
  _locating = true;
  rebuildBody();
  QPointer<CityPickerPage> self(this);
  m.requestDeviceCoordsForSelection([self](LocationRequestResult result) {
    if (!self) return;
    using R = LocationRequestResult;
    auto& feedback = self->_engine.get<AdaptiveOperationFeedback>();
    if (result == R::granted) {
      if (auto row = self->resolveCurrentLocationCity()) {
        self->_locationCity = row;
        self->_locating = false;
        Q_EMIT self->picked({CityPickerResult::Type::location, *row});
        return;
      }
      feedback.show(self, QStringLiteral("未找到匹配城市"));
    } else if (result == R::serviceDisabled) {
      feedback.show(self, QStringLiteral("请在系统设置中开启定位服务后重试"));
    } else if (result == R::permissionDenied) {
      feedback.show(self, QStringLiteral("未授予定位权限"));
    } else if (result == R::permissionDeniedForever) {
      feedback.show(self, QStringLiteral("定位权限被永久拒绝，请在系统设置中开启"));
    } else {
      feedback.show(self, QStringLiteral("定位失败，请稍后重试"));
    }
    self->_locating = false;
    self->rebuildBody();
  });
}

void CityPickerPage::rebuildBody() {
  delete _body;
  _body = new QWidget;
  _bodyBox->addWidget(_body, 1);
  const auto& theme = _engine.get<ThemeProvider>();
  const auto& s = theme.scheme();
  auto* col = new QVBoxLayout(_body);
  col->setContentsMargins(0, 0, 0, 0);
  if (_loading) {
    auto* wait = new OvSpinner(28, s.primary);
    wait->setObjectName(QStringLiteral("city_loading"));
    col->addStretch();
    col->addWidget(wait, 0, Qt::AlignCenter);
    col->addStretch();
    return;
  }
  auto* content = new QWidget;
  auto* list = new QVBoxLayout(content);
  list->setContentsMargins(0, 0, 0, 0);
  list->setSpacing(0);
  if (!_query.isEmpty()) {
    if (_results.isEmpty()) {
      list->addStretch();
      auto* noneIcon = new QLabel;
      noneIcon->setObjectName(QStringLiteral("city_no_results_icon"));
      noneIcon->setPixmap(materialQIcon(QStringLiteral("search_off"), 48, s.onSurfaceVariant).pixmap(48, 48));
      noneIcon->setAlignment(Qt::AlignCenter);
      list->addWidget(noneIcon);
      list->addSpacing(8);
      auto* none = themedLabel(_engine, QStringLiteral("没有找到“") + _query + QStringLiteral("”"), 15, 700, s.onSurface);
      none->setObjectName(QStringLiteral("city_no_results"));
      none->setAlignment(Qt::AlignCenter);
      list->addWidget(none);
      auto* hint = themedLabel(_engine, QStringLiteral("试试搜索城市名、所属省份或拼音。"), 13, 400, s.onSurfaceVariant);
      hint->setAlignment(Qt::AlignCenter);
      list->addWidget(hint);
      list->addStretch();
    }
    for (const CityItem& row : std::as_const(_results)) {
      QStringList parts;
      if (!row.leaderZh.trimmed().isEmpty() && row.leaderZh.trimmed() != row.cityZh.trimmed()) parts << row.leaderZh.trimmed();
      if (!row.provinceZh.trimmed().isEmpty()) parts << row.provinceZh.trimmed();
      const QString hierarchy = parts.isEmpty() ? row.cityEn : parts.join(QStringLiteral(", "));
      auto* b = new RowButton(56);
      b->setObjectName(QStringLiteral("city_result_") + row.id);
      b->setAccessibleName(row.cityZh + QStringLiteral("，") + hierarchy);
      // The found parts of the query stand out in both lines.
      auto line = [&](const QString& text, double size, int weight, const QColor& colour, const char* name) {
        SearchHighlightedText::Fields f;
        f.text = text;
        f.query = _query;
        f.maxLines = 1;
        f.overflow = TextOverflowMode::ellipsis;
        f.style = TextStyleSpec{.font = theme.font(size, weight), .color = colour};
        auto* label = new SearchHighlightedText(f);
        label->setObjectName(QString::fromLatin1(name));
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        return label;
      };
      auto* texts = new QVBoxLayout(b);
      texts->setContentsMargins(4, 6, 4, 6);
      texts->setSpacing(2);
      texts->addWidget(line(row.cityZh, 15, 700, s.onSurface, "city_result_name"));
      texts->addWidget(line(hierarchy, 12, 400, s.onSurfaceVariant, "city_result_hierarchy"));
      b->painter = [this](QPainter& p, const QRectF& r) {
        p.setPen(QPen(_engine.get<ThemeProvider>().scheme().outlineVariant, 1));
        p.drawLine(r.bottomLeft(), r.bottomRight());
      };
      connect(b, &QAbstractButton::clicked, this, [this, row] { Q_EMIT picked({CityPickerResult::Type::city, row}); });
      list->addWidget(b);
    }
    list->addStretch();
    col->addWidget(plainScroll(_engine, content), 1);
    return;
  }
  // The current-location row.
  QString text;
  if (_locating) {
    text = QStringLiteral("正在定位当前位置...");
  } else if (_locationCity) {
    QStringList parts;
    if (!_locationCity->cityZh.trimmed().isEmpty()) parts << _locationCity->cityZh.trimmed();
    if (!_locationCity->provinceZh.trimmed().isEmpty()) parts << _locationCity->provinceZh.trimmed();
    text = parts.isEmpty() ? QStringLiteral("当前位置") : parts.join(QStringLiteral(" · "));
  } else if (const auto name = currentLocationWeatherCityName(_engine.get<WeatherManager>())) {
    text = *name;
  } else {
    text = QStringLiteral("点击获取当前位置");
  }
  auto* location = new RowButton(52);
  location->setObjectName(QStringLiteral("city_location_row"));
  location->setAccessibleName(text);
  location->painter = [this, text](QPainter& p, const QRectF& r) {
    const auto& t = _engine.get<ThemeProvider>();
    QColor fill = t.scheme().primary;
    fill.setAlphaF(0.08);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(r.adjusted(0, 2, 0, -2), 12, 12);
    paintMaterialIcon(p, QStringLiteral("place_outlined"), QRectF(12, r.center().y() - 10, 20, 20), t.scheme().primary);
    p.setPen(t.scheme().onSurface);
    p.setFont(t.font(14, 600));
    p.drawText(QRectF(40, 0, r.width() - 80, r.height()), Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetricsF(p.font()).elidedText(text, Qt::ElideRight, r.width() - 80));
    // While locating the row's end shows a small spinner instead of the chevron.
    if (!_locating)
      paintMaterialIcon(p, QStringLiteral("chevron_right"), QRectF(r.width() - 32, r.center().y() - 10, 20, 20),
                        t.scheme().onSurfaceVariant);
  };
  if (_locating) {
    auto* spinner = new OvSpinner(16, s.primary, location);
    spinner->setObjectName(QStringLiteral("city_locating"));
    auto* end = new QHBoxLayout(location);
    end->setContentsMargins(0, 0, 14, 0);
    end->addStretch();
    end->addWidget(spinner, 0, Qt::AlignVCenter);
  }
  connect(location, &QAbstractButton::clicked, this, &CityPickerPage::pickCurrentLocation);
  list->addWidget(location);
  list->addSpacing(16);
  list->addWidget(themedLabel(_engine, QStringLiteral("国内热门城市"), 14, 700, s.onSurface));
  list->addSpacing(10);
  auto* grid = new QGridLayout;
  grid->setSpacing(10);
  for (int c = 0; c < 4; ++c) grid->setColumnStretch(c, 1);  // four chips of one width a row
  for (int i = 0; i < _hotCities.size(); ++i) {
    const CityItem city = _hotCities[i];
    auto* chip = new RowButton(38);
    chip->setObjectName(QStringLiteral("city_hot_") + city.id);
    chip->painter = [this, city](QPainter& p, const QRectF& r) {
      const auto& t = _engine.get<ThemeProvider>();
      QColor fill = t.scheme().primary;
      fill.setAlphaF(t.isDark() ? 0.16 : 0.08);
      p.setPen(Qt::NoPen);
      p.setBrush(fill);
      p.drawRoundedRect(r, 10, 10);
      p.setPen(t.scheme().onSurface);
      p.setFont(t.font(13, 500));
      p.drawText(r, Qt::AlignCenter, QFontMetricsF(p.font()).elidedText(city.cityZh, Qt::ElideRight, r.width() - 8));
    };
    connect(chip, &QAbstractButton::clicked, this, [this, city] { Q_EMIT picked({CityPickerResult::Type::city, city}); });
    grid->addWidget(chip, i / 4, i % 4);
  }
  list->addLayout(grid);
  list->addStretch();
  col->addWidget(plainScroll(_engine, content), 1);
}

// --- Manager -------------------------------------------------------------------------

CityManagePage::CityManagePage(Engine& engine, bool fullScreen, QWidget* parent)
    : QWidget(parent), _engine(engine), _fullScreen(fullScreen) {
  setObjectName(QStringLiteral("city_manager"));
  paintSurface(engine, this);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  auto* head = header(engine, this, QStringLiteral("城市管理"), [this] { Q_EMIT closeRequested(); });
  auto* add = new IconButton(engine, QStringLiteral("add"), QStringLiteral("添加城市"));
  add->setObjectName(QStringLiteral("city_add"));
  connect(add, &QAbstractButton::clicked, this, &CityManagePage::openPicker);
  head->addWidget(add);
  auto* edit = new IconButton(engine, QStringLiteral("edit_outlined"), QStringLiteral("编辑"));
  edit->setObjectName(QStringLiteral("city_edit"));
  connect(edit, &QAbstractButton::clicked, this, [this] { setEditing(!_editing); });
  _editButton = edit;
  head->addWidget(edit);
  col->addLayout(head);
  _listBox = new QVBoxLayout;
  _listBox->setContentsMargins(16, 8, 16, 16);
  col->addLayout(_listBox, 1);
  connect(&engine.get<WeatherManager>(), &WeatherManager::weatherRevisionChanged, this, [this] {
    resolveLocationCityFromCache();
    rebuild();
  });
  _tintChange = new QVariantAnimation(this);
  _tintChange->setObjectName(QStringLiteral("city_row_tint"));
  _tintChange->setDuration(tintMs);
  _tintChange->setStartValue(0.0);
  _tintChange->setEndValue(1.0);
  connect(_tintChange, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    _tintProgress = value.toDouble();
    if (_list)
      for (auto* row : _list->findChildren<RowButton*>()) row->update();
  });
  rebuild();
  resolveLocationCityFromCache();
  warmSnapshots();
}

void CityManagePage::setEditing(bool editing) {
  _editing = editing;
  auto* button = static_cast<IconButton*>(_editButton);
  button->setIcon(editing ? QStringLiteral("check") : QStringLiteral("edit_outlined"));
  button->setToolTip(editing ? QStringLiteral("完成") : QStringLiteral("编辑"));
  rebuild();
}

QStringList CityManagePage::rowKeys() const { return _engine.get<WeatherManager>().orderedVisibleWeatherSourceKeys(); }

void CityManagePage::showMessage(const QString& text) { _engine.get<AdaptiveOperationFeedback>().show(this, text); }

void CityManagePage::resolveLocationCityFromCache() {
  QPointer<CityManagePage> self(this);
  _engine.get<CityRepository>().loadAll([self](CityRepository::Rows rows, const QString&) {
    if (!self || !rows) return;
    auto& m = self->_engine.get<WeatherManager>();
    std::optional<CityItem> found;
    if (const auto name = currentLocationWeatherCityName(m)) found = CityRepository::matchCityByName(*name, *rows);
    if (!found && m.deviceLat && m.deviceLng) found = CityRepository::findNearestCity(*m.deviceLat, *m.deviceLng, *rows);
    const bool changed = found.has_value() != self->_locationCity.has_value() ||
                         (found && found->id != self->_locationCity->id);
    self->_locationCity = found;
    if (changed) self->rebuild();
  });
}

void CityManagePage::warmSnapshots() {
  QPointer<CityManagePage> self(this);
  auto cities = std::make_shared<QList<CityItem>>(_engine.get<WeatherManager>().savedCities());
  auto step = std::make_shared<std::function<void(int)>>();
  *step = [self, cities, step](int i) {
    if (!self) {
      *step = nullptr;
      return;
    }
    auto& m = self->_engine.get<WeatherManager>();
    if (i < cities->size()) {
      m.fetchWeatherSnapshot({.cityId = (*cities)[i].id}, true, [self, step, i](std::optional<WeatherInfo>) {
        if (!self) return;
        self->rebuild();
        if (*step) (*step)(i + 1);
      });
      return;
    }
    if (m.deviceLat && m.deviceLng)
      m.fetchWeatherSnapshot({.lat = m.deviceLat, .lng = m.deviceLng}, true, [self](std::optional<WeatherInfo>) {
        if (self) self->rebuild();
      });
    *step = nullptr;
  };
  (*step)(0);
}

void CityManagePage::rebuild() {
  delete _list;
  _list = new QWidget;
  _listBox->addWidget(_list, 1);
  auto& m = _engine.get<WeatherManager>();
  const auto& theme = _engine.get<ThemeProvider>();
  const auto& s = theme.scheme();
  auto* outer = new QVBoxLayout(_list);
  outer->setContentsMargins(0, 0, 0, 0);
  const QStringList keys = m.orderedVisibleWeatherSourceKeys();
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  // The source rows alone, so a dragged row finds its gaps among them.
  auto* rows = new QVBoxLayout;
  rows->setSpacing(8);
  column->addLayout(rows);
  QHash<QString, CityItem> byKey;
  for (const CityItem& c : m.savedCities()) byKey.insert(WeatherManager::cityWeatherSourceKey(c.id), c);
  const bool locationActive = m.useDeviceLocation || !m.selectedCity();
  QString activeKey;
  int index = 0;
  for (const QString& key : keys) {
    const bool isLocation = key == kLocationRowKey;
    if (!isLocation && !byKey.contains(key)) continue;
    const std::optional<CityItem> city = isLocation ? _locationCity : std::optional<CityItem>(byKey.value(key));
    const bool active = isLocation ? locationActive : (!m.useDeviceLocation && m.selectedCity() && m.selectedCity()->id == city->id);
    std::optional<WeatherInfo> info;
    if (isLocation) {
      info = currentLocationWeatherInfo(m);
    } else {
      info = m.getCachedWeatherSnapshot({.cityId = city->id});
      if (!info && active) info = m.weatherInfo();
    }
    const WeatherDay* day = info && !info->days.isEmpty() ? &info->days.first() : nullptr;
    QString title;
    if (isLocation) {
      if (info && !info->city.trimmed().isEmpty()) title = info->city.trimmed();
      else if (!city) title = QStringLiteral("当前位置");
      else title = city->cityZh;
    } else {
      title = city->cityZh;
      if (!city->provinceZh.trimmed().isEmpty()) title += QStringLiteral(", ") + city->provinceZh.trimmed();
    }
    const QString temperature = day ? day->tem2 + QStringLiteral("°/") + day->tem1 + QStringLiteral("°") : QString();
    const QString air = day ? normalizeAirLevelLabel(day->airLevel) : QString();
    const QString iconKey = day ? day->weaImg.trimmed() : QString();
    const bool canRemove = m.canRemoveVisibleWeatherSource();
    auto* rowWidget = new QWidget;
    auto* row = new QHBoxLayout(rowWidget);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    auto* tile = new RowButton(60);
    tile->setObjectName(QStringLiteral("city_row_") + key);
    tile->setAccessibleName(title);
    tile->setEnabled(!_editing);
    if (active) activeKey = key;
    tile->painter = [this, key, isLocation, title, temperature, air, iconKey](QPainter& p, const QRectF& r) {
      const auto& t = _engine.get<ThemeProvider>();
      const auto& sc = t.scheme();
      QColor fill = sc.surfaceContainerHigh.isValid() ? sc.surfaceContainerHigh : sc.surfaceVariant;
      if (const double share = rowTint(key); share > 0) {
        QColor tint = sc.primary;
        tint.setAlphaF((t.isDark() ? 0.16 : 0.08) * share);
        fill = QColor::fromRgbF(fill.redF() * (1 - tint.alphaF()) + tint.redF() * tint.alphaF(),
                                fill.greenF() * (1 - tint.alphaF()) + tint.greenF() * tint.alphaF(),
                                fill.blueF() * (1 - tint.alphaF()) + tint.blueF() * tint.alphaF());
      }
      p.setPen(Qt::NoPen);
      p.setBrush(fill);
      p.drawRoundedRect(r, 14, 14);
      double x = 14;
      if (isLocation) {
        paintMaterialIcon(p, QStringLiteral("place_outlined"), QRectF(x, r.center().y() - 10, 20, 20), sc.primary);
        x += 26;
      }
      double right = r.width() - 12;
      if (!_editing) {
        const QImage icon = _engine.get<WeatherIconCache>().icon(iconKey);
        const QRectF iconBox(right - 32, r.center().y() - 16, 32, 32);
        if (!iconKey.isEmpty() && !icon.isNull()) p.drawImage(iconBox, icon);
        else paintMaterialIcon(p, kNoWeatherIcon, iconBox, 24, sc.onSurfaceVariant);
        right -= 40;
        if (!temperature.isEmpty()) {
          p.setFont(t.font(15, 600));
          const double w = QFontMetricsF(p.font()).horizontalAdvance(temperature);
          p.setPen(sc.onSurface);
          p.drawText(QRectF(right - w, 0, w + 1, r.height()), Qt::AlignVCenter | Qt::AlignRight, temperature);
          right -= w + 10;
        }
      }
      p.setFont(t.font(11, 700));
      const double badgeWidth = air.isEmpty() ? 0 : QFontMetricsF(p.font()).horizontalAdvance(air) + 14;
      p.setFont(t.font(15, 700));
      const double titleWidth = std::min(QFontMetricsF(p.font()).horizontalAdvance(title), right - x - badgeWidth - 8);
      p.setPen(sc.onSurface);
      p.drawText(QRectF(x, 0, titleWidth + 1, r.height()), Qt::AlignVCenter | Qt::AlignLeft,
                 QFontMetricsF(p.font()).elidedText(title, Qt::ElideRight, titleWidth + 1));
      if (!air.isEmpty()) {
        const QRectF badge(x + titleWidth + 8, r.center().y() - 9, badgeWidth, 18);
        p.setPen(Qt::NoPen);
        p.setBrush(airBadgeColour(air));
        p.drawRoundedRect(badge, 7, 7);
        p.setPen(Qt::white);
        p.setFont(t.font(11, 700));
        p.drawText(badge, Qt::AlignCenter, air);
      }
    };
    connect(tile, &QAbstractButton::clicked, this, [this, key] { tapRow(key); });
    row->addWidget(tile, 1);
    if (_editing) {
      if (canRemove) {
        auto* remove = new IconButton(_engine, QStringLiteral("delete_outline"), QStringLiteral("删除"));
        remove->setIconColor([](const ColorScheme& scheme) { return scheme.error; });
        remove->setObjectName(QStringLiteral("city_remove_") + key);
        connect(remove, &QAbstractButton::clicked, this, [this, key] { removeRow(key); });
        row->addWidget(remove);
      }
      if (keys.size() > 1) {
        // Rows move only by their handles.
        auto* handle = new SubTaskDragHandle(_engine, rows, index, [this](int from, int gap) { onReorder(from, gap); });
        handle->setObjectName(QStringLiteral("city_drag_") + key);
        row->addWidget(handle);
      }
    }
    rows->addWidget(rowWidget);
    ++index;
  }
  if (index == 0) {
    column->addStretch();
    auto* empty = themedLabel(_engine, QStringLiteral("还没有天气城市"), 15, 700, s.onSurface);
    empty->setAlignment(Qt::AlignCenter);
    column->addWidget(empty);
    auto* hint = themedLabel(_engine, QStringLiteral("点击右上角 + 添加常用城市，或直接使用当前位置。"), 13, 400,
                             s.onSurfaceVariant);
    hint->setAlignment(Qt::AlignCenter);
    column->addWidget(hint);
  }
  column->addStretch();
  outer->addWidget(plainScroll(_engine, content), 1);
  // The tint moves from the row that was active to the one that is now; the
  // first list shows it at once. Rebuilt rows carry on where the change is.
  if (activeKey != _tintTo) {
    _tintFrom = _listShown ? _tintTo : QString();
    _tintTo = activeKey;
    _tintChange->stop();
    _tintProgress = 1;
    if (_listShown && theme.animationsEnabled()) {
      _tintProgress = 0;
      _tintChange->start();
    }
  }
  _listShown = true;
}

double CityManagePage::rowTint(const QString& key) const {
  if (key == _tintTo) return _tintProgress;
  if (key == _tintFrom) return 1 - _tintProgress;
  return 0;
}

void CityManagePage::tapRow(const QString& key) {
  if (_editing) return;
  QPointer<CityManagePage> self(this);
  auto& m = _engine.get<WeatherManager>();
  Engine& engine = _engine;
  if (key == kLocationRowKey) {
    applyLocationSelection(std::nullopt, [self] {
      if (self) Q_EMIT self->closeRequested();
    });
    return;
  }
  for (const CityItem& c : m.savedCities()) {
    if (WeatherManager::cityWeatherSourceKey(c.id) != key) continue;
    m.selectCity(c, [self, &engine] {
      notifyCrossWindowWeatherChanged(engine, [self] {
        if (self) Q_EMIT self->closeRequested();
      });
    });
    return;
  }
}

void CityManagePage::removeRow(const QString& key) {
  auto& m = _engine.get<WeatherManager>();
  Engine& engine = _engine;
  QPointer<CityManagePage> self(this);
  if (m.visibleWeatherSourceCount() < 2) {
    showMessage(QStringLiteral("请至少保留一个天气来源"));
    return;
  }
  if (key == kLocationRowKey) {
    auto finish = [self, &engine, &m] {
      m.clearStoredDeviceLocation();
      m.setCurrentLocationSourceVisible(false);
      notifyCrossWindowWeatherChanged(engine, [self] {
        if (!self) return;
        self->_locationCity.reset();
        self->rebuild();
      });
    };
    if (m.useDeviceLocation || !m.selectedCity()) m.selectCity(*m.selectedCity(), finish);
    else finish();
    return;
  }
  m.removeCity(key.mid(5), [self, &engine] {
    notifyCrossWindowWeatherChanged(engine, [self] {
      if (self) self->rebuild();
    });
  });
}

void CityManagePage::onReorder(int from, int gap) {
  // The gap counts the rows before the moved one is taken out.
  const int to = from < gap ? gap - 1 : gap;
  if (to != from) moveRow(from, to);
}

void CityManagePage::moveRow(int from, int to) {
  if (from == to) return;
  _engine.get<WeatherManager>().reorderWeatherSources(from, to);
  QPointer<CityManagePage> self(this);
  notifyCrossWindowWeatherChanged(_engine, [self] {
    if (self) self->rebuild();
  });
}

void CityManagePage::applyLocationSelection(std::optional<CityItem> city, std::function<void()> done) {
  if (city) _locationCity = city;
  auto& m = _engine.get<WeatherManager>();
  Engine& engine = _engine;
  m.setCurrentLocationSourceVisible(true);
  QPointer<CityManagePage> self(this);
  if (m.deviceLat && m.deviceLng) {
    m.activateStoredDeviceLocation(false, [self, &engine, done] {
      notifyCrossWindowWeatherChanged(engine, [self, done] {
        if (self) self->rebuild();
        done();
      });
    });
    return;
  }
  m.requestDeviceLocation([self, &engine, done](LocationRequestResult result) {
    notifyCrossWindowWeatherChanged(engine, [self, result, done] {
      if (self) {
        using R = LocationRequestResult;
        switch (result) {
          case R::granted: self->resolveLocationCityFromCache(); break;
          case R::serviceDisabled: self->showMessage(QStringLiteral("请在系统设置中开启定位服务后重试")); break;
          case R::permissionDenied: self->showMessage(QStringLiteral("未授予定位权限")); break;
          case R::permissionDeniedForever: self->showMessage(QStringLiteral("定位权限被永久拒绝，请在系统设置中开启")); break;
          case R::failed: self->showMessage(QStringLiteral("获取定位失败，请稍后重试")); break;
          default: self->showMessage(QStringLiteral("已改用 IP 定位显示天气")); break;
        }
        self->rebuild();
      }
      done();
    });
  });
}

void CityManagePage::openPicker() {
  auto& m = _engine.get<WeatherManager>();
  if (m.savedCities().size() >= WeatherManager::weatherCityLimit) {
    showMessage(QStringLiteral("最多添加 5 个天气城市"));
    return;
  }
  auto* picker = new CityPickerPage(_engine, _locationCity);
  QPointer<CityManagePage> self(this);
  QPointer<OvModalDialog> dialog;
  dialog = openDialog(_engine, this, picker, 560, 0.8, 540, 680, {});
  connect(picker, &CityPickerPage::closeRequested, picker, [dialog] {
    if (dialog) dialog->closeWith(std::nullopt);
  });
  Engine& engine = _engine;
  connect(picker, &CityPickerPage::picked, picker, [self, dialog, &engine](const CityPickerResult& result) {
    if (dialog) dialog->closeWith(std::nullopt);
    if (!self) return;
    if (result.type == CityPickerResult::Type::location) {
      self->applyLocationSelection(result.city, [] {});
      return;
    }
    engine.get<WeatherManager>().selectCity(result.city, [self, &engine] {
      notifyCrossWindowWeatherChanged(engine, [self] {
        if (!self) return;
        self->rebuild();
        self->warmSnapshots();
      });
    });
  });
}

void showCityManagePage(Engine& engine, QWidget* context, std::function<void()> closed) {
  auto* page = new CityManagePage(engine, false);
  auto done = std::make_shared<std::function<void()>>(std::move(closed));
  QPointer<OvModalDialog> dialog = openDialog(engine, context, page, 520, 0.78, 520, 640, [done](std::optional<QVariant>) {
    if (*done) (*done)();
  });
  QObject::connect(page, &CityManagePage::closeRequested, page, [dialog] {
    if (dialog) dialog->closeWith(std::nullopt);
  });
}
