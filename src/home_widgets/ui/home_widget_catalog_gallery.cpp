#include "home_widgets/ui/home_widget_catalog_gallery.h"

#include "common/ui/common_dialog.h"
#include "common/ui/material_qicon.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/setting_rows.h"
#include "engine/engine.h"
#include "utils/color_ops.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace hg = home_widget_guide;

namespace home_widget_gallery_detail {

// A rounded panel in the surface's container colour; `faint` is the backdrop behind a preview.
class Panel final : public OvWidget {
 public:
  Panel(Engine& engine, bool faint) : OvWidget(engine), _faint(faint) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), _faint ? 12 : 16, _faint ? 12 : 16);
    p.fillPath(path, _faint ? colorops::at(scheme().onSurface, 0.035) : scheme().surfaceContainerLow);
  }

 private:
  bool _faint;
};

}  // namespace home_widget_gallery_detail

namespace gd = home_widget_gallery_detail;

QLabel* homeWidgetLabel(Engine& engine, const QString& text, double size, int weight, const QColor& colour) {
  auto* l = new QLabel(text);
  l->setFont(engine.get<ThemeProvider>().font(size, weight));
  QPalette pal = l->palette();
  pal.setColor(QPalette::WindowText, colour);
  l->setPalette(pal);
  return l;
}

HomeWidgetCatalogGallery::HomeWidgetCatalogGallery(Engine& engine, WidgetTheme theme, double opacity, bool previewDark,
                                                   bool asPage, QWidget* parent)
    : OvWidget(engine, parent) {
  setObjectName(QStringLiteral("home_widget_gallery"));
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  auto* content = new QWidget;
  QScrollArea* scroll = makeSettingsScroll(engine, content);
  root->addWidget(scroll);
  auto* centring = new QHBoxLayout(content);
  const int side = asPage ? 16 : 24;
  centring->setContentsMargins(side, 12, side, 24);
  auto* holder = new QWidget;
  holder->setMaximumWidth(560);
  centring->addWidget(holder, 1, Qt::AlignTop | Qt::AlignHCenter);
  _column = new QVBoxLayout(holder);
  _column->setContentsMargins(0, 0, 0, 0);
  _column->setSpacing(12);

  const HomeWidgetCatalogPreview::Appearance appearance{theme, opacity, previewDark};
  QString lastCategory;
  bool first = true;
  for (const auto& group : homeWidgetCatalogGroups()) {
    if (hg::galleryItems(group).isEmpty()) continue;  // lock-screen families have no card here
    if (group.category != lastCategory) {
      if (!first) _column->addSpacing(8);
      auto* heading = homeWidgetLabel(engine, group.category, 17, 700, scheme().onSurface);
      heading->setObjectName(QStringLiteral("gallery_category"));
      _column->addWidget(heading);
      lastCategory = group.category;
    }
    first = false;
    _column->addWidget(groupCard(group, appearance));
  }
}

QWidget* HomeWidgetCatalogGallery::groupCard(const HomeWidgetCatalogGroup& group,
                                             HomeWidgetCatalogPreview::Appearance appearance) {
  auto* card = new gd::Panel(engine(), false);
  card->setObjectName(QStringLiteral("gallery_group_") + group.id);
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(16, 14, 16, 14);
  column->setSpacing(8);
  auto* heading = homeWidgetLabel(engine(), hg::groupHeading(group), 15, 700, scheme().onSurface);
  heading->setObjectName(QStringLiteral("gallery_group_heading"));
  column->addWidget(heading);
  const auto items = hg::galleryItems(group);
  for (int i = 0; i < items.size(); ++i) {
    const HomeWidgetCatalogItem& item = items[i];
    if (i > 0) {
      auto* line = new QFrame;
      line->setFixedHeight(1);
      line->setStyleSheet(QStringLiteral("background: %1;").arg(colorops::at(scheme().outlineVariant, 0.5).name(QColor::HexArgb)));
      column->addWidget(line);
    }
    column->addWidget(homeWidgetLabel(engine(), homeWidgetShapeLabel(item.shape), 12, 600, scheme().onSurfaceVariant));
    auto* backdrop = new gd::Panel(engine(), true);
    backdrop->setMinimumHeight(136);
    auto* area = new QVBoxLayout(backdrop);
    // 10 free at the sides and 18 above and below, less the preview's own shadow room.
    const int m = HomeWidgetCatalogPreview::kShadowMargin;
    area->setContentsMargins(std::max(0, 10 - m), std::max(0, 18 - m), std::max(0, 10 - m), std::max(0, 18 - m));
    auto* preview = new HomeWidgetCatalogPreview(engine(), group.id, item.shape, appearance);
    preview->setObjectName(QStringLiteral("preview_") + group.id + u'_' + homeWidgetShapeName(item.shape));
    // The whole width: the preview centres its design, scaled down where the room is narrower.
    area->addWidget(preview);
    column->addWidget(backdrop);
    _previews << preview;
    auto* button = new OvButton(engine(), OvButton::Kind::filled, hg::addButtonLabel(item));
    button->setObjectName(hg::addButtonKey(item));
    button->setIcon(materialQIcon(QStringLiteral("add_to_home_screen"), 16, scheme().onPrimary));
    button->setFontSize(13);
    connect(button, &QAbstractButton::clicked, this, [this, item] { add(item); });
    column->addWidget(button, 0, Qt::AlignRight);
    _buttons << button;
  }
  return card;
}

void HomeWidgetCatalogGallery::setAppearance(WidgetTheme theme, double opacity, bool previewDark) {
  for (auto* preview : _previews) preview->setAppearance({theme, opacity, previewDark});
}

QStringList HomeWidgetCatalogGallery::headings() const {
  QStringList out;
  for (auto* l : findChildren<QLabel*>())
    if (l->objectName() == u"gallery_category" || l->objectName() == u"gallery_group_heading") out << l->text();
  return out;
}

OvModalDialog* HomeWidgetCatalogGallery::add(const HomeWidgetCatalogItem& item) {
  return showGuide(item, !hg::supportedHere(item));
}

OvModalDialog* HomeWidgetCatalogGallery::showGuide(const HomeWidgetCatalogItem& item, bool unsupportedPlatform) {
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("widget_guide"));
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(16);
  auto* body = homeWidgetLabel(engine(), unsupportedPlatform ? hg::unsupportedText(item) : hg::guideText(item), 13.5, 400,
                         scheme().onSurface);
  body->setObjectName(QStringLiteral("widget_guide_body"));
  body->setWordWrap(true);
  body->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  column->addWidget(body);
  auto* ok = new OvButton(engine(), OvButton::Kind::filled, QStringLiteral("知道了"));
  ok->setObjectName(QStringLiteral("widget_guide_ok"));
  column->addWidget(ok, 0, Qt::AlignRight);
  CommonDialog::ShowOptions options;
  options.titleText = hg::dialogTitle(item, unsupportedPlatform);
  options.width = 400;
  OvModalDialog* dialog = CommonDialog::show(engine(), this, content, options);
  if (dialog) {
    dialog->setObjectName(QStringLiteral("widget_guide_dialog"));
    connect(ok, &QAbstractButton::clicked, dialog, [dialog] { dialog->closeWith(std::nullopt); });
  }
  return dialog;
}
