#pragma once

#include "common/ui/ov_widget.h"
#include "home_widgets/home_widget_catalog.h"
#include "home_widgets/ui/home_widget_catalog_preview.h"

#include <QList>

class OvModalDialog;
class QAbstractButton;
class QLabel;
class QVBoxLayout;

// A plain label in the app's font at a size, weight and colour (the gallery's and the widget settings' texts).
[[nodiscard]] QLabel* homeWidgetLabel(Engine& engine, const QString& text, double size, int weight, const QColor& colour);

// The "添加小组件" tab: every widget the desktop can host, grouped by purpose,
// each size as a live preview under the theme and opacity being chosen, with a
// button that explains how to add it. It writes nothing and calls nothing native.
class HomeWidgetCatalogGallery final : public OvWidget {
  Q_OBJECT

 public:
  HomeWidgetCatalogGallery(Engine& engine, WidgetTheme theme, double opacity, bool previewDark, bool asPage,
                           QWidget* parent = nullptr);

  // Redraws every preview for a new choice (live while the slider moves).
  void setAppearance(WidgetTheme theme, double opacity, bool previewDark);
  [[nodiscard]] const QList<HomeWidgetCatalogPreview*>& previews() const { return _previews; }
  [[nodiscard]] const QList<QAbstractButton*>& addButtons() const { return _buttons; }
  // The category headings and card headings in the order shown.
  [[nodiscard]] QStringList headings() const;
  // The add button's action: the guide, in its unsupported form where the size cannot be added here.
  OvModalDialog* add(const HomeWidgetCatalogItem& item);
  OvModalDialog* showGuide(const HomeWidgetCatalogItem& item, bool unsupportedPlatform = false);

 private:
  QWidget* groupCard(const HomeWidgetCatalogGroup& group, HomeWidgetCatalogPreview::Appearance appearance);

  QList<HomeWidgetCatalogPreview*> _previews;
  QList<QAbstractButton*> _buttons;
  QVBoxLayout* _column = nullptr;
};
