#pragma once

#include "app/theme/app_image_theme_preset.h"
#include "app/theme/app_theme.h"

#include <QEvent>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <optional>

class Engine;

// How a picture fills the window: `cover` scales to fill and crops the rest,
// `fill` stretches in both directions.
enum class ImageThemeFit { cover, fill };

// Wraps a page and, while a picture theme is selected and this wrapper is enabled,
// draws the picture with its tint and scrim behind the page and gives the page the
// translucent theme (controls below ask through `scopeOf`).
class ImageThemeBackground final : public QWidget {
  Q_OBJECT

 public:
  ImageThemeBackground(Engine& engine, QWidget* child, bool enabled = true,
                       std::optional<ImageThemeFit> portraitFit = std::nullopt, QWidget* parent = nullptr);

  void setImageThemeEnabled(bool enabled);
  [[nodiscard]] bool imageThemeEnabled() const { return _enabled; }
  [[nodiscard]] QWidget* child() const { return _child; }

  // Whether the picture is drawn now (enabled and a picture theme selected).
  [[nodiscard]] bool isDrawing() const { return _preset != nullptr; }
  [[nodiscard]] const AppImageThemePreset* preset() const { return _preset; }
  // The translucent theme the wrapped page sees; only meaningful while drawing.
  [[nodiscard]] const AppTheme& theme() const { return _theme; }
  // The picture actually shown ("" when only the tint fills the window).
  [[nodiscard]] const QString& shownAsset() const { return _shownAsset; }
  [[nodiscard]] ImageThemeFit shownFit() const { return _fit; }
  [[nodiscard]] double scrimAlpha() const;
  // The middle tone of what this wrapper paints (imageThemeGroundTone); only
  // meaningful while drawing.
  [[nodiscard]] QColor groundTone() const { return _groundTone; }

  // Where the picture files are found (the app's resources; tests point elsewhere).
  void setAssetRoot(const QString& root);

  // The drawing wrapper above `widget` in its window, or null: what makes an
  // image theme "active" for a control.
  [[nodiscard]] static const ImageThemeBackground* scopeOf(const QWidget* widget);
  // The event the widgets below get when the picture or its theme changed: a
  // control that reads `scopeOf` takes it (its `event` returns true) and re-reads
  // its theme; any other widget is repainted.
  [[nodiscard]] static QEvent::Type pageThemeChange();

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  void refresh();
  void loadPicture();
  void repaintPage();
  [[nodiscard]] QSize windowSize() const;

  Engine& _engine;
  QPointer<QWidget> _child;
  bool _enabled;
  std::optional<ImageThemeFit> _portraitFit;
  QString _assetRoot = QStringLiteral(":/");
  const AppImageThemePreset* _preset = nullptr;
  bool _phoneLayout = false;
  AppTheme _theme;
  QString _shownAsset;
  QImage _picture;
  ImageThemeFit _fit = ImageThemeFit::cover;
  QPixmap _scaled;  // the picture at the current size, made on first paint
  QColor _groundTone;
  double _groundScrim = -1;  // the scrim alpha _groundTone was made with
};
