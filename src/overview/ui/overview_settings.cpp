// The settings surfaces of the dashboard's cards: the sheet of the clocks, the
// festival card and the shift card, and the world clock's panel with its city
// list, city editor and zone list. Every change is reported at once.

#include "app/theme/theme_provider.h"
#include "common/ov_panel_colors.h"
#include "common/ui/arrow_key_group.h"
#include "common/ui/focus_hand_over.h"
#include "common/ui/checkable_accessible.h"
#include "common/ui/common_dialog.h"
#include "common/ui/context_menu_helper.h"
#include "common/ui/material_icon.h"
#include "common/ui/ov_app_bar_action_button.h"
#include "common/ui/ov_bool_control.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_radio_control.h"
#include "common/ui/ov_scroll_bar_style.h"
#include "common/ui/ov_tabular_label.h"
#include "engine/clock.h"
#include "engine/engine.h"
#include "overview/overview_style.h"
#include "overview/ui/overview_card.h"
#include "overview/ui/overview_gallery.h"
#include "picker/ui/time_zone_picker.h"
#include "time/time_zone_catalog.h"
#include "utils/color_ops.h"
#include "utils/utils_app.h"

#include <QKeyEvent>
#include <QAccessible>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTimeZone>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <mutex>

namespace {

// The engine's now, as Qt's zones take it.
QDateTime overviewSettingsNow(Engine& engine) {
  return QDateTime::fromMSecsSinceEpoch(engine.clock().nowMillis(), Qt::UTC);
}

// "UTC+09:00" of a zone at a moment.
QString overviewZoneOffsetAt(const QString& zone, const QDateTime& at) {
  const QTimeZone tz(zone.toUtf8());
  const int seconds = tz.isValid() ? tz.offsetFromUtc(at) : 0;
  return timeZoneUtcOffset(Duration(qint64(seconds) * 1'000'000));
}

bool overviewZoneInDaylightTimeAt(const QString& zone, const QDateTime& at) {
  const QTimeZone tz(zone.toUtf8());
  return tz.isValid() && tz.isDaylightTime(at);
}

// A label of the settings in its size, weight and colour.
template <class Label = QLabel>
Label* overviewSettingsLabel(Engine& engine, const QString& text, double size, int weight, const QColor& color, QWidget* parent) {
  auto* label = new Label(text, parent);
  label->setFont(engine.get<ThemeProvider>().font(size, weight));
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, color);
  label->setPalette(pal);
  label->setWordWrap(true);
  return label;
}

// A settings surface: the opaque surface colour with its dialog's rounded corners.
void paintOverviewSettingsSurface(QWidget& surface, const ColorScheme& s, double radius) {
  QPainter p(&surface);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(surface.rect()), radius, radius);
  p.fillPath(shape, colorops::opaque(s.surface));
}

void installClockChoiceAccessible();

// One previewed choice of a clock option ("dial", "hands" or "flip").
class OverviewClockChoice final : public OvWidget {
 public:
  // `wasSelected`: how the cell looked before the sheet rebuilt it; its fill
  // and border move from that look to the new one.
  OverviewClockChoice(Engine& engine, QString option, int index, QString label, OverviewOptions options, bool selected,
                      bool wasSelected, std::function<void()> onTap, QWidget* parent)
      : OvWidget(engine, parent),
        _option(std::move(option)),
        _index(index),
        _label(std::move(label)),
        _options(std::move(options)),
        _selected(selected),
        _onTap(std::move(onTap)),
        _look(selected ? 1.0 : 0.0) {
    installClockChoiceAccessible();  // before anything asks for this cell's interface
    setObjectName(QStringLiteral("clock-%1-%2").arg(_option).arg(index));
    setAccessibleName(_label);
    setFixedHeight(92 + 10 + 24 + 12);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);  // Tab reaches every choice, Space or Enter takes it
    if (wasSelected != selected && animationMs(160) > 0) {
      auto* fade = new QVariantAnimation(this);
      fade->setObjectName(QStringLiteral("clock-choice-fade"));
      fade->setDuration(160);
      fade->setStartValue(wasSelected ? 1.0 : 0.0);
      fade->setEndValue(_look);
      _look = fade->startValue().toDouble();
      connect(fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _look = v.toDouble();
        update();
      });
      fade->start(QAbstractAnimation::DeleteWhenStopped);
    }
  }

  // 0: the plain look, 1: the selected one; between while the change animates.
  [[nodiscard]] double look() const { return _look; }
  [[nodiscard]] bool isSelected() const { return _selected; }
  void tap() {
    if (!_selected && _onTap) _onTap();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& s = scheme();
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 14, 14);
    const QColor selectedBorder = OverviewStyle::readableColor(s, s.primary, OvPanelColors::inputSurface(s, std::nullopt, 1.04));
    // Mixed as painted: the selected tint over the surface, not a half-transparent blend.
    p.fillPath(box, colorops::mix(s.surface, colorops::over(colorops::at(s.primary, 0.045), s.surface), _look));
    p.setPen(QPen(colorops::mix(colorops::at(s.outlineVariant, 0.65), selectedBorder, _look), 1.0 + 0.5 * _look));
    p.drawPath(box);
    const QRectF preview(0, 6, width(), 92);
    if (_option == QLatin1String("flip")) {
      // The clock itself, not live, at the sample time with this cell's mode.
      // 2026-10-25 10:10:30, the sample time of every preview.
      paintOverviewFlipClock(p, preview.adjusted(8, 4, -8, -4), DateTime::local(2026, 10, 25, 10, 10, 30),
                             _options.withValue(QStringLiteral("flip"), Json(_index)), themes());
    } else {
      OverviewClockFace face;
      face.hour = 10;
      face.minute = 10;
      face.second = 30;
      face.seconds = _options.flag(QStringLiteral("seconds"));
      face.dial = _option == QLatin1String("dial") ? _index : int(std::clamp<qint64>(_options.number(QStringLiteral("dial")), 0, 3));
      face.hands = _option == QLatin1String("hands") ? _index : int(std::clamp<qint64>(_options.number(QStringLiteral("hands")), 0, 3));
      p.save();
      p.translate(preview.center().x() - 44, preview.center().y() - 44);
      paintOverviewClock(p, QSizeF(88, 88), face, s);
      p.restore();
    }
    p.setFont(uiFont(13, _selected ? 600 : 400));
    p.setPen(s.onSurface);
    const QRectF line(0, 92 + 16, width(), 20);
    const double tw = QFontMetricsF(p.font()).horizontalAdvance(_label);
    const double x = (width() - tw - 6 - 16) / 2;
    p.drawText(QRectF(x, line.top(), tw, 20), Qt::AlignVCenter, _label);
    paintMaterialIcon(p, _selected ? QStringLiteral("check_circle_outlined") : QStringLiteral("radio_button_unchecked"),
                      QRectF(x + tw + 6, line.top() + 2, 16, 16), _selected ? s.primary : s.onSurfaceVariant);
    if (showFocusRing()) {
      p.setPen(QPen(colorops::at(s.primary, 0.6), 2));
      p.setBrush(Qt::NoBrush);
      p.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 13, 13);
    }
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) tap();
  }
  void keyPressEvent(QKeyEvent* e) override {
    if (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) return tap();
    OvWidget::keyPressEvent(e);
  }

 private:
  QString _option;
  int _index;
  QString _label;
  OverviewOptions _options;
  bool _selected;
  std::function<void()> _onTap;
  double _look;
};

// A choice is a button that a screen reader hears as selected or not.
QAccessibleInterface* clockChoiceAccessible(const QString&, QObject* object) {
  auto* cell = dynamic_cast<OverviewClockChoice*>(object);
  if (!cell) return nullptr;
  return createCheckableAccessible(
      cell, QAccessible::Button,
      [cell] { return CheckableState{.checkable = false, .selectable = true, .selected = cell->isSelected()}; },
      [cell] { cell->tap(); });
}

void installClockChoiceAccessible() {
  static std::once_flag installed;  // a one-time registration, no state
  std::call_once(installed, [] { QAccessible::installFactory(&clockChoiceAccessible); });
}

QStringList overviewChoiceLabels(const QString& option) {
  if (option == QLatin1String("dial")) return {"简约", "经典", "中式", "罗盘"};
  if (option == QLatin1String("hands")) return {"主题色", "红色", "金色", "单色"};
  return {"数字翻页", "卡片翻页"};
}

// The index of an option that its choice grid marks.
int overviewChoiceSelected(const QString& option, const OverviewOptions& options) {
  return int(std::clamp<qint64>(options.number(option), 0, overviewChoiceLabels(option).size() - 1));
}

// The grid of previewed choices of one option; reports the chosen index.
// `shown`: the index the grid marked before this build (the change animates from it).
QWidget* overviewClockChoices(Engine& engine, const QString& option, const OverviewOptions& options, int width, int shown,
                              std::function<void(int)> onChanged, QWidget* parent) {
  auto* grid = new QWidget(parent);
  grid->setObjectName(QStringLiteral("overview-clock-choices-") + option);
  const QStringList labels = overviewChoiceLabels(option);
  const int selected = overviewChoiceSelected(option, options);
  const int columns = labels.size() == 4 && width >= 520 ? 4 : 2;
  auto* layout = new QGridLayout(grid);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(12);
  QList<QWidget*> cells;
  for (int i = 0; i < labels.size(); ++i) {
    cells << new OverviewClockChoice(engine, option, i, labels[i], options, i == selected, i == shown,
                                     [onChanged, i] { onChanged(i); }, grid);
    layout->addWidget(cells.last(), i / columns, i % columns);
  }
  new ArrowKeyGroup(grid, cells, columns);
  return grid;
}

// The sheet of every configurable kind but the world clock.
class OverviewSettingsSheet final : public OvWidget {
 public:
  OverviewSettingsSheet(Engine& engine, OverviewItem item, OverviewOptions options, QList<ArrangeItem> plans,
                        QString account, std::function<void(const OverviewOptions&)> onChanged,
                        std::function<void()> close, QWidget* parent)
      : OvWidget(engine, parent),
        _item(item),
        _options(std::move(options)),
        _plans(std::move(plans)),
        _account(std::move(account)),
        _onChanged(std::move(onChanged)),
        _close(std::move(close)) {
    setObjectName(QStringLiteral("overview-settings"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(20, 12, 12, 12);
    const ColorScheme& s = scheme();
    row->addWidget(overviewSettingsLabel(engine, OverviewKinds::title(item.kind) + QStringLiteral(" · ") + OverviewSizes::label(item.size),
                                 18, 600, s.onSurface, header),
                   1);
    row->addWidget(new OvAppBarActionButton(engine, OvIconSource(QStringLiteral("close")), [this] {
      if (_close) _close();
    }, QStringLiteral("关闭组件设置"), {}, header));
    column->addWidget(header);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    column->addWidget(divider);
    _scroll = new QScrollArea(this);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    styleOvScrollArea(engine, _scroll);
    column->addWidget(_scroll, 1);
    rebuildBody();
  }

  [[nodiscard]] const OverviewOptions& options() const { return _options; }

 protected:
  void paintEvent(QPaintEvent*) override { paintOverviewSettingsSurface(*this, scheme(), 20); }

 private:
  void change(const QString& key, Json value) {
    _options = _options.withValue(key, std::move(value));
    rebuildBody();
    if (_onChanged) _onChanged(_options);
  }

  void rebuildBody() {
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(20, 20, 20, 20);
    col->setSpacing(0);
    const ColorScheme& s = scheme();
    Engine& e = engine();
    col->addWidget(overviewSettingsLabel(e, QStringLiteral("仅应用于当前尺寸，选择后立即生效"), 12, 400, s.onSurfaceVariant, body));
    col->addSpacing(12);
    auto toggle = [&](const QString& title, const QString& key, bool fallback) {
      auto* tile = new OvBoolTile(e, title, _options.flag(key, fallback), [this, key](bool v) { change(key, v); }, body);
      tile->setObjectName(QStringLiteral("overview-switch-") + key);
      col->addWidget(tile);
    };
    auto section = [&](const QString& title) {
      col->addSpacing(20);
      col->addWidget(overviewSettingsLabel(e, title, 14, 600, s.onSurface, body));
      col->addSpacing(12);
    };
    auto choices = [&](const QString& key) {
      const int selected = overviewChoiceSelected(key, _options);
      col->addWidget(overviewClockChoices(e, key, _options, width() - 40, _shownChoices.value(key, selected),
                                          [this, key](int i) { change(key, i); }, body));
      _shownChoices[key] = selected;
    };
    switch (_item.kind) {
      case OverviewKind::flipClock:
        toggle(QStringLiteral("显示秒"), QStringLiteral("seconds"), true);
        section(QStringLiteral("翻页方式"));
        choices(QStringLiteral("flip"));
        break;
      case OverviewKind::analogClock:
        toggle(QStringLiteral("显示秒"), QStringLiteral("seconds"), true);
        if (_options.flag(QStringLiteral("seconds"))) toggle(QStringLiteral("平滑秒针"), QStringLiteral("smooth"), false);
        section(QStringLiteral("表盘"));
        choices(QStringLiteral("dial"));
        section(QStringLiteral("指针颜色"));
        choices(QStringLiteral("hands"));
        break;
      case OverviewKind::almanac:
        toggle(QStringLiteral("干支、纳音与物候"), QStringLiteral("metadata"), true);
        toggle(QStringLiteral("时辰吉凶"), QStringLiteral("hours"), true);
        if (_item.size == OverviewSize::extraLarge) {
          toggle(QStringLiteral("吉神凶煞"), QStringLiteral("gods"), true);
          toggle(QStringLiteral("神位方位"), QStringLiteral("directions"), true);
        }
        break;
      case OverviewKind::festivals:
        toggle(QStringLiteral("节日"), QStringLiteral("festivals"), true);
        toggle(QStringLiteral("二十四节气"), QStringLiteral("terms"), true);
        break;
      case OverviewKind::arrange: {
        if (_item.size != OverviewSize::small) toggle(QStringLiteral("显示农历"), QStringLiteral("lunar"), true);
        col->addSpacing(12);
        col->addWidget(overviewSettingsLabel(e, QStringLiteral("排班方案（不会切换日历中启用的方案）"), 13, 500, s.onSurface, body));
        if (_plans.isEmpty()) {
          col->addSpacing(16);
          col->addWidget(overviewSettingsLabel(e, QStringLiteral("还没有排班方案，请先在排班中创建"), 12, 400, s.onSurfaceVariant, body));
        }
        qint64 group = overviewArrangeChoice(_options, _account);
        if (group < 0) {
          group = -1;
          for (const ArrangeItem& p : _plans)
            if (p.enable) {
              group = p.id;
              break;
            }
          if (group < 0 && !_plans.isEmpty()) group = _plans.first().id;
        }
        for (const ArrangeItem& plan : _plans) {
          const QString key = QStringLiteral("plan:") + _account;
          auto* tile = new OvRadioTile(e, plan.name, plan.id, group, [this, key](const QVariant& v) {
            change(key, v.toLongLong());
          });
          tile->setObjectName(QStringLiteral("overview-plan-%1").arg(plan.id));
          col->addWidget(tile);
        }
        break;
      }
      default: break;
    }
    col->addStretch(1);
    // A change rebuilds the body where it was scrolled to.
    const int scrolled = _scroll->verticalScrollBar()->value();
    // The old body goes later: the tap that rebuilt it is still being delivered to it.
    // The keys go on at the control built in place of the one they were on.
    if (QWidget* old = _scroll->widget()) {
      handFocusToSuccessor(_scroll, {old});
      // Taken out, the old body would pass the focus on to the next control at once.
      if (QWidget* f = QApplication::focusWidget(); f && old->isAncestorOf(f)) f->clearFocus();
    }
    if (QWidget* old = _scroll->takeWidget()) old->deleteLater();
    _scroll->setWidget(body);
    body->setAutoFillBackground(false);  // the sheet's surface shows through
    body->adjustSize();
    _scroll->verticalScrollBar()->setValue(scrolled);
  }

  OverviewItem _item;
  OverviewOptions _options;
  QList<ArrangeItem> _plans;
  QString _account;
  std::function<void(const OverviewOptions&)> _onChanged;
  std::function<void()> _close;
  QScrollArea* _scroll = nullptr;
  QHash<QString, int> _shownChoices;  // option key -> the index its grid marks
};

// The world clock's panel: the settings with the city list, the city editor
// and the zone list.
class OverviewWorldClockSettings final : public OvWidget {
 public:
  enum class Stage { settings, city, zones };

  static constexpr int kWidth = 440;

  // `heightLimit`: the most the panel may take of its window.
  OverviewWorldClockSettings(Engine& engine, OverviewItem item, OverviewOptions options, int heightLimit,
                             std::function<void(const OverviewOptions&)> onChanged, std::function<void()> close,
                             QWidget* parent)
      : OvWidget(engine, parent), _item(item), _options(std::move(options)), _onChanged(std::move(onChanged)),
        _close(std::move(close)), _limit(heightLimit) {
    setObjectName(QStringLiteral("overview-world-clock-settings"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
    // A new stage's height is reached over 180 ms; the content stays at the top.
    _resize.setDuration(180);
    _resize.setEasingCurve(QEasingCurve::OutCubic);
    connect(&_resize, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { setPanelHeight(v.toInt()); });
    rebuild();
  }

  // The dialog sizes its card by this: the height the panel has reached.
  [[nodiscard]] QSize sizeHint() const override { return QSize(kWidth, _height); }
  [[nodiscard]] bool hasHeightForWidth() const override { return false; }
  // The height the current stage takes (the panel may still be moving to it).
  [[nodiscard]] int stageHeight() const { return _stageHeight; }

 protected:
  void paintEvent(QPaintEvent*) override { paintOverviewSettingsSurface(*this, scheme(), 16); }

  void keyPressEvent(QKeyEvent* e) override {
    if (e->key() == Qt::Key_Escape) {
      if (_stage == Stage::settings) {
        if (_close) _close();
      } else {
        back();
      }
      return;
    }
    OvWidget::keyPressEvent(e);
  }

 private:
  void update(const OverviewOptions& options) {
    _options = options;
    if (_onChanged) _onChanged(_options);
    rebuild();
  }
  void back() {
    _stage = _stage == Stage::zones && _pickingForCity ? Stage::city : Stage::settings;
    rebuild();
  }
  void edit(int index) {
    const QList<OverviewWorldCity> cities = _options.worldCities();
    if (index < 0 || index >= cities.size()) return;
    _editIndex = index;
    _zone = cities[index].zone;
    // The field shows what the card shows; it counts as automatic while it holds
    // nothing of the user's own.
    _autoName = cities[index].name.isEmpty() || cities[index].name == timeZoneCityName(_zone);
    _name = cities[index].label();
    _stage = Stage::city;
    rebuild();
  }
  void selectZone(const QString& zone) {
    if (_pickingForCity) {
      _zone = zone;
      // An automatic name follows the zone; a name the user typed stays.
      if (_autoName || _name.trimmed().isEmpty()) {
        _autoName = true;
        _name = timeZoneCityName(zone);
      }
      _stage = Stage::city;
      rebuild();
      return;
    }
    QList<OverviewWorldCity> cities = _options.worldCities();
    // A new city is named as the zone's catalogue names it (stored empty where that is
    // the automatic label anyway).
    const QString catalogue = timeZoneCityName(zone);
    cities.append({zone, catalogue == OverviewWorldCity{zone, {}}.label() ? QString() : catalogue});
    _stage = Stage::settings;
    update(_options.withWorldCities(cities));
  }
  void save() {
    QList<OverviewWorldCity> cities = _options.worldCities();
    if (_editIndex < 0 || _editIndex >= cities.size()) return;
    const QString typed = _name.trimmed();
    // The automatic label is stored as the empty name, so it keeps following the zone.
    cities[_editIndex] = {_zone, _autoName && typed == OverviewWorldCity{_zone, {}}.label() ? QString() : typed};
    _stage = Stage::settings;
    update(_options.withWorldCities(cities));
  }

  // The height of the stage: the zone list min(H, 480), the others their
  // content's up to H (they scroll beyond it).
  void fitStage(QWidget* header, QWidget* content) {
    int natural = std::min(_limit, 480);
    if (_stage != Stage::zones) {
      content->ensurePolished();
      const int body = std::max(content->hasHeightForWidth() ? content->heightForWidth(kWidth) : content->sizeHint().height(),
                                content->minimumSizeHint().height());
      natural = std::min(_limit, header->sizeHint().height() + 1 + body);
    }
    _stageHeight = natural;
    if (_height == 0 || animationMs(180) == 0 || !isVisible()) {
      _resize.stop();
      return setPanelHeight(natural);
    }
    _resize.stop();
    _resize.setStartValue(_height);
    _resize.setEndValue(natural);
    _resize.start();
  }

  void setPanelHeight(int height) {
    _height = height;
    setFixedSize(kWidth, height);
    // The dialog centres its card again at the new height.
    if (auto* dialog = qobject_cast<OvModalDialog*>(parentWidget()))
      dialog->setCardBounds(QMargins(24, 24, 24, 24), QSize(kWidth, height));
  }

  void rebuild() {
    // Within one stage the keys go on at the control built in place of the one they
    // were on; a new stage takes them at the panel (Escape goes back from there).
    QWidget* focused = QApplication::focusWidget();
    const bool keysStay = focused && focused != this && isAncestorOf(focused) && _builtStage == _stage;
    if (keysStay) {
      QList<QWidget*> going;
      for (int i = 0; i < _column->count(); ++i)
        if (QWidget* w = _column->itemAt(i)->widget()) going << w;
      handFocusToSuccessor(this, going);
      focused->clearFocus();  // hidden, the old control would pass it on at once
    }
    _builtStage = _stage;
    while (QLayoutItem* it = _column->takeAt(0)) {
      if (QWidget* w = it->widget()) {
        w->hide();
        w->deleteLater();
      }
      delete it;
    }
    Engine& e = engine();
    const ColorScheme& s = scheme();
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(12, 10, 10, 10);
    if (_stage != Stage::settings)
      row->addWidget(new OvAppBarActionButton(e, OvIconSource(QStringLiteral("arrow_back")), [this] { back(); },
                                              _stage == Stage::zones && _pickingForCity ? QStringLiteral("返回城市编辑")
                                                                                       : QStringLiteral("返回世界时钟设置"),
                                              {}, header));
    const QString title = _stage == Stage::settings ? QStringLiteral("世界时钟")
                          : _stage == Stage::city   ? QStringLiteral("编辑城市")
                          : _pickingForCity         ? QStringLiteral("选择时区")
                                                    : QStringLiteral("添加城市");
    row->addWidget(overviewSettingsLabel(e, title, 16, 600, s.onSurface, header));
    if (_stage == Stage::settings)
      row->addWidget(overviewSettingsLabel(e, OverviewSizes::label(_item.size), 11, 500, s.primary, header));
    row->addStretch(1);
    if (_stage == Stage::settings) {
      // Shows or hides the live clock under "显示秒".
      auto* preview = new OvButton(e, OvButton::Kind::text, QStringLiteral("预览"), header);
      preview->setObjectName(QStringLiteral("world-clock-preview-toggle"));
      preview->setToolTip(QStringLiteral("预览世界时钟"));
      const QColor ink = _preview ? s.primary : s.onSurfaceVariant;
      preview->setColors(std::nullopt, ink);
      preview->setIcon(ovIconPixmap(_preview ? OvIcon::chevronUp : OvIcon::chevronDown, 16, ink));
      preview->setLayoutDirection(Qt::RightToLeft);  // the chevron after the word
      connect(preview, &QPushButton::clicked, this, [this] {
        Utils::playVibration();
        _preview = !_preview;
        rebuild();
      });
      row->addWidget(preview);
    }
    row->addWidget(new OvAppBarActionButton(e, OvIconSource(QStringLiteral("close")), [this] {
      if (_close) _close();
    }, QStringLiteral("关闭组件设置"), {}, header));
    _column->addWidget(header);
    auto* divider = new QFrame(this);
    divider->setObjectName(QStringLiteral("world-clock-header-divider"));
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background:%1;").arg(colorops::css(colorops::at(s.outlineVariant, 0.4))));
    _column->addWidget(divider);

    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(16, 12, 16, 16);
    if (_stage == Stage::settings) {
      auto* seconds = new OvBoolTile(e, QStringLiteral("显示秒"), _options.flag(QStringLiteral("seconds")),
                                     [this](bool v) { update(_options.withValue(QStringLiteral("seconds"), v)); }, body);
      col->addWidget(seconds);
      if (_preview) {
        OverviewCardInputs in{_item};
        in.options = _options;
        in.live = true;
        auto* clock = new OverviewWidgetCard(e, in, body);
        clock->setObjectName(QStringLiteral("world-clock-settings-preview"));
        clock->setFixedHeight(_item.size == OverviewSize::large ? 176 : 108);
        col->addWidget(clock);
      }
      const QList<OverviewWorldCity> cities = _options.worldCities();
      auto* headRow = new QHBoxLayout;
      headRow->addWidget(overviewSettingsLabel(e, QStringLiteral("城市"), 13, 600, s.onSurface, body));
      headRow->addWidget(overviewSettingsLabel(e, QStringLiteral("%1 / 8").arg(cities.size()), 11, 400, s.onSurfaceVariant, body));
      headRow->addStretch(1);
      auto* add = new OvButton(e, OvButton::Kind::text, QStringLiteral("添加城市"), body);
      add->setObjectName(QStringLiteral("world-city-add"));
      add->setIcon(ovIconPixmap(OvIcon::plus, 16, cities.size() < 8 ? s.primary : colorops::at(s.onSurface, 0.38)));
      add->setEnabled(cities.size() < 8);
      connect(add, &QPushButton::clicked, this, [this] {
        Utils::playVibration();
        _pickingForCity = false;
        _stage = Stage::zones;
        rebuild();
      });
      headRow->addWidget(add);
      col->addLayout(headRow);
      // The cities in one rounded box on the input surface, a thin line between rows.
      auto* list = new QWidget(body);
      list->setObjectName(QStringLiteral("world-city-list"));
      list->setAttribute(Qt::WA_StyledBackground);
      list->setStyleSheet(QStringLiteral("#world-city-list{background:%1;border:1px solid %2;border-radius:12px;}")
                              .arg(colorops::css(OvPanelColors::inputSurface(s, std::nullopt, 1.02)),
                                   colorops::css(colorops::at(s.outlineVariant, 0.4))));
      auto* listColumn = new QVBoxLayout(list);
      listColumn->setContentsMargins(1, 1, 1, 1);
      listColumn->setSpacing(0);
      col->addWidget(list);
      if (cities.isEmpty()) {
        QLabel* none = overviewSettingsLabel(e, QStringLiteral("添加一个城市，开始查看世界时间"), 12, 400, s.onSurfaceVariant, list);
        none->setContentsMargins(12, 14, 12, 14);
        listColumn->addWidget(none);
      }
      for (int i = 0; i < cities.size(); ++i) {
        if (i > 0) {
          auto* line = new QFrame(list);
          line->setObjectName(QStringLiteral("world-city-divider"));
          line->setFixedHeight(1);
          line->setStyleSheet(QStringLiteral("background:%1;").arg(colorops::css(colorops::at(s.outlineVariant, 0.4))));
          listColumn->addWidget(line);
        }
        auto* cityRow = new QWidget(list);
        cityRow->setMinimumHeight(56);
        cityRow->setObjectName(QStringLiteral("world-city-%1").arg(i));
        auto* r = new QHBoxLayout(cityRow);
        r->setContentsMargins(8, 6, 4, 6);
        auto* texts = new QVBoxLayout;
        texts->addWidget(overviewSettingsLabel(e, cities[i].label(), 13, 500, s.onSurface, cityRow));
        texts->addWidget(overviewSettingsLabel(e, cities[i].zone, 11, 400, s.onSurfaceVariant, cityRow));
        r->addLayout(texts, 1);
        // The offset now, and "夏令时" under it while the zone keeps daylight-saving time.
        auto* offsets = new QVBoxLayout;
        offsets->setSpacing(0);
        // In figures of equal width, so the offsets of the rows line up.
        auto* offset = overviewSettingsLabel<OvTabularLabel>(e, overviewZoneOffsetAt(cities[i].zone, overviewSettingsNow(e)), 11,
                                                             400, s.onSurfaceVariant, cityRow);
        offset->setObjectName(QStringLiteral("world-city-offset"));
        offset->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        offsets->addWidget(offset, 0, Qt::AlignRight);
        if (overviewZoneInDaylightTimeAt(cities[i].zone, overviewSettingsNow(e))) {
          QLabel* dst = overviewSettingsLabel(e, QStringLiteral("夏令时"), 10, 500, s.primary, cityRow);
          dst->setObjectName(QStringLiteral("world-city-dst"));
          offsets->addWidget(dst, 0, Qt::AlignRight);
        }
        r->addLayout(offsets);
        const QString label = cities[i].label();
        OvAppBarActionButton* more = nullptr;
        more = new OvAppBarActionButton(e, OvIconSource(QStringLiteral("more_horiz")), [this, i, count = int(cities.size()), cityRow] {
          QList<OvMenuItem> first{{QStringLiteral("edit"), OvIcon::none, std::nullopt, QStringLiteral("编辑城市")}};
          OvMenuItem up{QStringLiteral("up"), OvIcon::none, std::nullopt, QStringLiteral("上移")};
          up.enabled = i > 0;
          OvMenuItem down{QStringLiteral("down"), OvIcon::none, std::nullopt, QStringLiteral("下移")};
          down.enabled = i < count - 1;
          OvMenuItem remove{QStringLiteral("remove"), OvIcon::none, std::nullopt, QStringLiteral("移除城市")};
          remove.destructive = true;
          QPointer<OverviewWorldClockSettings> self(this);
          ContextMenuHelper::showStyledMenu(engine(), this, {{QString(), first}, {QString(), {up, down}}, {QString(), {remove}}},
                                            cityRow->mapToGlobal(QPoint(cityRow->width() - 40, cityRow->height())),
                                            [self, i](std::optional<QVariant> v) {
                                              if (!self || !v) return;
                                              const QString choice = v->toString();
                                              if (choice == QLatin1String("edit")) {
                                                self->edit(i);
                                                return;
                                              }
                                              QList<OverviewWorldCity> list = self->_options.worldCities();
                                              if (i >= list.size()) return;
                                              const OverviewWorldCity c = list.takeAt(i);
                                              if (choice == QLatin1String("up")) list.insert(std::max(0, i - 1), c);
                                              if (choice == QLatin1String("down")) list.insert(std::min<int>(int(list.size()), i + 1), c);
                                              self->update(self->_options.withWorldCities(list));
                                            });
        }, label + QStringLiteral("的更多操作"), {}, cityRow);
        r->addWidget(more);
        cityRow->setToolTip(QStringLiteral("编辑") + label);
        cityRow->installEventFilter(this);
        cityRow->setProperty("cityIndex", i);
        listColumn->addWidget(cityRow);
      }
      // The footnote after its info mark.
      auto* note = new QHBoxLayout;
      note->setSpacing(4);
      auto* mark = new QLabel(body);
      mark->setObjectName(QStringLiteral("world-clock-footnote-icon"));
      mark->setPixmap(ovIconPixmap(OvIcon::info, 11, s.onSurfaceVariant));
      note->addWidget(mark);
      note->addWidget(overviewSettingsLabel(e,
                                   (_item.size == OverviewSize::large
                                        ? QStringLiteral("当地时间与前3个城市")
                                        : QStringLiteral("显示前%1个城市").arg(_item.size == OverviewSize::small ? 1 : 3)) +
                                       QStringLiteral(" · 夏令时自动调整"),
                                   11, 400, s.onSurfaceVariant, body));
      note->addStretch(1);
      col->addLayout(note);
    } else if (_stage == Stage::city) {
      col->addWidget(overviewSettingsLabel(e, QStringLiteral("城市名称"), 13, 500, s.onSurface, body));
      auto* field = new QLineEdit(_name, body);
      field->setObjectName(QStringLiteral("world-city-name"));
      field->setMaxLength(40);
      timeZoneFieldDecoration(e, this, field, QStringLiteral("例如：深圳办公室"));
      connect(field, &QLineEdit::textChanged, this, [this](const QString& t) {
        _name = t;
        _autoName = t.trimmed().isEmpty();
      });
      connect(field, &QLineEdit::returnPressed, this, [this] { save(); });
      col->addWidget(field);
      auto* zoneRow = new QHBoxLayout;
      auto* zoneTexts = new QVBoxLayout;
      zoneTexts->addWidget(overviewSettingsLabel(e, QStringLiteral("时区"), 13, 500, s.onSurface, body));
      zoneTexts->addWidget(overviewSettingsLabel(e, _zone, 11, 400, s.onSurfaceVariant, body));
      zoneRow->addLayout(zoneTexts, 1);
      auto* zoneButton = new OvButton(e, OvButton::Kind::outlined, timeZoneCityName(_zone), body);
      zoneButton->setObjectName(QStringLiteral("world-city-time-zone"));
      connect(zoneButton, &QPushButton::clicked, this, [this] {
        _pickingForCity = true;
        _stage = Stage::zones;
        rebuild();
      });
      zoneRow->addWidget(zoneButton);
      col->addLayout(zoneRow);
      col->addWidget(overviewSettingsLabel(e, overviewZoneOffsetAt(_zone, overviewSettingsNow(e)) + QStringLiteral(" · 夏令时自动调整"), 11, 400,
                                   s.onSurfaceVariant, body));
      auto* buttons = new QHBoxLayout;
      buttons->addStretch(1);
      auto* cancel = new OvButton(e, OvButton::Kind::text, QStringLiteral("取消"), body);
      connect(cancel, &QPushButton::clicked, this, [this] { back(); });
      auto* ok = new OvButton(e, OvButton::Kind::filled, QStringLiteral("确定"), body);
      ok->setObjectName(QStringLiteral("world-city-save"));
      connect(ok, &QPushButton::clicked, this, [this] { save(); });
      buttons->addWidget(cancel);
      buttons->addWidget(ok);
      col->addLayout(buttons);
    } else {
      auto* picker = new TimeZonePickerContent(e, _pickingForCity ? _zone : QString(),
                                               [this](const QString& zone) { selectZone(zone); }, body);
      picker->setObjectName(QStringLiteral("world-city-zones"));
      col->addWidget(picker, 1);
    }
    if (_stage == Stage::zones) {
      body->setParent(this);
      _column->addWidget(body, 1);
    } else {
      col->addStretch(1);
      auto* scroll = new QScrollArea(this);
      scroll->setObjectName(QStringLiteral("world-clock-settings-body"));
      scroll->setFrameShape(QFrame::NoFrame);
      scroll->setWidgetResizable(true);
      scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
      scroll->setWidget(body);
      styleOvScrollArea(e, scroll);
      _column->addWidget(scroll, 1);
    }
    fitStage(header, body);
    if (!keysStay) setFocus();
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonRelease && watched->property("cityIndex").isValid()) {
      edit(watched->property("cityIndex").toInt());
      return true;
    }
    return OvWidget::eventFilter(watched, event);
  }

  OverviewItem _item;
  OverviewOptions _options;
  std::function<void(const OverviewOptions&)> _onChanged;
  std::function<void()> _close;
  QVBoxLayout* _column;
  Stage _stage = Stage::settings;
  bool _pickingForCity = false;
  bool _preview = false;  // the live clock shows under "显示秒"
  int _editIndex = -1;
  QString _zone = QStringLiteral("Etc/UTC");
  QString _name;
  bool _autoName = true;  // the name field holds the automatic name
  Stage _builtStage = Stage::settings;  // the stage the shown widgets were built for
  int _limit;
  int _height = 0;
  int _stageHeight = 0;
  QVariantAnimation _resize;
};

}  // namespace

QWidget* showOverviewSettings(Engine& engine, QWidget* context, const OverviewItem& item, const OverviewOptions& options,
                              const QList<ArrangeItem>& plans, const QString& account,
                              std::function<void(const OverviewOptions&)> onChanged) {
  QWidget* window = context->window();
  const int windowH = window ? window->height() : 720;
  auto holder = std::make_shared<QPointer<OvModalDialog>>();
  auto close = [holder] {
    if (*holder) (*holder)->closeWith(std::nullopt);
  };
  QWidget* panel = nullptr;
  QSize size;
  if (item.kind == OverviewKind::worldClock) {
    // The panel sizes itself per stage.
    panel = new OverviewWorldClockSettings(engine, item, options, std::clamp(windowH - 64, 160, 568), std::move(onChanged),
                                           close, nullptr);
    size = panel->size();
  } else {
    const bool clock = OverviewKinds::isClock(item.kind);
    panel = new OverviewSettingsSheet(engine, item, options, plans, account, std::move(onChanged), close, nullptr);
    size = QSize(clock ? 680 : 560, std::min(clock ? 720 : 600, windowH - 48));
    panel->setFixedSize(size);
  }
  auto* dialog = new OvModalDialog(engine, context, panel, {});
  *holder = dialog;
  dialog->setObjectName(QStringLiteral("overview-settings-dialog"));
  dialog->setCardBounds(QMargins(24, 24, 24, 24), size);
  dialog->open();
  return panel;
}
