#include "overview/ui/overview_gallery.h"
#include "common/ui/ov_scroll_bar_style.h"

#include "app/theme/theme_provider.h"
#include "common/ov_panel_colors.h"
#include "common/ui/common_dialog.h"
#include "common/ui/material_icon.h"
#include "common/ui/ov_app_bar_action_button.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_paint.h"
#include "common/ui/ov_segmented_control.h"
#include "engine/engine.h"
#include "overview/overview_dashboard.h"
#include "overview/ui/overview_card.h"
#include "utils/color_ops.h"

#include <QHBoxLayout>
#include <QScopeGuard>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The preview panel: the card's picture on a rounded, filled ground.
class PreviewPanel final : public QLabel {
 public:
  explicit PreviewPanel(QColor fill) : _fill(fill) {}

 protected:
  void paintEvent(QPaintEvent* e) override {
    {
      QPainter p(this);
      p.setRenderHint(QPainter::Antialiasing);
      p.setPen(Qt::NoPen);
      p.setBrush(_fill);
      p.drawRoundedRect(QRectF(rect()), 16, 16);
    }
    QLabel::paintEvent(e);
  }

 private:
  QColor _fill;
};

}  // namespace

struct OverviewGallery::Parts {
  QWidget* header = nullptr;
  QWidget* left = nullptr;
  QLineEdit* search = nullptr;
  QWidget* list = nullptr;
  QVBoxLayout* listColumn = nullptr;
  QScrollArea* strip = nullptr;
  QHBoxLayout* stripRow = nullptr;
  QLabel* title = nullptr;
  QLabel* subtitle = nullptr;
  OvSegmentedControl* sizes = nullptr;
  QScrollArea* previewScroll = nullptr;
  QLabel* previewImage = nullptr;
  QLabel* footnote = nullptr;
  QLabel* status = nullptr;
  OvButton* locate = nullptr;
  OvButton* add = nullptr;
  QHash<int, QPushButton*> kindButtons;
  QHash<int, QPushButton*> stripButtons;
};

OverviewGallery::OverviewGallery(Engine& engine, OverviewSnapshot snapshot, const QList<OverviewItem>& items,
                                 std::function<void(const OverviewItem&)> onAdd,
                                 std::function<void(std::optional<OverviewItem>)> close, QWidget* parent)
    : QWidget(parent),
      _engine(engine),
      _snapshot(std::move(snapshot)),
      _onAdd(std::move(onAdd)),
      _close(std::move(close)),
      _parts(std::make_unique<Parts>()) {
  setObjectName(QStringLiteral("overview-gallery"));
  for (const OverviewItem& i : items) _addedIds.insert(i.id());
  const ColorScheme& s = engine.get<ThemeProvider>().scheme();
  auto& t = engine.get<ThemeProvider>();
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, s.surface);
  pal.setColor(QPalette::Button, s.surface);
  pal.setColor(QPalette::ButtonText, s.onSurface);
  setPalette(pal);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  // Header.
  _parts->header = new QWidget(this);
  auto* head = new QHBoxLayout(_parts->header);
  head->setContentsMargins(20, 14, 14, 14);
  auto* tiles = new QLabel(_parts->header);
  tiles->setPixmap(overviewIcon(QStringLiteral("widgets_outlined"), s.primary, 22).pixmap(22, 22));
  head->addWidget(tiles);
  auto* heading = new QLabel(QStringLiteral("组件库"), _parts->header);
  heading->setFont(t.font(18, 600));
  overviewLabelColor(heading, s.onSurface);
  head->addWidget(heading, 1);
  auto* closeButton = new OvAppBarActionButton(engine, OvIconSource(QStringLiteral("close")), [this] {
    if (_close) _close(std::nullopt);
  }, QStringLiteral("关闭组件库"), {}, _parts->header);
  closeButton->setObjectName(QStringLiteral("overview-gallery-close"));
  head->addWidget(closeButton);
  column->addWidget(_parts->header);

  // Body: the kinds beside (or above) the detail area.
  auto* body = new QWidget(this);
  auto* bodyRow = new QHBoxLayout(body);
  bodyRow->setContentsMargins(0, 0, 0, 0);
  bodyRow->setSpacing(0);
  _parts->left = new QWidget(body);
  _parts->left->setFixedWidth(208);
  auto* leftColumn = new QVBoxLayout(_parts->left);
  leftColumn->setContentsMargins(12, 0, 12, 12);
  _parts->search = new QLineEdit(_parts->left);
  _parts->search->setObjectName(QStringLiteral("overview-gallery-search"));
  _parts->search->setPlaceholderText(QStringLiteral("搜索组件"));
  {
    // A filled field without a border, a search glyph before the text.
    const QColor fill = OvPanelColors::inputSurface(s, std::nullopt, 1.06);
    _parts->search->setFont(t.font(13));
    _parts->search->setStyleSheet(
        QStringLiteral("QLineEdit { background: %1; border: none; border-radius: 10px; padding: 7px 8px;"
                       " selection-background-color: %2; }")
            .arg(colorops::css(fill), colorops::css(colorops::at(s.primary, 0.3))));
    setOvFieldInk(_parts->search, s, fill);
  }
  _parts->search->addAction(overviewIcon(QStringLiteral("search"), s.onSurfaceVariant, 18), QLineEdit::LeadingPosition);
  connect(_parts->search, &QLineEdit::textChanged, this, [this](const QString& text) { setQuery(text); });
  leftColumn->addWidget(_parts->search);
  auto* listScroll = new QScrollArea(_parts->left);
  styleOvScrollBars(_engine, listScroll);
  listScroll->setFrameShape(QFrame::NoFrame);
  listScroll->setWidgetResizable(true);
  _parts->list = new QWidget;
  _parts->listColumn = new QVBoxLayout(_parts->list);
  _parts->listColumn->setContentsMargins(0, 8, 0, 0);
  _parts->listColumn->setSpacing(2);
  for (OverviewKind kind : OverviewKinds::all()) {
    auto* b = new QPushButton(OverviewKinds::title(kind), _parts->list);
    b->setObjectName(QStringLiteral("overview-gallery-kind-") + OverviewKinds::name(kind));
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(t.font(13, 500));
    b->setCheckable(true);
    b->setMinimumHeight(36);
    b->setStyleSheet(QStringLiteral("QPushButton { text-align: left; border: none; border-radius: 12px; padding: 0 12px;"
                                    " background: transparent; color: %1; }"
                                    "QPushButton:hover:!checked { background: %2; }"
                                    "QPushButton:checked { background: %3; }")
                         .arg(colorops::css(s.onSurface), colorops::css(colorops::at(s.onSurface, 0.05)),
                              colorops::css(colorops::at(s.primary, 0.10))));
    // The selected kind carries a check mark at the row's end.
    auto* mark = new QHBoxLayout(b);
    mark->setContentsMargins(0, 0, 10, 0);
    mark->addStretch(1);
    auto* check = new QLabel(b);
    check->setObjectName(QStringLiteral("overview-gallery-kind-check"));
    check->setPixmap(overviewIcon(QStringLiteral("check"), s.primary, 18).pixmap(18, 18));
    check->setAttribute(Qt::WA_TransparentForMouseEvents);
    check->setVisible(false);
    mark->addWidget(check);
    connect(b, &QPushButton::clicked, this, [this, kind] { select(kind); });
    _parts->kindButtons.insert(int(kind), b);
    _parts->listColumn->addWidget(b);
  }
  _parts->listColumn->addStretch(1);
  listScroll->setWidget(_parts->list);
  leftColumn->addWidget(listScroll, 1);
  bodyRow->addWidget(_parts->left);
  auto* divider = new QWidget(body);
  divider->setObjectName(QStringLiteral("overview-gallery-divider"));
  divider->setFixedWidth(1);
  divider->setAutoFillBackground(true);
  QPalette dividerPalette = divider->palette();
  dividerPalette.setColor(QPalette::Window, s.outlineVariant);
  divider->setPalette(dividerPalette);
  bodyRow->addWidget(divider);

  auto* detail = new QWidget(body);
  auto* detailColumn = new QVBoxLayout(detail);
  detailColumn->setContentsMargins(20, 0, 20, 8);
  // The narrow form: the kinds as a strip of text buttons.
  _parts->strip = new QScrollArea(detail);
  styleOvScrollBars(_engine, _parts->strip);
  _parts->strip->setFixedHeight(56);
  _parts->strip->setFrameShape(QFrame::NoFrame);
  _parts->strip->setWidgetResizable(true);
  _parts->strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* stripContent = new QWidget;
  _parts->stripRow = new QHBoxLayout(stripContent);
  _parts->stripRow->setContentsMargins(0, 0, 0, 0);
  for (OverviewKind kind : OverviewKinds::all()) {
    auto* b = new QPushButton(OverviewKinds::title(kind), stripContent);
    b->setFlat(true);
    b->setObjectName(QStringLiteral("overview-gallery-strip-") + OverviewKinds::name(kind));
    connect(b, &QPushButton::clicked, this, [this, kind] { select(kind); });
    _parts->stripButtons.insert(int(kind), b);
    _parts->stripRow->addWidget(b);
  }
  _parts->strip->setWidget(stripContent);
  detailColumn->addWidget(_parts->strip);
  _parts->title = new QLabel(detail);
  _parts->title->setObjectName(QStringLiteral("overview-gallery-title"));
  _parts->title->setFont(t.font(18, 600));
  overviewLabelColor(_parts->title, s.onSurface);
  detailColumn->addWidget(_parts->title);
  _parts->subtitle = new QLabel(detail);
  _parts->subtitle->setFont(t.font(12));
  overviewLabelColor(_parts->subtitle, s.onSurfaceVariant);
  detailColumn->addWidget(_parts->subtitle);
  OvSegmentedControl::Config sizeConfig;
  sizeConfig.height = 36 - 6;
  sizeConfig.style = OvSegmentedStyle::tonal;
  _parts->sizes = new OvSegmentedControl(engine, {}, QVariant(), [this](const QVariant& v) {
    if (const auto size = OverviewSizes::fromName(v.toString())) selectSize(*size);
  }, sizeConfig, detail);
  _parts->sizes->setObjectName(QStringLiteral("overview-gallery-sizes"));
  detailColumn->addWidget(_parts->sizes, 0, Qt::AlignLeft);
  // The preview panel: a rounded, filled picture of the card. An extra-large card keeps the
  // panel's width and scrolls vertically instead of shrinking to the panel's height.
  _parts->previewScroll = new QScrollArea(detail);
  _parts->previewScroll->setObjectName(QStringLiteral("overview-gallery-preview-scroll"));
  _parts->previewScroll->setWidgetResizable(true);
  _parts->previewScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _parts->previewImage = new PreviewPanel(OvPanelColors::inputSurface(s, std::nullopt, 1.08));
  _parts->previewImage->setObjectName(QStringLiteral("overview-gallery-preview"));
  _parts->previewImage->setAlignment(Qt::AlignCenter);
  _parts->previewImage->setMinimumSize(1, 120);
  _parts->previewScroll->setWidget(_parts->previewImage);
  styleOvScrollArea(_engine, _parts->previewScroll);
  detailColumn->addWidget(_parts->previewScroll, 1);
  // The picture is fitted to the panel's size once the layout gave it one, not only when the
  // gallery was resized (the panel follows a turn later).
  _parts->previewScroll->viewport()->installEventFilter(this);
  _parts->footnote = new QLabel(QStringLiteral("每种尺寸独立添加 · 预览不会修改你的内容"), detail);
  _parts->footnote->setAlignment(Qt::AlignCenter);
  _parts->footnote->setFont(t.font(11));
  overviewLabelColor(_parts->footnote, s.onSurfaceVariant);
  detailColumn->addWidget(_parts->footnote);
  bodyRow->addWidget(detail, 1);
  column->addWidget(body, 1);

  // Footer.
  auto* footer = new QWidget(this);
  auto* footRow = new QHBoxLayout(footer);
  footRow->setContentsMargins(20, 10, 20, 16);
  _parts->status = new QLabel(footer);
  _parts->status->setObjectName(QStringLiteral("overview-gallery-status"));
  _parts->status->setFont(t.font(12));
  overviewLabelColor(_parts->status, s.onSurfaceVariant);
  footRow->addWidget(_parts->status, 1);
  _parts->locate = new OvButton(engine, OvButton::Kind::outlined, QStringLiteral("定位组件"), footer);
  _parts->locate->setObjectName(QStringLiteral("overview-gallery-locate"));
  _parts->locate->setIcon(overviewIcon(QStringLiteral("near_me_outlined"), s.primary));
  connect(_parts->locate, &QPushButton::clicked, this, [this] { locate(); });
  footRow->addWidget(_parts->locate);
  _parts->add = new OvButton(engine, OvButton::Kind::filled, QStringLiteral("添加组件"), footer);
  _parts->add->setMinimumWidth(120);
  _parts->add->setObjectName(QStringLiteral("overview-gallery-add"));
  connect(_parts->add, &QPushButton::clicked, this, [this] { add(); });
  footRow->addWidget(_parts->add);
  column->addWidget(footer);
  refresh();
}

OverviewGallery::~OverviewGallery() { delete _preview; }

void OverviewGallery::select(OverviewKind kind) {
  _kind = kind;
  _size = OverviewKinds::defaultSize(kind);
  refresh();
}

void OverviewGallery::selectSize(OverviewSize size) {
  if (!OverviewKinds::sizes(_kind).contains(size)) return;
  _size = size;
  refresh();
}

void OverviewGallery::setQuery(const QString& text) {
  _query = text.trimmed();
  for (auto it = _parts->kindButtons.begin(); it != _parts->kindButtons.end(); ++it) {
    const OverviewKind kind = OverviewKind(it.key());
    (*it)->setVisible(listedKinds().contains(kind));
  }
  _parts->list->adjustSize();
}

QList<OverviewKind> OverviewGallery::listedKinds() const {
  QList<OverviewKind> out;
  for (OverviewKind kind : OverviewKinds::all())
    if (QString(OverviewKinds::title(kind) + OverviewKinds::subtitle(kind)).contains(_query))
      out << kind;
  return out;
}

void OverviewGallery::add() {
  const OverviewItem item = previewed();
  if (_addedIds.contains(item.id())) return;
  if (_onAdd) _onAdd(item);
  _addedIds.insert(item.id());
  refresh();
}

void OverviewGallery::locate() {
  if (!_addedIds.contains(previewed().id())) return;
  if (_close) _close(previewed());
}

QString OverviewGallery::footerText() const {
  if (_addedIds.contains(previewed().id())) return QStringLiteral("已添加 · 可以继续选择其他组件");
  return OverviewSizes::label(_size) + QStringLiteral(" · %1 × %2").arg(OverviewSizes::columnSpan(_size)).arg(OverviewSizes::rowSpan(_size));
}

QString OverviewGallery::addButtonText() const { return _parts->add->text(); }

QStringList OverviewGallery::sizeLabels() const {
  QStringList out;
  for (OverviewSize size : OverviewKinds::sizes(_kind))
    out << OverviewSizes::label(size) + (_addedIds.contains(OverviewItem{_kind, size}.id()) ? QStringLiteral(" ✓") : QString());
  return out;
}

void OverviewGallery::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  const bool wide = width() >= 600;
  _parts->left->setVisible(wide);
  if (auto* divider = findChild<QWidget*>(QStringLiteral("overview-gallery-divider"))) divider->setVisible(wide);
  _parts->strip->setVisible(!wide);
  refresh();
}

void OverviewGallery::refresh() {
  if (_refreshing) return;
  _refreshing = true;
  const auto done = qScopeGuard([this] { _refreshing = false; });
  auto& t = _engine.get<ThemeProvider>();
  const ColorScheme& s = t.scheme();
  const OverviewItem item = previewed();
  const bool added = _addedIds.contains(item.id());
  for (auto it = _parts->kindButtons.begin(); it != _parts->kindButtons.end(); ++it) {
    const bool selected = it.key() == int(_kind);
    (*it)->setIcon(overviewIcon(overviewKindIcon(OverviewKind(it.key())), selected ? s.primary : s.onSurfaceVariant));
    (*it)->setChecked(selected);
    (*it)->findChild<QLabel*>(QStringLiteral("overview-gallery-kind-check"))->setVisible(selected);
  }
  for (auto it = _parts->stripButtons.begin(); it != _parts->stripButtons.end(); ++it)
    (*it)->setStyleSheet(QStringLiteral("color: %1;").arg(colorops::css(it.key() == int(_kind) ? s.primary : s.onSurface)));
  _parts->title->setText(OverviewKinds::title(_kind));
  _parts->subtitle->setText(OverviewKinds::subtitle(_kind));
  QList<OvSegmentedOption> options;
  const QStringList labels = sizeLabels();
  const QList<OverviewSize> sizes = OverviewKinds::sizes(_kind);
  for (int i = 0; i < sizes.size(); ++i) options.append({OverviewSizes::name(sizes[i]), labels[i]});
  _parts->sizes->setOptions(options);
  _parts->sizes->setValue(OverviewSizes::name(_size));
  _parts->sizes->adjustSize();
  _parts->status->setText(footerText());
  _parts->locate->setVisible(added);
  _parts->add->setText(added ? QStringLiteral("已添加") : QStringLiteral("添加组件"));
  _parts->add->setIcon(overviewIcon(added ? QStringLiteral("check") : QStringLiteral("add"), s.onPrimary));
  _parts->add->setEnabled(!added);

  // The preview: the card at its size on a grid of 196 px cells, scaled down
  // (never up) to the panel. It is a picture; its actions do nothing.
  if (!_preview || _preview->item() != item) {
    delete _preview;
    OverviewCardInputs in{item};
    in.snapshot = _snapshot;
    in.lifeYears = 79;
    // Outside the dialog's tree: rendering it must not lay the gallery out again. Shown, but
    // not on screen: a grab draws only the children of a shown widget (the almanac's day arrows).
    _preview = new OverviewWidgetCard(_engine, in, nullptr);
    _preview->setObjectName(QStringLiteral("overview-gallery-card-") + item.id());
    _preview->setAttribute(Qt::WA_DontShowOnScreen);
    _preview->show();
  }
  const QSize cardSize(OverviewSizes::columnSpan(_size) * 212 - 16, OverviewSizes::rowSpan(_size) * 212 - 16);
  _preview->resize(cardSize);
  _previewShot = _preview->grab();
  fitPreviewShot();
}

void OverviewGallery::fitPreviewShot() {
  const QPixmap& shot = _previewShot;
  const QSize area = _parts->previewScroll->viewport()->size() - QSize(32, 32);
  const bool tall = _size == OverviewSize::extraLarge;
  const QSizeF full = shot.deviceIndependentSize();
  QPixmap shown = shot;
  if (area.width() > 0 && area.height() > 0) {
    // Scaled down, never up: to the panel, or for the extra-large card to its width alone.
    const double scale = std::min({1.0, area.width() / full.width(), tall ? 1.0 : area.height() / full.height()});
    if (scale < 1.0)
      shown = shot.scaled((full * scale * shot.devicePixelRatio()).toSize(), Qt::KeepAspectRatio,
                          Qt::SmoothTransformation);
  }
  _parts->previewImage->setMinimumHeight(tall ? std::max(120, int(shown.deviceIndependentSize().height()) + 32) : 120);
  _parts->previewImage->setPixmap(shown);
}

bool OverviewGallery::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _parts->previewScroll->viewport() && event->type() == QEvent::Resize && !_previewShot.isNull())
    fitPreviewShot();
  return QWidget::eventFilter(watched, event);
}

void showOverviewGallery(Engine& engine, QWidget* context, const OverviewSnapshot& snapshot,
                         const QList<OverviewItem>& items, std::function<void(const OverviewItem&)> onAdd,
                         std::function<void(std::optional<OverviewItem>)> closed) {
  QWidget* window = context->window();
  const int h = std::min(660, (window ? window->height() : 708) - 48);
  auto result = std::make_shared<std::optional<OverviewItem>>();
  auto holder = std::make_shared<QPointer<OvModalDialog>>();
  auto* gallery = new OverviewGallery(
      engine, snapshot, items, std::move(onAdd), [holder, result](std::optional<OverviewItem> item) {
        *result = item;
        if (*holder) (*holder)->closeWith(std::nullopt);
      });
  gallery->setFixedSize(780, std::max(h, 300));
  ovpaint::clipToRoundedCorners(gallery, 20);  // its ground reaches the dialog's rounded corners
  auto* dialog = new OvModalDialog(engine, context, gallery, [closed, result](std::optional<QVariant>) {
    if (closed) closed(*result);
  });
  // The gallery's own close and locate buttons reach this dialog.
  *holder = dialog;
  dialog->setObjectName(QStringLiteral("overview-gallery-dialog"));
  dialog->setCardBounds(QMargins(24, 24, 24, 24), QSize(780, 660));
  dialog->open();
}
