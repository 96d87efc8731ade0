#include "settings/ui/appearance_settings_widget.h"

#include "app/theme/app_color_preset.h"
#include "app/theme/app_image_theme_preset.h"
#include "app/theme/theme_provider.h"
#include "calendar/event/event_store_ports.h"
#include "common/ov_panel_colors.h"
#include "common/ov_selector_style.h"
#include "common/ui/material_icon.h"
#include "common/ui/ov_paint.h"
#include "common/ui/ov_segmented_control.h"
#include "common/ui/ov_tween.h"
#include "common/ui/setting_rows.h"
#include "engine/engine.h"
#include "home_widgets/widget_manager.h"
#include "settings/calendar_event_color_mode.h"
#include "settings/popup_apply_settings.h"
#include "settings/settings_manager.h"
#include "utils/color_ops.h"
#include "utils/utils_app.h"

#include <QAbstractButton>
#include <QFutureWatcher>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QSlider>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <limits>

namespace appearance_settings_detail {

const QStringList kStepLabels = {QStringLiteral("较小"), QStringLiteral("小"), QStringLiteral("默认"),
                                 QStringLiteral("大"), QStringLiteral("较大")};
const QStringList kWeightLabels = {QStringLiteral("较细"), QStringLiteral("细"), QStringLiteral("默认"),
                                   QStringLiteral("粗"), QStringLiteral("较粗")};

const ColorScheme& presetScheme(const AppColorPreset& preset, bool dark) { return dark ? preset.dark : preset.light; }

QColor orFallback(const QColor& c, const QColor& fallback) { return c.isValid() ? c : fallback; }

// The surface of the miniature cards: the surface when light; when dark the main panel
// moved 58 % toward the low surface container.
QColor previewCardSurface(const ColorScheme& s) {
  if (!s.isDark()) return s.surface;
  return colorops::mix(OvPanelColors::desktopMainPanel(s), orFallback(s.surfaceContainerLow, s.surface), 0.58);
}

QLabel* sectionTitle(OvWidget& owner, const QString& text) {
  auto* label = new QLabel(text);
  label->setFont(owner.uiFont(13.5, 700));
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, colorops::at(owner.scheme().onSurface, 0.5));
  label->setPalette(p);
  label->setContentsMargins(0, 16, 0, 8);
  return label;
}

// The preview at the top: a miniature of the app in the chosen preset, its name,
// the brightness mode and four colour dots.
class PreviewCard final : public OvWidget {
 public:
  PreviewCard(Engine& engine, QString title, QString mode, const AppColorPreset& preset)
      : OvWidget(engine), _title(std::move(title)), _mode(std::move(mode)), _preset(preset) {
    setObjectName(QStringLiteral("appearance_preview"));
    setFixedHeight(132);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const ColorScheme& now = scheme();
    const ColorScheme& ps = presetScheme(_preset, now.isDark());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
    QLinearGradient wash(0, 0, width(), height());
    wash.setColorAt(0, colorops::at(now.primary, 0.12));
    wash.setColorAt(1, colorops::at(now.primary, 0.04));
    p.fillPath(card, wash);
    p.setPen(QPen(colorops::at(now.outlineVariant, 0.6), 1));
    p.drawPath(card);

    // The miniature app in the left two fifths.
    const QRectF mini(16, (height() - 80) / 2.0, width() * 0.4 - 24, 80);
    QPainterPath miniPath;
    miniPath.addRoundedRect(mini, 10, 10);
    p.save();
    p.setClipPath(miniPath);
    p.fillRect(mini, OvPanelColors::desktopMainPanel(ps));
    p.fillRect(QRectF(mini.left(), mini.top(), 10, mini.height()), orFallback(ps.primaryContainer, ps.primary));
    const QRectF side(mini.left() + 10, mini.top(), 24, mini.height());
    p.fillRect(side, orFallback(ps.secondaryContainer, ps.secondary));
    for (int i = 0; i < 3; ++i)
      p.fillRect(QRectF(side.left() + 5, side.top() + 10 + i * 10, 14, 4),
                 i == 0 ? ps.primary : colorops::at(ps.onSurface, 0.2));
    const double cw = (mini.right() - side.right() - 12) / 2.0;
    for (int i = 0; i < 4; ++i) {
      const QRectF c(side.right() + 4 + (i % 2) * (cw + 4), mini.top() + 6 + (i / 2) * 36, cw, 32);
      QPainterPath cp;
      cp.addRoundedRect(c, 5, 5);
      p.fillPath(cp, previewCardSurface(ps));
      const bool event = i == 3;
      p.setBrush(event ? ps.primary : colorops::at(ps.onSurface, 0.25));
      p.setPen(Qt::NoPen);
      p.drawEllipse(QPointF(c.left() + 7, c.top() + 9), 3, 3);
      p.fillRect(QRectF(c.left() + 13, c.top() + 7, c.width() - 18, 4), colorops::at(ps.onSurface, 0.15));
      if (event) p.fillRect(QRectF(c.left() + 5, c.top() + 18, c.width() * 0.6, 5), colorops::at(ps.primary, 0.3));
    }
    p.restore();

    // Title, mode and dots in the right three fifths.
    const double x = width() * 0.4 + 8;
    p.setFont(uiFont(20, 700));
    p.setPen(ps.primary);
    p.drawText(QRectF(x, 22, width() - x - 16, 30), Qt::AlignLeft | Qt::AlignVCenter,
               p.fontMetrics().elidedText(_title, Qt::ElideRight, int(width() - x - 16)));
    p.setFont(uiFont(13));
    p.setPen(colorops::at(now.onSurface, 0.65));
    p.drawText(QRectF(x, 54, width() - x - 16, 22), Qt::AlignLeft | Qt::AlignVCenter, _mode);
    double dx = x;
    const QColor dots[] = {orFallback(ps.primaryContainer, ps.primary), orFallback(ps.secondaryContainer, ps.secondary),
                           OvPanelColors::desktopMainPanel(ps)};
    for (const QColor& c : dots) {
      p.setBrush(c);
      p.setPen(QPen(colorops::at(now.outline, 0.4), 0.8));
      p.drawEllipse(QRectF(dx, 88, 14, 14));
      dx += 22;
    }
    p.setBrush(ps.primary);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(dx, 86, 18, 18));
  }

 private:
  QString _title;
  QString _mode;
  const AppColorPreset& _preset;
};

// One of the two theme tabs: icon, label and caption. The tabs' track paints the
// selection under it; `selectedness` (0 to 1) is how far the tab is chosen.
class ThemeKindTab final : public QAbstractButton {
 public:
  ThemeKindTab(OvWidget& owner, QString label, QString caption, QString icon, std::function<double()> selectedness)
      : _owner(owner), _caption(std::move(caption)), _icon(std::move(icon)), _selectedness(std::move(selectedness)) {
    setText(label);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(58);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const ColorScheme& s = _owner.scheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double t = std::clamp(_selectedness(), 0.0, 1.0);
    // The chosen kind in the primary's tone that reads on the selection.
    const QColor chosen = colorops::readableOn(
        s.primary, colorops::over(OvSelectorStyle::selection(s), colorops::opaque(s.surface)));
    paintMaterialIcon(p, _icon, QRectF(14, (height() - 22) / 2.0, 22, 22),
                      colorops::mix(colorops::at(s.onSurface, 0.55), chosen, t));
    p.setFont(_owner.uiFont(14, t >= 0.5 ? 700 : 500));
    p.setPen(colorops::mix(colorops::at(s.onSurface, 0.7), chosen, t));
    p.drawText(QRectF(46, 9, width() - 52, 22), Qt::AlignLeft | Qt::AlignVCenter, text());
    p.setFont(_owner.uiFont(11.5));
    // The caption reads on the track (or the selection over it) on the card.
    QColor ground = colorops::over(OvSelectorStyle::track(s), colorops::opaque(s.surface));
    if (t >= 0.5) ground = colorops::over(OvSelectorStyle::selection(s), ground);
    p.setPen(colorops::readableOn(colorops::at(s.onSurface, 0.5), ground));
    p.drawText(QRectF(46, 30, width() - 52, 18), Qt::AlignLeft | Qt::AlignVCenter,
               p.fontMetrics().elidedText(_caption, Qt::ElideRight, width() - 52));
  }

 private:
  OvWidget& _owner;
  QString _caption;
  QString _icon;
  std::function<double()> _selectedness;
};

// The two theme tabs on one track. The selection slides from one tab to the
// other over the selector duration; the section keeps this widget when it
// rebuilds, so a change runs to its end.
class ThemeKindTabs final : public OvWidget {
 public:
  using Kind = AppearanceSettingsWidget::ThemeKind;
  ThemeKindTabs(Engine& engine, Kind kind, std::function<void(Kind)> onChosen) : OvWidget(engine) {
    setObjectName(QStringLiteral("appearance_theme_kind_tabs"));
    _slide = new OvTween(this, [this] { updateAll(); }, ovEaseOutCubic());
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(4);
    _color = new ThemeKindTab(*this, QStringLiteral("纯色主题"), QStringLiteral("配色与明暗模式"),
                              QStringLiteral("palette_outlined"), [this] { return 1 - _slide->value(); });
    _color->setObjectName(QStringLiteral("appearance_theme_kind_color"));
    _image = new ThemeKindTab(*this, QStringLiteral("图片主题"), QStringLiteral("背景图片与配套配色"),
                              QStringLiteral("image_outlined"), [this] { return _slide->value(); });
    _image->setObjectName(QStringLiteral("appearance_theme_kind_image"));
    row->addWidget(_color, 1);
    row->addWidget(_image, 1);
    connect(_color, &QAbstractButton::clicked, this, [this, onChosen] {
      _color->setChecked(_kind == Kind::color);  // the section decides
      onChosen(Kind::color);
    });
    connect(_image, &QAbstractButton::clicked, this, [this, onChosen] {
      _image->setChecked(_kind == Kind::image);
      onChosen(Kind::image);
    });
    _kind = kind;
    _color->setChecked(kind == Kind::color);
    _image->setChecked(kind == Kind::image);
    _slide->jumpTo(kind == Kind::image ? 1 : 0);
  }
  // Marks `kind`; a change slides the selection there.
  void setKind(Kind kind) {
    _color->setChecked(kind == Kind::color);
    _image->setChecked(kind == Kind::image);
    if (kind == _kind) return;
    _kind = kind;
    _slide->animateTo(kind == Kind::image ? 1 : 0, OvSelectorStyle::duration(themes().animationsEnabled()));
  }
  // 0 with the colour tab chosen, 1 with the picture tab; between while it slides.
  [[nodiscard]] double position() const { return _slide->value(); }
  // Where the selection is painted, in this widget's coordinates.
  [[nodiscard]] QRectF selectionRect() const {
    const QRectF from = QRectF(_color->geometry()).adjusted(1, 1, -1, -1);
    const QRectF to = QRectF(_image->geometry()).adjusted(1, 1, -1, -1);
    const double t = _slide->value();
    return QRectF(from.x() + (to.x() - from.x()) * t, from.y(), from.width() + (to.width() - from.width()) * t,
                  from.height());
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath track;
    track.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 13, 13);
    p.fillPath(track, OvSelectorStyle::track(scheme()));
    p.setPen(QPen(OvSelectorStyle::trackBorder(scheme()), 1));
    p.drawPath(track);
    QPainterPath selection;
    selection.addRoundedRect(selectionRect(), 10, 10);
    p.fillPath(selection, OvSelectorStyle::selection(scheme()));
    p.setPen(QPen(OvSelectorStyle::selectionBorder(scheme()), 1));
    p.drawPath(selection);
  }

 private:
  void updateAll() {
    // How far each tab is chosen, as the choice cards carry it (property "ovMark").
    _color->setProperty("ovMark", 1 - _slide->value());
    _image->setProperty("ovMark", _slide->value());
    update();
    _color->update();
    _image->update();
  }
  Kind _kind;
  OvTween* _slide;
  ThemeKindTab* _color;
  ThemeKindTab* _image;
};

// How far a choice card is marked, 0 to 1 (property "ovMark"). The grids are
// built again on every change, so a card made while a change of choice is under
// way takes up the fade where the change has got to: `was` is whether it was
// marked before the change, `done` how far the change has got (0 to 1).
class MarkFade final : public QObject {
 public:
  MarkFade(QWidget* card, bool was, bool now, double done, int ms) : QObject(card), _card(card) {
    const double from = was ? 1 : 0;
    const double to = now ? 1 : 0;
    done = std::clamp(done, 0.0, 1.0);
    _value = from + (to - from) * done;
    card->setProperty("ovMark", _value);
    if (was == now || done >= 1 || ms <= 0) {
      set(to);
      return;
    }
    _fade.setDuration(std::max(1, int(ms * (1 - done))));
    _fade.setStartValue(_value);
    _fade.setEndValue(to);
    connect(&_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { set(v.toDouble()); });
    _fade.start();
  }
  [[nodiscard]] double value() const { return _value; }

 private:
  void set(double v) {
    _value = v;
    _card->setProperty("ovMark", v);
    _card->update();
  }
  QWidget* _card;
  double _value;
  QVariantAnimation _fade;
};

// A colour preset drawn in its own colours, with its name under it.
class ColorSwatch final : public QAbstractButton {
 public:
  ColorSwatch(OvWidget& owner, const AppColorPreset& preset, bool marked, bool wasMarked, double done)
      : _owner(owner), _preset(preset) {
    setObjectName(QStringLiteral("appearance_swatch_") + preset.key);
    setText(preset.name);
    setCheckable(true);
    setChecked(marked);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(52 + 24);
    setMinimumWidth(60);
    _mark = new MarkFade(this, wasMarked, marked, done, owner.animationMs(220));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const ColorScheme& now = _owner.scheme();
    const ColorScheme& ps = presetScheme(_preset, now.isDark());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(0, 0, width(), 52).adjusted(1.5, 1.5, -1.5, -1.5);
    const double t = _mark->value();
    QPainterPath path;
    path.addRoundedRect(box, 12, 12);
    if (t > 0) ovpaint::shadow(p, box, 12, colorops::at(ps.primary, 0.28 * t), 3, 10);
    p.save();
    p.setClipPath(path);
    p.fillRect(box, OvPanelColors::desktopMainPanel(ps));
    p.fillRect(QRectF(box.left(), box.top(), 22, box.height()), orFallback(ps.secondaryContainer, ps.secondary));
    p.fillRect(QRectF(box.left(), box.top(), 10, box.height()), orFallback(ps.primaryContainer, ps.primary));
    QPainterPath inner;
    inner.addRoundedRect(box.adjusted(28, 10, -10, -10), 8, 8);
    p.fillPath(inner, previewCardSurface(ps));
    p.restore();
    const QRectF dot(box.right() - 6 - 26, box.top() + 6, 26, 26);
    p.setBrush(ps.primary);
    p.setPen(Qt::NoPen);
    p.drawEllipse(dot);
    if (t > 0) paintOvIcon(p, OvIcon::check, dot.adjusted(6, 6, -6, -6), colorops::at(Qt::white, t));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(colorops::mix(colorops::at(now.outlineVariant, 0.45), ps.primary, t), 0.8 + (2.5 - 0.8) * t));
    p.drawPath(path);
    p.setFont(_owner.uiFont(11.5, t >= 0.5 ? 600 : 400));
    p.setPen(colorops::mix(colorops::at(now.onSurface, 0.65), ps.primary, t));
    p.drawText(QRectF(0, 56, width(), 20), Qt::AlignHCenter | Qt::AlignVCenter, text());
  }

 private:
  OvWidget& _owner;
  const AppColorPreset& _preset;
  MarkFade* _mark;
};

// A picture theme: its landscape picture (decoded on a worker) over its name and subtitle.
class ImageThemeCard final : public QAbstractButton {
 public:
  ImageThemeCard(OvWidget& owner, const AppImageThemePreset& theme, bool marked, bool wasMarked, double done)
      : _owner(owner), _theme(theme) {
    setObjectName(QStringLiteral("appearance_image_") + theme.key);
    setText(theme.name);
    setCheckable(true);
    setChecked(marked);
    setCursor(Qt::PointingHandCursor);
    _mark = new MarkFade(this, wasMarked, marked, done, owner.animationMs(180));
    auto* watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher] {
      _picture = watcher->result();
      update();
    });
    const QString path = QStringLiteral(":/") + theme.landscapeAsset;
    watcher->setFuture(QtConcurrent::run([path] {
      QImageReader reader(path);
      const QSize size = reader.size();
      if (size.isValid() && size.width() > 640) reader.setScaledSize(QSize(640, size.height() * 640 / size.width()));
      return reader.read();
    }));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const ColorScheme& s = _owner.scheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box = QRectF(rect()).adjusted(1.2, 1.2, -1.2, -1.2);
    const double t = _mark->value();
    QPainterPath path;
    path.addRoundedRect(box, 12, 12);
    if (t > 0) ovpaint::shadow(p, box, 12, colorops::at(s.primary, 0.28 * t), 3, 10);
    const QRectF picture(box.left(), box.top(), box.width(), box.height() - 40);
    p.save();
    p.setClipPath(path);
    p.fillRect(box, s.surface);
    if (!_picture.isNull()) {
      // Cropped to cover, centred.
      const QSizeF img = _picture.size();
      const double scale = std::max(picture.width() / img.width(), picture.height() / img.height());
      const QSizeF src(picture.width() / scale, picture.height() / scale);
      p.drawImage(picture, _picture, QRectF(QPointF((img.width() - src.width()) / 2, (img.height() - src.height()) / 2), src));
    } else {
      p.fillRect(picture, colorops::at(_theme.tintColor, 0.5));
    }
    p.fillRect(picture, colorops::at(_theme.tintColor, 0.36 * _theme.desktopScrimOpacity));
    p.restore();
    if (t > 0) {
      const QPointF c = picture.center();
      p.setBrush(colorops::at(s.primary, t));
      p.setPen(Qt::NoPen);
      p.drawEllipse(c, 13, 13);
      paintOvIcon(p, OvIcon::check, QRectF(c.x() - 8, c.y() - 8, 16, 16), colorops::at(s.onPrimary, t));
    }
    p.setFont(_owner.uiFont(12, t >= 0.5 ? 700 : 600));
    p.setPen(s.onSurface);
    const int textWidth = int(box.width() - 20);
    p.drawText(QRectF(box.left() + 10, picture.bottom() + 3, textWidth, 18), Qt::AlignLeft | Qt::AlignVCenter,
               p.fontMetrics().elidedText(_theme.name, Qt::ElideRight, textWidth));
    p.setFont(_owner.uiFont(10.5));
    p.setPen(colorops::at(s.onSurface, 0.48));
    p.drawText(QRectF(box.left() + 10, picture.bottom() + 20, textWidth, 16), Qt::AlignLeft | Qt::AlignVCenter,
               p.fontMetrics().elidedText(_theme.subtitle, Qt::ElideRight, textWidth));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(colorops::mix(colorops::at(s.outlineVariant, 0.7), s.primary, t), 0.8 + (2.2 - 0.8) * t));
    p.drawPath(path);
  }

 private:
  OvWidget& _owner;
  const AppImageThemePreset& _theme;
  QImage _picture;
  MarkFade* _mark;
};

// The picture cards in 2, 3 or 4 columns by the width, each 1.42 times as wide as high.
class ImageThemeGrid final : public QWidget {
 public:
  ImageThemeGrid() { setObjectName(QStringLiteral("appearance_image_theme_grid")); }
  void addCard(QWidget* card) {
    card->setParent(this);
    _cards << card;
  }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override {
    const int columns = AppearanceSettingsWidget::imageGridColumns(w);
    const int rows = (int(_cards.size()) + columns - 1) / columns;
    return rows == 0 ? 0 : int(std::ceil(rows * cardHeight(w) + (rows - 1) * 10));
  }
  QSize sizeHint() const override { return {440, heightForWidth(440)}; }

 protected:
  void resizeEvent(QResizeEvent*) override {
    const int columns = AppearanceSettingsWidget::imageGridColumns(width());
    const double cw = (width() - (columns - 1) * 10.0) / columns;
    const double ch = cardHeight(width());
    for (int i = 0; i < _cards.size(); ++i)
      _cards[i]->setGeometry(QRectF((i % columns) * (cw + 10), (i / columns) * (ch + 10), cw, ch).toRect());
  }

 private:
  static double cardHeight(int w) {
    const int columns = AppearanceSettingsWidget::imageGridColumns(w);
    return ((w - (columns - 1) * 10.0) / columns) / 1.42;
  }
  QList<QWidget*> _cards;
};

// A title over a panel with the step's label and a five-step slider between a small and
// a large sample.
class StepSlider final : public OvWidget {
 public:
  struct Spec {
    QString title;
    QStringList labels;
    double smallSize;
    int smallWeight;
    double largeSize;
    int largeWeight;
  };

  StepSlider(Engine& engine, Spec spec, int index, std::function<void(int)> onChanged)
      : OvWidget(engine), _spec(std::move(spec)) {
    setAccessibleDescription(_spec.title);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 14, 0, 0);
    column->setSpacing(8);
    auto* title = new QLabel(_spec.title);
    title->setFont(uiFont(14, 500));
    column->addWidget(title);
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("step_panel"));
    auto* inner = new QVBoxLayout(panel);
    inner->setContentsMargins(14, 10, 14, 10);
    inner->setSpacing(4);
    _label = new QLabel;
    _label->setFont(uiFont(14, 600));
    inner->addWidget(_label);
    auto* row = new QHBoxLayout;
    auto* small = new QLabel(QStringLiteral("A"));
    small->setFont(uiFont(_spec.smallSize, _spec.smallWeight));
    auto* large = new QLabel(QStringLiteral("A"));
    large->setFont(uiFont(_spec.largeSize, _spec.largeWeight));
    _slider = new QSlider(Qt::Horizontal);
    _slider->setObjectName(QStringLiteral("step_slider"));
    _slider->setAccessibleName(_spec.title);
    _slider->setRange(0, 4);
    _slider->setPageStep(1);
    _slider->setTickPosition(QSlider::NoTicks);
    _slider->setValue(index);
    _slider->setCursor(Qt::PointingHandCursor);
    _slider->setMinimumHeight(24);  // the 16-pixel thumb stands out of the 3-pixel track
    row->addWidget(small);
    row->addWidget(_slider, 1);
    row->addWidget(large);
    inner->addLayout(row);
    column->addWidget(panel);
    _panel = panel;
    _texts = {title, small, large};
    // Every step crossed while dragging is passed on.
    connect(_slider, &QSlider::valueChanged, this, [this, onChanged = std::move(onChanged)](int v) {
      showStep(v);
      onChanged(v);
    });
    themeChanged();
    showStep(index);
  }

  [[nodiscard]] QSlider* slider() const { return _slider; }

 protected:
  void themeChanged() override {
    const ColorScheme& s = scheme();
    _panel->setStyleSheet(QStringLiteral("#step_panel{background:%1;border-radius:14px;}")
                              .arg(colorops::at(s.surfaceVariant, 0.5).name(QColor::HexArgb)));
    _slider->setStyleSheet(
        QStringLiteral("QSlider::groove:horizontal{height:3px;background:%1;border-radius:1px;}"
                       "QSlider::sub-page:horizontal{background:%2;border-radius:1px;}"
                       "QSlider::handle:horizontal{background:%2;width:16px;height:16px;margin:-7px 0;border-radius:8px;}")
            .arg(colorops::at(s.primary, 0.18).name(QColor::HexArgb), s.primary.name()));
    QPalette lp = _label->palette();
    lp.setColor(QPalette::WindowText, colorops::at(s.onSurface, 0.65));
    _label->setPalette(lp);
    for (QLabel* text : _texts) {
      QPalette tp = text->palette();
      tp.setColor(QPalette::WindowText, s.onSurface);
      text->setPalette(tp);
    }
  }

 private:
  void showStep(int v) { _label->setText(_spec.labels.value(v)); }

  Spec _spec;
  QLabel* _label;
  QSlider* _slider;
  QWidget* _panel;
  QList<QLabel*> _texts;
};

}  // namespace appearance_settings_detail

namespace apd = appearance_settings_detail;

// ---- Section --------------------------------------------------------------------------------------

AppearanceSettingsWidget::AppearanceSettingsWidget(Engine& engine, bool isStandalonePage, QWidget* parent)
    : OvWidget(engine, parent) {
  setObjectName(QStringLiteral("appearance_settings"));
  const auto& s = engine.get<SettingsManager>();
  _themeMode = s.themeMode();
  _colorPresetKey = s.colorPresetKey();
  _imageThemeKey = s.imageThemeKey();
  _themeKind = _imageThemeKey == u"none" ? ThemeKind::color : ThemeKind::image;
  _daySelectionShape = s.get(Setting::daySelectionShape);
  _eventColorMode = s.get(Setting::calendarEventColorMode);
  _dayFontSizeIndex = _nearestIndex(dayFontSteps(), s.get(Setting::dayFontSize));
  _lunarFontSizeIndex = _nearestIndex(lunarFontSteps(), s.get(Setting::lunarFontSize));
  _calendarFontWeightIndex = s.get(Setting::calendarFontWeightIndex);

  QVBoxLayout* rows = makeSettingsSectionRows(engine, this, isStandalonePage, QMargins(0, 4, 14, 24));
  if (isStandalonePage) rows->setContentsMargins(16, 16, 16, 40);
  auto* top = new QWidget;
  _top = new QVBoxLayout(top);
  _top->setContentsMargins(0, 0, 0, 0);
  _top->setSpacing(0);
  rows->addWidget(top);
  auto* sliders = new QWidget;
  _sliders = new QVBoxLayout(sliders);
  _sliders->setContentsMargins(0, 0, 0, 0);
  _sliders->setSpacing(0);
  rows->addWidget(sliders);
  rows->addStretch(1);
  rebuildTop();
  rebuildSliders();
}

const QList<double>& AppearanceSettingsWidget::dayFontSteps() {
  static const QList<double> steps = {12, 14, 16, 18, 20};
  return steps;
}

const QList<double>& AppearanceSettingsWidget::lunarFontSteps() {
  static const QList<double> steps = {9, 10, 11, 12, 13};
  return steps;
}

int AppearanceSettingsWidget::_nearestIndex(const QList<double>& values, double x) {
  int index = 2;
  double best = std::numeric_limits<double>::infinity();
  for (int i = 0; i < values.size(); ++i) {
    const double d = std::abs(values[i] - x);
    if (d < best) {
      best = d;
      index = i;
    }
  }
  return index;
}

int AppearanceSettingsWidget::imageGridColumns(double width) {
  if (width >= 680) return 4;
  if (width >= 440) return 3;
  return 2;
}

QString AppearanceSettingsWidget::markedColorPreset() const {
  if (_imageThemeKey != u"none") return {};
  for (const auto& p : appColorPresets())
    if (p.key == _colorPresetKey) return p.key;
  return {};
}

QString AppearanceSettingsWidget::markedImageTheme() const {
  return findImageTheme(_imageThemeKey) ? _imageThemeKey : QString();
}

QString AppearanceSettingsWidget::previewTitle() const {
  if (const auto* theme = findImageTheme(_imageThemeKey)) return theme->name;
  return colorPresetFor(_colorPresetKey).name;
}

QString AppearanceSettingsWidget::previewModeLabel() const {
  switch (_themeMode) {
    case AppThemeMode::system: return QStringLiteral("跟随系统");
    case AppThemeMode::light: return QStringLiteral("浅色模式");
    case AppThemeMode::dark: return QStringLiteral("深色模式");
  }
  return {};
}

QSlider* AppearanceSettingsWidget::slider(const QString& title) const {
  auto* row = dynamic_cast<apd::StepSlider*>(settingRowTitled(_sliders, title));
  return row ? row->slider() : nullptr;
}

void AppearanceSettingsWidget::themeChanged() {
  OvWidget::themeChanged();
  rebuildTop();
}

void AppearanceSettingsWidget::rebuildTop() {
  // The theme tabs stay, so that a change of tab slides to its end.
  if (!_kindTabs)
    _kindTabs = new apd::ThemeKindTabs(engine(), _themeKind, [this](ThemeKind k) {
      Utils::playVibration();
      chooseThemeKind(k);
    });
  else
    _top->removeWidget(_kindTabs);
  clearSettingRows(_top);
  _imageGrid = nullptr;
  Engine& e = engine();
  _top->addWidget(new apd::PreviewCard(e, previewTitle(), previewModeLabel(), colorPresetFor(_colorPresetKey)));
  _top->addWidget(apd::sectionTitle(*this, QStringLiteral("主题类型")));
  _kindTabs->setKind(_themeKind);
  _top->addWidget(_kindTabs);
  if (_themeKind == ThemeKind::color) {
    _top->addWidget(apd::sectionTitle(*this, QStringLiteral("显示模式")));
    OvSegmentedControl::Config config;
    config.height = OvSelectorStyle::formHeight;
    config.style = OvSegmentedStyle::raised;
    config.fontSize = 13;
    // With a picture theme on, the marked mode returns to a plain colour theme.
    config.allowReselect = _imageThemeKey != u"none";
    auto* modes = new OvSegmentedControl(
        e,
        {{.value = int(AppThemeMode::system), .label = QStringLiteral("跟随系统"), .icon = QStringLiteral("brightness_auto_outlined")},
         {.value = int(AppThemeMode::light), .label = QStringLiteral("浅色"), .icon = QStringLiteral("light_mode_outlined")},
         {.value = int(AppThemeMode::dark), .label = QStringLiteral("深色"), .icon = QStringLiteral("dark_mode_outlined")}},
        int(_themeMode), [this](const QVariant& v) { chooseThemeMode(AppThemeMode(v.toInt())); }, config);
    modes->setObjectName(QStringLiteral("appearance_theme_mode"));
    auto* modeRow = new QHBoxLayout;
    modeRow->addWidget(modes);
    modeRow->addStretch(1);
    _top->addLayout(modeRow);
    _top->addWidget(apd::sectionTitle(*this, QStringLiteral("颜色主题")));
    auto* grid = new QWidget;
    grid->setObjectName(QStringLiteral("appearance_color_grid"));
    auto* cells = new QGridLayout(grid);
    cells->setContentsMargins(0, 0, 0, 0);
    cells->setHorizontalSpacing(8);
    cells->setVerticalSpacing(10);
    const auto& presets = appColorPresets();
    const QString marked = markedColorPreset();
    // The card marked before the last change of choice fades out, the new one in.
    const double done = _swatchFade.follow(marked, animationMs(220));
    _imageFade = {};
    for (int i = 0; i < int(presets.size()); ++i) {
      auto* swatch = new apd::ColorSwatch(*this, presets[i], presets[i].key == marked,
                                          presets[i].key == _swatchFade.before, done);
      const QString key = presets[i].key;
      connect(swatch, &QAbstractButton::clicked, this, [this, key] {
        Utils::playVibration();
        chooseColorPreset(key);
      });
      cells->addWidget(swatch, i / 4, i % 4);
    }
    for (int c = 0; c < 4; ++c) cells->setColumnStretch(c, 1);
    _top->addWidget(grid);
  } else {
    _top->addWidget(apd::sectionTitle(*this, QStringLiteral("图片主题")));
    auto* grid = new apd::ImageThemeGrid;
    const double done = _imageFade.follow(_imageThemeKey, animationMs(180));
    _swatchFade = {};
    for (const QString& key : appearanceImageThemes()) {
      const AppImageThemePreset* theme = findImageTheme(key);
      if (!theme) continue;
      auto* card = new apd::ImageThemeCard(*this, *theme, key == _imageThemeKey, key == _imageFade.before, done);
      connect(card, &QAbstractButton::clicked, this, [this, key] { selectImageTheme(key); });
      grid->addCard(card);
    }
    _imageGrid = grid;
    _top->addWidget(grid);
  }
  _top->addSpacing(12);
  const SettingRowStyle divided{.showDivider = true};
  auto option = [&](const QString& title, const QString& subtitle, QWidget* control, SettingRowStyle style) {
    auto* row = new SettingOptionTile(e, title, subtitle, control, {}, style);
    row->setAccessibleDescription(title);
    _top->addWidget(row);
  };
  option(QStringLiteral("日期选中形状"), QStringLiteral("月历、周视图和桌面日历小组件共用"),
         new SettingToggleGroup(e, _daySelectionShape,
                                {{QStringLiteral("circle"), QStringLiteral("圆形")},
                                 {QStringLiteral("roundedRect"), QStringLiteral("矩形")}},
                                [this](const QVariant& v) { chooseDaySelectionShape(v.toString()); }),
         divided);
  option(QStringLiteral("日程块配色"), QStringLiteral("柔色使用浅底色，实色使用日历分类原色背景"),
         new SettingToggleGroup(e, int(_eventColorMode),
                                {{int(CalendarEventColorMode::soft), QStringLiteral("柔色")},
                                 {int(CalendarEventColorMode::solid), QStringLiteral("实色")}},
                                [this](const QVariant& v) { chooseEventColorMode(CalendarEventColorMode(v.toInt())); }),
         {});
}

void AppearanceSettingsWidget::rebuildSliders() {
  clearSettingRows(_sliders);
  Engine& e = engine();
  _sliders->addWidget(new apd::StepSlider(e, {QStringLiteral("日期字号"), apd::kStepLabels, 11, 400, 18, 500},
                                          _dayFontSizeIndex, [this](int i) { chooseDayFontSizeIndex(i); }));
  _sliders->addWidget(new apd::StepSlider(e, {QStringLiteral("农历字号"), apd::kStepLabels, 10, 400, 16, 500},
                                          _lunarFontSizeIndex, [this](int i) { chooseLunarFontSizeIndex(i); }));
  _sliders->addWidget(new apd::StepSlider(e, {QStringLiteral("日历字体粗细"), apd::kWeightLabels, 15, 300, 15, 700},
                                          _calendarFontWeightIndex,
                                          [this](int i) { chooseCalendarFontWeightIndex(i); }));
}

void AppearanceSettingsWidget::reportThemeChange(const QString& mode, const QString& theme) {
  if (auto usage = engine().get<EventStorePorts>().usage) {
    Json parameters{{"mode", json::toStd(mode)}};
    if (!theme.isEmpty()) parameters["theme"] = json::toStd(theme);
    usage->reportEvent(QStringLiteral("change_theme"), parameters);
  }
}

// Saves everything now and has the popup window reload its settings; failures are logged.
void AppearanceSettingsWidget::_notifyPopupTheme() { notifyPopupApplySettings(engine(), {}, true); }

void AppearanceSettingsWidget::chooseThemeKind(ThemeKind kind) {
  // Only which grid shows: nothing is stored.
  _themeKind = kind;
  rebuildTop();
}

void AppearanceSettingsWidget::chooseThemeMode(AppThemeMode mode) {
  _themeMode = mode;
  _imageThemeKey = QStringLiteral("none");
  engine().get<SettingsManager>().setThemeMode(mode);
  reportThemeChange(mode == AppThemeMode::system ? QStringLiteral("system")
                    : mode == AppThemeMode::light ? QStringLiteral("light")
                                                  : QStringLiteral("dark"));
  _notifyPopupTheme();
  rebuildTop();
}

void AppearanceSettingsWidget::chooseColorPreset(const QString& key) {
  _colorPresetKey = key;
  _imageThemeKey = QStringLiteral("none");
  engine().get<SettingsManager>().setColorPresetKey(key);
  _notifyPopupTheme();
  rebuildTop();
}

void AppearanceSettingsWidget::selectImageTheme(const QString& key) {
  const AppImageThemePreset* theme = findImageTheme(key);
  if (!theme) return;
  Utils::playVibration();
  _themeKind = ThemeKind::image;
  _imageThemeKey = theme->key;
  _colorPresetKey = theme->colorPreset;
  _themeMode = theme->brightness == Brightness::dark ? AppThemeMode::dark : AppThemeMode::light;
  engine().get<SettingsManager>().selectImageTheme(*theme);
  reportThemeChange(QStringLiteral("image"), theme->key);
  _notifyPopupTheme();
  rebuildTop();
}

void AppearanceSettingsWidget::chooseDaySelectionShape(const QString& shape) {
  _daySelectionShape = shape;
  engine().get<SettingsManager>().set(Setting::daySelectionShape, shape);
  _notifyPopupTheme();
  // The desktop calendar widgets draw the same mark.
  if (auto* widgets = engine().find<WidgetManager>()) widgets->updateForChange(std::nullopt);
  rebuildTop();
}

void AppearanceSettingsWidget::chooseEventColorMode(CalendarEventColorMode mode) {
  _eventColorMode = mode;
  auto& s = engine().get<SettingsManager>();
  s.set(Setting::calendarEventColorMode, mode);
  _notifyPopupTheme();
  rebuildTop();
}

void AppearanceSettingsWidget::chooseDayFontSizeIndex(int index) {
  if (index < 0 || index >= dayFontSteps().size()) return;
  _dayFontSizeIndex = index;
  auto& s = engine().get<SettingsManager>();
  s.set(Setting::dayFontSize, dayFontSteps()[index]);
  _notifyPopupTheme();
}

void AppearanceSettingsWidget::chooseLunarFontSizeIndex(int index) {
  if (index < 0 || index >= lunarFontSteps().size()) return;
  _lunarFontSizeIndex = index;
  auto& s = engine().get<SettingsManager>();
  s.set(Setting::lunarFontSize, lunarFontSteps()[index]);
  _notifyPopupTheme();
}

void AppearanceSettingsWidget::chooseCalendarFontWeightIndex(int index) {
  _calendarFontWeightIndex = std::clamp(index, 0, 4);
  engine().get<SettingsManager>().set(Setting::calendarFontWeightIndex, _calendarFontWeightIndex);
  _notifyPopupTheme();
}
