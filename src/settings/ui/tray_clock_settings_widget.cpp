#include "settings/ui/tray_clock_settings_widget.h"
#include "common/ui/ov_scroll_bar_style.h"

#include "common/ui/material_icon.h"
#include "common/ui/ov_app_bar_action_button.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_picker_button.h"
#include "common/ui/ov_bool_control.h"
#include "common/ui/ov_segmented_control.h"
#include "engine/engine.h"
#include "picker/ui/color_picker.h"
#include "settings/settings_manager.h"
#include "common/ui/setting_rows.h"
#include "time/date_time.h"
#include "utils/color_ops.h"
#include "utils/log.h"

#include <QDialog>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

namespace tray_clock_settings_detail {

const std::pair<const char*, const char*> kWeights[] = {
    {"超细", "ultraLight"}, {"细", "thin"},     {"轻", "light"},  {"常规", "regular"}, {"中等", "medium"},
    {"半粗", "semibold"},   {"粗", "bold"},     {"特粗", "heavy"}, {"极粗", "black"}};

// The shown name of a weight value; an unknown value reads as itself.
QString weightName(const QString& value) {
  for (const auto& [name, v] : kWeights)
    if (value == QLatin1String(v)) return QString::fromUtf8(name);
  return value;
}

// A preset: its preview lines at the sample moment, framed; the selected one tinted.
class PresetCard final : public QAbstractButton {
 public:
  PresetCard(Engine& engine, const TrayClockPreset& preset, QWidget* parent)
      : QAbstractButton(parent), _engine(engine), _preset(preset) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(58);
    setMinimumWidth(96);
    // The preview lines: 10 semibold.
    QFont lines = font();
    lines.setPixelSize(10);
    lines.setWeight(QFont::DemiBold);
    setFont(lines);
    const QString text = TrayClockManager::formatPreview(preset.format, TrayClockSettingsWidget::previewNow());
    for (const QString& line : text.split(u'\n')) _lines << line.trimmed();
    setAccessibleName(_lines.join(u' '));
  }
  // The width that shows the longest line whole.
  [[nodiscard]] int neededWidth() const {
    const QFontMetricsF m(lineFont());
    double widest = 0;
    for (const QString& line : _lines) widest = std::max(widest, m.horizontalAdvance(line));
    return int(std::ceil(widest)) + 18;
  }
  [[nodiscard]] QFont lineFont() const { return font(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    const ColorScheme& s = _engine.get<ThemeProvider>().scheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    QColor tint = s.primary;
    tint.setAlphaF(0.08f);
    QColor faint = s.outline;
    faint.setAlphaF(0.35f);
    p.setBrush(isChecked() ? tint : QColor(Qt::transparent));
    p.setPen(QPen(isChecked() ? s.primary : faint, isChecked() ? 1.5 : 1));
    p.drawRoundedRect(box, 8, 8);
    const QFont f = lineFont();
    p.setFont(f);
    p.setPen(s.onSurface);
    const QFontMetricsF m(f);
    const double lineHeight = m.height() + 2;
    double y = box.center().y() - lineHeight * _lines.size() / 2;
    const Qt::Alignment align = _preset.alignment == QLatin1String("left")    ? Qt::AlignLeft
                                : _preset.alignment == QLatin1String("right") ? Qt::AlignRight
                                                                              : Qt::AlignHCenter;
    for (const QString& line : _lines) {
      p.drawText(QRectF(box.left() + 8, y, box.width() - 16, lineHeight), align | Qt::AlignVCenter,
                 m.elidedText(line, Qt::ElideRight, box.width() - 16));
      y += lineHeight;
    }
  }

 private:
  Engine& _engine;
  TrayClockPreset _preset;
  QStringList _lines;
};

// The presets in as many columns (3, 2 or 1) as show every card's lines whole.
class PresetGrid final : public QWidget {
 public:
  explicit PresetGrid(QWidget* parent) : QWidget(parent) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }
  void add(PresetCard* card) {
    card->setParent(this);
    _cards << card;
  }
  [[nodiscard]] bool hasHeightForWidth() const override { return true; }
  [[nodiscard]] int heightForWidth(int width) const override {
    const int rows = int((_cards.size() + columnsFor(width) - 1) / columnsFor(width));
    return rows * kCardHeight + std::max(0, rows - 1) * kSpacing;
  }
  [[nodiscard]] QSize sizeHint() const override { return {3 * 120 + 2 * kSpacing, heightForWidth(3 * 120 + 2 * kSpacing)}; }
  // As narrow as one column; as high as the columns at its width take.
  [[nodiscard]] QSize minimumSizeHint() const override { return {96, heightForWidth(std::max(width(), 96))}; }

 protected:
  void resizeEvent(QResizeEvent*) override {
    const int columns = columnsFor(width());
    const int cardWidth = (width() - (columns - 1) * kSpacing) / columns;
    for (int i = 0; i < _cards.size(); ++i)
      _cards[i]->setGeometry((i % columns) * (cardWidth + kSpacing), (i / columns) * (kCardHeight + kSpacing), cardWidth,
                             kCardHeight);
  }

 private:
  static constexpr int kCardHeight = 58;
  static constexpr int kSpacing = 8;
  [[nodiscard]] int columnsFor(int width) const {
    int needed = 0;
    for (const PresetCard* card : _cards) needed = std::max(needed, card->neededWidth());
    int columns = 3;
    while (columns > 1 && columns * needed + (columns - 1) * kSpacing > width) --columns;
    return columns;
  }
  QList<PresetCard*> _cards;
};

QLabel* label(const QString& text, int px, int weight, const QColor& color) {
  auto* l = new QLabel(text);
  QFont f = l->font();
  f.setPixelSize(px);
  f.setWeight(QFont::Weight(weight));
  l->setFont(f);
  QPalette pal = l->palette();
  pal.setColor(QPalette::WindowText, color);
  l->setPalette(pal);
  return l;
}

QColor muted(const ColorScheme& s) {
  QColor c = s.onSurface;
  c.setAlphaF(0.6f);
  return c;
}

}  // namespace tray_clock_settings_detail

using namespace tray_clock_settings_detail;

const QList<TrayClockPreset>& TrayClockSettingsWidget::presets() {
  static const QList<TrayClockPreset> all = {
      {QStringLiteral("M月d日(ND)\nddd HH:mm:ss"), QStringLiteral("center")},
      {QStringLiteral("ddd HH:mm:ss tt\\nM月d日 NL"), QStringLiteral("center")},
      {QStringLiteral("tt hh:mm:ss\\nM月d日 ddd"), QStringLiteral("center")},
      {QStringLiteral("yyyy年M月d日 ddd\nNL HH:mm:ss"), QStringLiteral("center")},
      {QStringLiteral("HH:mm ddd TQ(TEMR)\\nM月d日 NL"), QStringLiteral("center")},
      {QStringLiteral("yyyy/MM/dd ddd\\nHH:mm:ss tt"), QStringLiteral("center")},
  };
  return all;
}

DateTime TrayClockSettingsWidget::previewNow() { return DateTime::local(2026, 2, 24, 12, 25, 31); }

TrayClockSettingsWidget::TrayClockSettingsWidget(Engine& engine, QWidget* parent) : OvWidget(engine, parent) {
  const TrayClockManager& clock = engine.get<TrayClockManager>();
  _fontSize = clock.fontSize;
  _fontWeight = clock.fontWeight;
  _color = clock.color;
  _lineSpacing = clock.lineSpacing;
  _alignment = clock.alignment;
  _showIconOnly = clock.showIconOnly;
  _iconMode = clock.iconMode;
  for (int i = 0; i < presets().size(); ++i)
    if (presets()[i].format == clock.titleFormat) {
      _preset = i;
      break;
    }
  _debounce.setSingleShot(true);
  _debounce.setInterval(formatDebounceMs);
  connect(&_debounce, &QTimer::timeout, this, &TrayClockSettingsWidget::apply);
  build();
  _field->setText(clock.titleFormat);
  refreshControls();
}

TrayClockSettingsWidget::~TrayClockSettingsWidget() { leave(); }

void TrayClockSettingsWidget::build() {
  const ColorScheme& s = scheme();
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(24, 20, 24, 24);
  column->setSpacing(10);
  auto section = [&](const QString& title) {
    QLabel* l = label(title, 12, 600, s.primary);
    column->addSpacing(6);
    column->addWidget(l);
  };

  section(QStringLiteral("显示方式"));
  auto* onlyRow = new QHBoxLayout;
  auto* onlyText = new QVBoxLayout;
  onlyText->addWidget(label(QStringLiteral("只显示托盘图标"), 13, 600, s.onSurface));
  onlyText->addWidget(label(QStringLiteral("开启后菜单栏仅保留托盘图标，不显示任何时钟文字"), 12, 400, muted(s)));
  onlyRow->addLayout(onlyText, 1);
  _iconOnly = new OvBoolControl(engine(), _showIconOnly, [this](bool on) {
    _showIconOnly = on;
    refreshControls();
    apply();
  });
  _iconOnly->setSemanticLabel(QStringLiteral("只显示托盘图标"));
  onlyRow->addWidget(_iconOnly);
  column->addLayout(onlyRow);

  _iconStyle = new QWidget;
  auto* styleRow = new QHBoxLayout(_iconStyle);
  styleRow->setContentsMargins(0, 0, 0, 0);
  auto* styleText = new QVBoxLayout;
  styleText->addWidget(label(QStringLiteral("图标样式"), 13, 600, s.onSurface));
  styleText->addWidget(label(QStringLiteral("选择logo 或日期图标"), 12, 400, muted(s)));
  styleRow->addLayout(styleText, 1);
  QList<OvSegmentedOption> modes;
  modes << OvSegmentedOption{int(TrayClockIconMode::logo), QStringLiteral("固定"), QStringLiteral("apps_outlined"),
                             QStringLiteral("固定显示应用 logo")};
  modes << OvSegmentedOption{int(TrayClockIconMode::date), QStringLiteral("日期"), QStringLiteral("calendar_today"),
                             QStringLiteral("动态显示今天的日期数字")};
  _iconSegments = new OvSegmentedControl(engine(), modes, int(_iconMode), [this](const QVariant& v) {
    _iconMode = TrayClockIconMode(v.toInt());
    _iconSegments->setValue(v);
    apply();
  });
  styleRow->addWidget(_iconSegments);
  column->addWidget(_iconStyle);

  // Everything about the title, hidden while only the icon shows.
  _titleSections = new QWidget;
  auto* title = new QVBoxLayout(_titleSections);
  title->setContentsMargins(0, 0, 0, 0);
  title->setSpacing(10);
  auto titleSection = [&](const QString& text) {
    title->addSpacing(6);
    title->addWidget(label(text, 12, 600, s.primary));
  };
  titleSection(QStringLiteral("常用样式"));
  auto* grid = new PresetGrid(this);
  for (int i = 0; i < presets().size(); ++i) grid->add(static_cast<PresetCard*>(presetCard(i)));
  title->addWidget(grid);

  titleSection(QStringLiteral("自定义代码"));
  auto* formatRow = new QHBoxLayout;
  _field = new QLineEdit;
  _field->setPlaceholderText(QStringLiteral("MM月dd日 ddd\\nHH:mm:ss"));
  _field->setObjectName(QStringLiteral("tray_clock_format"));
  _field->setMinimumHeight(40);
  styleOvLineEdit(engine(), _field);
  _field->installEventFilter(this);
  auto* restore = _field->addAction(QIcon(ovIconPixmap(QStringLiteral("refresh"), 18, s.onSurfaceVariant)),
                                    QLineEdit::TrailingPosition);
  restore->setObjectName(QStringLiteral("tray_clock_restore_format"));
  restore->setToolTip(QStringLiteral("切换为自定义并恢复默认格式"));
  restore->setText(QStringLiteral("切换为自定义并恢复默认格式"));
  connect(restore, &QAction::triggered, this, &TrayClockSettingsWidget::restoreDefaultFormat);
  connect(_field, &QLineEdit::textEdited, this, [this] {
    _preset.reset();
    refreshControls();
    applyFormatDebounced();
  });
  connect(_field, &QLineEdit::returnPressed, this, [this] {
    _debounce.stop();
    apply();
  });
  formatRow->addWidget(_field, 1);
  auto* help = OvAppBarActionButton::icon(engine(), OvIcon::help, [this] { showFormatHelp(); },
                                          QStringLiteral("格式代码说明"));
  help->setObjectName(QStringLiteral("tray_clock_help"));
  formatRow->addWidget(help);
  title->addLayout(formatRow);

  // A slider over half points; a drag applies when it is let go.
  auto slider = [this](double min, double value, QLabel*& shown, std::function<void(double)> set) {
    auto* row = new QHBoxLayout;
    auto* sl = new QSlider(Qt::Horizontal);
    sl->setRange(0, 24);
    sl->setFixedSize(120, 32);
    sl->setValue(int(std::lround((value - min) * 2)));
    shown = label(QString::number(value, 'f', 1) + QStringLiteral(" pt"), 12, 400, scheme().onSurface);
    QLabel* valueLabel = shown;
    connect(sl, &QSlider::valueChanged, this, [this, sl, min, valueLabel, set](int v) {
      const double points = min + v / 2.0;
      set(points);
      valueLabel->setText(QString::number(points, 'f', 1) + QStringLiteral(" pt"));
      if (!sl->isSliderDown()) apply();
    });
    connect(sl, &QSlider::sliderReleased, this, &TrayClockSettingsWidget::apply);
    row->addWidget(sl);
    row->addWidget(valueLabel);
    row->addStretch(1);
    return std::pair{row, sl};
  };
  titleSection(QStringLiteral("字体"));
  title->addWidget(label(QStringLiteral("字号"), 13, 400, s.onSurface));
  auto [sizeRow, sizeSlider] = slider(6, _fontSize, _sizeValue, [this](double v) { _fontSize = v; });
  _size = sizeSlider;
  title->addLayout(sizeRow);
  title->addWidget(label(QStringLiteral("字重"), 13, 400, s.onSurface));
  QList<OvPickerItem> weights;
  for (const auto& [name, value] : kWeights) weights << OvPickerItem{QString::fromLatin1(value), QString::fromUtf8(name)};
  _weight = makeSettingPicker(engine(), weightName(_fontWeight), weights, _fontWeight, [this](const QString& key) {
    _fontWeight = key;
    _weight->setLabel(weightName(key), key);
    apply();
  });
  _weight->setObjectName(QStringLiteral("tray_clock_weight"));
  OvPickerButton::Options weightOptions;
  weightOptions.minWidth = 120;
  weightOptions.maxWidth = 120;
  weightOptions.menuWidth = 120;
  weightOptions.height = 32;
  weightOptions.dropDown = true;
  _weight->setOptions(weightOptions);
  title->addWidget(_weight, 0, Qt::AlignLeft);

  titleSection(QStringLiteral("间距与对齐"));
  title->addWidget(label(QStringLiteral("行间距"), 13, 400, s.onSurface));
  auto [spacingRow, spacingSlider] = slider(-6, _lineSpacing, _spacingValue, [this](double v) { _lineSpacing = v; });
  _spacing = spacingSlider;
  title->addLayout(spacingRow);
  title->addWidget(label(QStringLiteral("对齐"), 13, 400, s.onSurface));
  auto* alignRow = new QHBoxLayout;
  const std::pair<const char*, const char*> aligns[] = {{"left", "左"}, {"center", "中"}, {"right", "右"}};
  for (const auto& [value, tip] : aligns) {
    auto* b = new QToolButton;
    b->setCheckable(true);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setObjectName(QString::fromLatin1(value));
    b->setToolTip(QString::fromUtf8(tip));
    b->setAccessibleName(QString::fromUtf8(tip));
    b->setIconSize(QSize(18, 18));
    b->setFixedSize(36, 32);
    connect(b, &QToolButton::clicked, this, [this, v = QString::fromLatin1(value)] {
      _alignment = v;
      refreshControls();
      apply();
    });
    alignRow->addWidget(b);
    _alignButtons << b;
  }
  alignRow->addStretch(1);
  title->addLayout(alignRow);

  titleSection(QStringLiteral("文字颜色"));
  _colors = new ColorPickerRow(
      engine(), _color ? QColor::fromRgba(*_color) : QColor(Qt::white),
      [this](const QColor& c) {
        _color = c.rgba();
        _colors->setSelectedColor(c);
        apply();
      },
      this);
  title->addWidget(_colors);
  column->addWidget(_titleSections);
  column->addStretch(1);

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->addWidget(makeSettingsScroll(engine(), content));
  styleControls();
}

// The sliders and the alignment buttons in the theme's colours: a thin track with a
// round thumb, and the chosen alignment on a light tint of the primary colour.
void TrayClockSettingsWidget::styleControls() {
  const ColorScheme& s = scheme();
  const QString slider = QStringLiteral(
                             "QSlider::groove:horizontal { height: 3px; background: %1; border-radius: 1px; }"
                             "QSlider::sub-page:horizontal { background: %2; border-radius: 1px; }"
                             "QSlider::handle:horizontal { width: 16px; height: 16px; margin: -7px 0;"
                             " border-radius: 8px; background: %2; }")
                             .arg(colorops::at(s.primary, 0.25).name(QColor::HexArgb), s.primary.name());
  for (QSlider* sl : {_size, _spacing})
    if (sl) sl->setStyleSheet(slider);
  const std::pair<const char*, const char*> icons[] = {
      {"left", "format_align_left"}, {"center", "format_align_center"}, {"right", "format_align_right"}};
  for (QToolButton* b : _alignButtons) {
    for (const auto& [value, icon] : icons)
      if (b->objectName() == QLatin1String(value))
        b->setIcon(QIcon(ovIconPixmap(QString::fromLatin1(icon), 18, b->isChecked() ? s.primary : s.onSurfaceVariant)));
    b->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 8px; background: transparent; }"
                                    "QToolButton:hover { background: %1; }"
                                    "QToolButton:checked { background: %2; }")
                         .arg(colorops::at(s.onSurface, 0.06).name(QColor::HexArgb),
                              colorops::at(s.primary, 0.14).name(QColor::HexArgb)));
  }
}

void TrayClockSettingsWidget::themeChanged() {
  OvWidget::themeChanged();
  styleControls();
}

QWidget* TrayClockSettingsWidget::presetCard(int index) {
  auto* card = new PresetCard(engine(), presets()[index], this);
  card->setObjectName(QStringLiteral("tray_clock_preset_%1").arg(index + 1));
  connect(card, &QAbstractButton::clicked, this, [this, index] { selectPreset(index); });
  _presetCards << card;
  return card;
}

QAbstractButton* TrayClockSettingsWidget::alignmentButton(const QString& alignment) const {
  for (QToolButton* b : _alignButtons)
    if (b->objectName() == alignment) return b;
  return nullptr;
}

void TrayClockSettingsWidget::selectPreset(int index) {
  if (index < 0 || index >= presets().size()) return;
  _debounce.stop();
  _preset = index;
  const TrayClockPreset& p = presets()[index];
  _alignment = p.alignment;
  _fontSize = p.fontSize;
  _lineSpacing = p.lineSpacing;
  // The field keeps its text, for when the user returns to a custom format.
  refreshControls();
  apply();
}

void TrayClockSettingsWidget::refreshControls() {
  _iconOnly->setValue(_showIconOnly);
  _iconStyle->setVisible(_showIconOnly);
  _titleSections->setVisible(!_showIconOnly);
  for (int i = 0; i < _presetCards.size(); ++i) _presetCards[i]->setChecked(_preset == i);
  _field->setReadOnly(_preset.has_value());
  const QSignalBlocker b1(_size), b2(_spacing);
  _size->setValue(int(std::lround((_fontSize - 6) * 2)));
  _sizeValue->setText(QString::number(_fontSize, 'f', 1) + QStringLiteral(" pt"));
  _spacing->setValue(int(std::lround((_lineSpacing + 6) * 2)));
  _spacingValue->setText(QString::number(_lineSpacing, 'f', 1) + QStringLiteral(" pt"));
  for (QToolButton* b : _alignButtons) b->setChecked(b->objectName() == _alignment);
  styleControls();
}

bool TrayClockSettingsWidget::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _field) {
    // A tap on the read-only field of a preset returns to the custom format.
    if (event->type() == QEvent::MouseButtonPress && _preset) {
      _preset.reset();
      refreshControls();
      apply();
    } else if (event->type() == QEvent::FocusOut && !_preset && !_left) {
      _debounce.stop();
      apply();
    }
  }
  return OvWidget::eventFilter(watched, event);
}

void TrayClockSettingsWidget::apply() {
  const QString format = _preset ? presets()[*_preset].format : _field->text().trimmed();
  logLine(QStringLiteral("[TrayClockSettings] _apply() — iconMode=%1 showIconOnly=%2 format=%3 fontSize=%4 "
                         "fontWeight=%5 lineSpacing=%6 alignment=%7 color=%8")
              .arg(TrayClockManager::iconModeName(_iconMode), _showIconOnly ? QStringLiteral("true") : QStringLiteral("false"),
                   format)
              .arg(_fontSize)
              .arg(_fontWeight)
              .arg(_lineSpacing)
              .arg(_alignment, _color ? QString::number(*_color, 16) : QStringLiteral("none")));
  auto& clock = engine().get<TrayClockManager>();
  clock.fontSize = _fontSize;
  clock.fontWeight = _fontWeight;
  // No colour stays no colour (the panel's own) until one is picked.
  clock.color = _color;
  clock.lineSpacing = _lineSpacing;
  clock.alignment = _alignment;
  clock.showIconOnly = _showIconOnly;
  clock.iconMode = _iconMode;
  clock.titleFormat = format;
  auto& settings = engine().get<SettingsManager>();
  if (settings.enableTrayIcon()) clock.applyStyleAndNotifyPopup();
  settings.notifyChanged();
}

void TrayClockSettingsWidget::applyFormatDebounced() { _debounce.start(); }

void TrayClockSettingsWidget::restoreDefaultFormat() {
  _debounce.stop();
  _preset.reset();
  _field->setText(TrayClockManager::defaultTitleFormat);
  _field->setCursorPosition(int(_field->text().size()));
  refreshControls();
  apply();
}

void TrayClockSettingsWidget::leave() {
  if (_left) return;
  _left = true;
  _debounce.stop();
  if (!_preset && _field->text().trimmed() != engine().get<TrayClockManager>().titleFormat) apply();
}

void TrayClockSettingsWidget::showFormatHelp() {
  if (_help) {
    _help->raise();
    return;
  }
  struct Row {
    const char* token;
    const char* text;
  };
  struct Group {
    const char* title;
    QList<Row> rows;
  };
  const QList<Group> groups = {
      {"日期 / 时间",
       {{"yyyy", "四位年份，如 2026"}, {"yy", "两位年份，如 26"},     {"y", "两位年份，如 26"},
        {"MM", "两位月份，如 02"},     {"M", "月字，如 2"},           {"MMM", "月份缩写，如 二月"},
        {"MMMM", "月份全称，如 二月"}, {"dd", "两位日期，如 08"},     {"d", "日字，如 8"},
        {"ddd", "星期缩写，如 周一"},  {"dddd", "星期全称，如 星期一"}, {"ww", "两位年内周数，如 08"},
        {"w", "年内周数，如 8"},       {"HH", "两位 24h 小时，如 09"}, {"H", "24h 小时，如 9"},
        {"hh", "两位 12h 小时，如 09"}, {"h", "12h 小时，如 9"},        {"mm", "两位分钟，如 05"},
        {"m", "分钟，如 5"},           {"ss", "两位秒，如 03"},        {"s", "秒，如 3"},
        {"tt", "上午 / 下午"},         {"t", "上 / 下"}}},
      {"农历 / 节气 / 节日",
       {{"NL", "农历日期，如 正月初一"}, {"NY", "农历年干支，如 甲午"}, {"NM", "农历月份，如 正月"},
        {"ND", "农历日，如 初一"},       {"NH", "当前时辰，如 午时"},   {"SX", "生肖，如 蛇"},
        {"JQ", "今日节气（非节气日为空）"}, {"NJ", "今日农历节日（无则空）"}, {"JJ", "今日公历节日（无则空）"},
        {"GJ", "今日国际节日（无则空）"}}},
      {"倒数",
       {{"JRDS", "最近节日倒数，如 春节(5天)"}, {"JQDS", "最近节气倒数，如 惊蛰(4天)"},
        {"SRDS", "最近生日倒数，如 张三 10岁生日(12天)"}, {"JNDS", "最近纪念日倒数，如 结婚 3周年纪念日(30天)"}}},
      {"天气",
       {{"CS", "城市名称，如 上海"}, {"TQ", "天气状况，如 晴"}, {"TEM", "实时温度，如 18°"},
        {"TEM1", "今日最高温，如 25°"}, {"TEM2", "今日最低温，如 12°"}, {"TEMR", "温度范围（低~高°），如 12~25°"},
        {"AIR", "空气质量等级+数值，如 良(42)"}}},
      {"其他", {{"\\n", "换行"}, {"*文字*", "保护区，内部字符不转义"}, {"daysUntil(MM-dd)", "距目标日期天数"}}},
  };
  const ColorScheme& s = scheme();
  auto* dialog = new QDialog(window());
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setObjectName(QStringLiteral("tray_clock_help_dialog"));
  dialog->setWindowTitle(QStringLiteral("格式代码说明"));
  auto* root = new QVBoxLayout(dialog);
  root->addWidget(label(QStringLiteral("格式代码说明"), 15, 600, s.onSurface));
  auto* body = new QWidget;
  auto* list = new QVBoxLayout(body);
  list->setContentsMargins(0, 0, 8, 0);
  QColor chip = s.onSurface;
  chip.setAlphaF(0.08f);
  for (const Group& g : groups) {
    list->addWidget(label(QString::fromUtf8(g.title), 11, 600, s.primary));
    auto* table = new QGridLayout;
    table->setHorizontalSpacing(12);
    table->setVerticalSpacing(4);
    for (int r = 0; r < g.rows.size(); ++r) {
      QLabel* token = label(QString::fromUtf8(g.rows[r].token), 12, 400, s.onSurface);
      token->setStyleSheet(QStringLiteral("QLabel { font-family: monospace; background: %1; border-radius: 4px; padding: 1px 6px; }")
                               .arg(chip.name(QColor::HexArgb)));
      table->addWidget(token, r, 0, Qt::AlignLeft);
      table->addWidget(label(QString::fromUtf8(g.rows[r].text), 12, 400, QColor(0x88, 0x88, 0x88)), r, 1);
    }
    table->setColumnStretch(1, 1);
    list->addLayout(table);
    list->addSpacing(8);
  }
  auto* scroll = new QScrollArea;
  styleOvScrollBars(engine(), scroll);
  scroll->setWidget(body);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setFixedSize(420, 380);
  root->addWidget(scroll);
  auto* close = new QPushButton(QStringLiteral("关闭"));
  connect(close, &QPushButton::clicked, dialog, &QDialog::close);
  root->addWidget(close, 0, Qt::AlignRight);
  _help = dialog;
  dialog->open();
}
