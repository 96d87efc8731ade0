#include "note/ui/note_image_export_panel.h"

#include "app/theme/color_scheme.h"
#include "app/theme/theme_provider.h"
#include "calendar/event/event_store_ports.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/ov_app_bar_action_button.h"
#include "common/ui/material_qicon.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_icons.h"
#include "common/ui/ov_scroll_bar_style.h"
#include "common/ui/ov_side_scroll_area.h"
#include "engine/engine.h"
#include "note/note_image_loader.h"
#include "utils/color_ops.h"
#include "utils/log.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QSet>
#include <QVBoxLayout>

namespace {

// The card as it will be saved, centred in the preview area.
class NoteCardPreview final : public QWidget {
 public:
  NoteCardPreview(Engine& engine, const NoteItem& note, const QList<NoteCard::Block>& blocks,
                  const NoteCard::Options& options, std::function<NoteCard::Images()> images, QWidget* parent)
      : QWidget(parent), _engine(engine), _note(note), _blocks(blocks), _options(options), _images(std::move(images)) {
    setObjectName(QStringLiteral("note_card_preview"));
  }
  QSize sizeHint() const override {
    return {int(NoteCard::cardWidth) + 40, int(std::ceil(NoteCard::cardHeight(_note, _blocks, _options, _images()))) + 40};
  }
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const NoteCard::Images images = _images();
    const double height = NoteCard::cardHeight(_note, _blocks, _options, images);
    const NoteCard::Theme& theme = NoteCard::themes().value(_options.themeIndex);
    p.translate((width() - NoteCard::cardWidth) / 2, 20);
    // The card's soft shadow (not part of the saved picture).
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 6; i >= 1; --i) {
      QColor shadow = theme.shadow;
      shadow.setAlphaF(float(shadow.alphaF() / 6.0));
      p.setPen(Qt::NoPen);
      p.setBrush(shadow);
      p.drawRoundedRect(QRectF(-i, 8 - i, NoteCard::cardWidth + 2 * i, height + 2 * i), 20 + i, 20 + i);
    }
    NoteCard::paint(p, _note, _blocks, _options, DateTime::now(_engine.clock()), images);
  }

 private:
  Engine& _engine;
  const NoteItem& _note;
  const QList<NoteCard::Block>& _blocks;
  const NoteCard::Options& _options;
  std::function<NoteCard::Images()> _images;
};

// An option chip: its icon and label, in the primary colour when on.
class NoteCardOptionChip final : public QAbstractButton {
 public:
  NoteCardOptionChip(Engine& engine, const QString& icon, const QString& label, bool on, QWidget* parent)
      : QAbstractButton(parent), _engine(engine), _icon(icon) {
    setText(label);
    setAccessibleName(label);
    setCheckable(true);
    setChecked(on);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(32);
    setFixedWidth(QFontMetrics(engine.get<ThemeProvider>().font(13, 500)).horizontalAdvance(label) + 48);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const ColorScheme& s = _engine.get<ThemeProvider>().scheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor color = isChecked() ? s.primary : colorops::at(s.onSurface, 0.45);
    p.setPen(QPen(colorops::at(color, isChecked() ? 0.5 : 0.25), 1));
    p.setBrush(isChecked() ? colorops::at(s.primary, 0.1) : Qt::transparent);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    paintOvIcon(p, OvIconSource(_icon), QRectF(10, height() / 2.0 - 8, 16, 16), color);
    p.setPen(color);
    p.setFont(_engine.get<ThemeProvider>().font(13, 500));
    p.drawText(QRectF(30, 0, width() - 38, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
  }

 private:
  Engine& _engine;
  QString _icon;
};

// A small picture of a theme: its background, a stripe, a title, lines and its name.
class NoteCardThemeThumbnail final : public QAbstractButton {
 public:
  NoteCardThemeThumbnail(Engine& engine, int index, QWidget* parent)
      : QAbstractButton(parent), _engine(engine), _index(index) {
    const NoteCard::Theme& theme = NoteCard::themes().value(index);
    setAccessibleName(theme.name);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(64 + 6, 86 + 6);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const NoteCard::Theme& t = NoteCard::themes().value(_index);
    const ColorScheme& s = _engine.get<ThemeProvider>().scheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(3, 3, 64, 86);
    if (isChecked()) {
      p.setPen(Qt::NoPen);
      p.setBrush(colorops::at(s.primary, 0.25));
      p.drawRoundedRect(box.adjusted(-3, -3, 3, 3), 14, 14);
    }
    QLinearGradient fill(box.topLeft(), box.bottomRight());
    fill.setColorAt(0, t.gradientFrom);
    fill.setColorAt(1, t.gradientTo);
    p.setPen(isChecked() ? QPen(s.primary, 2) : QPen(colorops::at(t.accent, 0.3), 1));
    p.setBrush(fill);
    p.drawRoundedRect(box, 12, 12);
    p.fillRect(QRectF(box.left() + 1, box.top() + 10, 3, box.height() - 20), t.accent);
    p.fillRect(QRectF(box.left() + 10, box.top() + 12, 36, 5), colorops::at(t.title, 0.85));
    p.fillRect(QRectF(box.left() + 10, box.top() + 21, 12, 2), t.accent);
    for (int i = 0; i < 3; ++i)
      p.fillRect(QRectF(box.left() + 10, box.top() + 30 + i * 8, i == 2 ? 28 : 44, 3), colorops::at(t.body, 0.45));
    p.setPen(t.meta);
    p.setFont(_engine.get<ThemeProvider>().font(11, 500));
    p.drawText(QRectF(box.left(), box.bottom() - 24, box.width(), 20), Qt::AlignCenter, t.name);
  }

 private:
  Engine& _engine;
  int _index;
};

QByteArray pngBytes(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "PNG")) return {};
  return bytes;
}

}  // namespace

NoteImageExportPanel::NoteImageExportPanel(Engine& engine, NoteItem note, std::function<void()> close, QWidget* parent)
    : OvWidget(engine, parent),
      saver(SystemExportDocumentSaver::save),
      _note(std::move(note)),
      _blocks(NoteCard::blocksFor(_note)),
      _close(std::move(close)) {
  setObjectName(QStringLiteral("note_image_export_panel"));
  _options.fullText = NoteCard::hasImage(_blocks);
  _options.longContent = NoteCard::fullBodyHeight(_blocks, _options.colorBar) > NoteCard::longContentHeight;

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  auto* header = new QHBoxLayout;
  header->addSpacing(36);
  auto* title = new QLabel(QStringLiteral("导出便签图片"), this);
  title->setObjectName(QStringLiteral("note_image_export_title"));
  title->setAlignment(Qt::AlignCenter);
  title->setFont(uiFont(16, 700));
  header->addWidget(title, 1);
  const QPointer<NoteImageExportPanel> self(this);
  header->addWidget(OvAppBarActionButton::icon(engine, OvIconSource(OvIcon::close), [self] {
    if (self && self->_close) self->_close();
  }, QStringLiteral("关闭"), {}, this));
  column->addLayout(header);

  _preview = new NoteCardPreview(engine, _note, _blocks, _options, [self] { return self ? self->images() : NoteCard::Images(); },
                                 this);
  // The note's pictures, from the editor's cache or fetched now.
  auto& loader = engine.get<NoteImageLoader>();
  connect(&loader, &NoteImageLoader::finished, this, [this] { refresh(); });
  for (const NoteCard::Block& block : _blocks)
    if (block.type == NoteCard::BlockType::image) loader.load(block.imageSource);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setWidget(_preview);
  styleOvScrollArea(engine, scroll);  // the card sits on the panel's colour
  column->addWidget(scroll, 1);

  // The option chips scroll sideways where the panel is narrower than their row.
  _chipScroller = new OvSideScrollArea(this);
  _chipScroller->setObjectName(QStringLiteral("note_card_options"));
  _chipScroller->setEdgeButtons(true);
  auto* chips = new QWidget;
  _chipRow = new QHBoxLayout(chips);
  _chipRow->setContentsMargins(0, 0, 0, 0);
  _chipRow->setSpacing(8);
  _chipScroller->setWidget(chips);
  _chipScroller->setWidgetResizable(true);
  _chipScroller->setFixedHeight(32);
  _chipScroller->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  column->addWidget(_chipScroller);
  rebuildChips();

  auto* strip = new QHBoxLayout;
  strip->setSpacing(10);
  for (int i = 0; i < NoteCard::themes().size(); ++i) {
    auto* thumbnail = new NoteCardThemeThumbnail(engine, i, this);
    thumbnail->setObjectName(QStringLiteral("note_card_theme_") + NoteCard::themes()[i].id);
    thumbnail->setChecked(i == _options.themeIndex);
    connect(thumbnail, &QAbstractButton::clicked, this, [this, i] { selectTheme(i); });
    strip->addWidget(thumbnail);
    _thumbnails.append(thumbnail);
  }
  strip->addStretch(1);
  column->addLayout(strip);

  _saveButton = new OvButton(engine, OvButton::Kind::filled, QStringLiteral("另存为"), this);
  _saveButton->setObjectName(QStringLiteral("note_image_export_save"));
  _saveButton->setMinimumHeight(44);
  _saveButton->setIcon(materialQIcon(QStringLiteral("save"), 18, scheme().onPrimary));
  connect(_saveButton, &QPushButton::clicked, this, [this] { saveImage(); });
  column->addWidget(_saveButton);
  themeChanged();
}

QStringList NoteImageExportPanel::optionLabels() const {
  QStringList labels{QStringLiteral("横线")};
  if (_options.longContent) labels << QStringLiteral("全文");
  if (!_note.tag.trimmed().isEmpty()) labels << QStringLiteral("标签");
  labels << QStringLiteral("日期") << QStringLiteral("色块");
  return labels;
}

void NoteImageExportPanel::rebuildChips() {
  while (QLayoutItem* item = _chipRow->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  const QHash<QString, std::pair<QString, bool>> chips = {
      {QStringLiteral("横线"), {QStringLiteral("format_list_bulleted"), _options.ruledLines}},
      {QStringLiteral("全文"), {QStringLiteral("subject"), _options.fullText}},
      {QStringLiteral("标签"), {QStringLiteral("label_outline"), _options.showTag}},
      {QStringLiteral("日期"), {QStringLiteral("calendar_today"), _options.showDate}},
      {QStringLiteral("色块"), {QStringLiteral("palette_outlined"), _options.colorBar}},
  };
  for (const QString& label : optionLabels()) {
    const auto [icon, on] = chips.value(label);
    auto* chip = new NoteCardOptionChip(engine(), icon, label, on, this);
    chip->setObjectName(QStringLiteral("note_card_option_") + label);
    connect(chip, &QAbstractButton::clicked, this, [this, label] { toggleOption(label); });
    _chipRow->addWidget(chip);
  }
  _chipRow->addStretch(1);
}

void NoteImageExportPanel::selectTheme(int index) {
  if (index < 0 || index >= NoteCard::themes().size()) return;
  _options.themeIndex = index;
  for (int i = 0; i < _thumbnails.size(); ++i) static_cast<QAbstractButton*>(_thumbnails[i])->setChecked(i == index);
  refresh();
}

void NoteImageExportPanel::toggleOption(const QString& label) {
  if (label == QStringLiteral("横线")) _options.ruledLines = !_options.ruledLines;
  else if (label == QStringLiteral("全文")) _options.fullText = !_options.fullText;
  else if (label == QStringLiteral("标签")) _options.showTag = !_options.showTag;
  else if (label == QStringLiteral("日期")) _options.showDate = !_options.showDate;
  else if (label == QStringLiteral("色块")) {
    _options.colorBar = !_options.colorBar;
    // The body's width changes with the bar: measure again.
    _options.longContent = NoteCard::fullBodyHeight(_blocks, _options.colorBar) > NoteCard::longContentHeight;
  }
  rebuildChips();
  refresh();
}

void NoteImageExportPanel::refresh() {
  _preview->updateGeometry();
  _preview->adjustSize();
  _preview->update();
}

NoteCard::Images NoteImageExportPanel::images() const {
  NoteCard::Images out;
  const auto& loader = engine().get<NoteImageLoader>();
  for (const NoteCard::Block& block : _blocks)
    if (block.type == NoteCard::BlockType::image) out.insert(block.imageSource, loader.image(block.imageSource));
  return out;
}

QImage NoteImageExportPanel::captureImage() const {
  return NoteCard::render(_note, _blocks, _options, DateTime::now(engine().clock()), images());
}

void NoteImageExportPanel::saveImage() {
  if (_saving) return;
  if (auto usage = engine().get<EventStorePorts>().usage) usage->reportFeatureUsage(QStringLiteral("export_note_image"), Json::object());
  _saving = true;
  _saveButton->setBusy(true, QStringLiteral("保存中..."));
  // The picture waits for the note's images still on their way (each ends,
  // loaded or failed, within the loader's time limit).
  const QPointer<NoteImageExportPanel> self(this);
  auto& loader = engine().get<NoteImageLoader>();
  auto pending = std::make_shared<QSet<QString>>();
  for (const NoteCard::Block& block : _blocks) {
    if (block.type != NoteCard::BlockType::image) continue;
    if (loader.state(block.imageSource) == NoteImageLoader::State::none) loader.load(block.imageSource);
    if (loader.state(block.imageSource) == NoteImageLoader::State::loading) pending->insert(block.imageSource);
  }
  if (pending->isEmpty()) return captureAndSave();
  auto connection = std::make_shared<QMetaObject::Connection>();
  *connection = connect(&loader, &NoteImageLoader::finished, this, [self, pending, connection](const QString& source) {
    pending->remove(source);
    if (!pending->isEmpty() || !self) return;
    QObject::disconnect(*connection);
    self->captureAndSave();
  });
}

void NoteImageExportPanel::captureAndSave() {
  const QPointer<NoteImageExportPanel> self(this);
  const auto finish = [self] {
    if (!self) return;
    self->_saving = false;
    self->_saveButton->setBusy(false);
  };
  auto& feedback = engine().get<AdaptiveOperationFeedback>();
  const QImage image = captureImage();
  const QByteArray bytes = image.isNull() ? QByteArray() : pngBytes(image);
  if (bytes.isEmpty()) {
    logLine(QStringLiteral("NoteImageExport: capture error: ") + QStringLiteral("empty image"));
    feedback.error(this, QStringLiteral("截图失败，请重试"));
    return finish();
  }
  SystemExportDocumentSaver::Request request{bytes, QStringLiteral("保存便签图片"), QStringLiteral("png"),
                                             NoteCard::suggestedFileName(_note.title, DateTime::now(engine().clock()))};
  saver(this, std::move(request), [self, finish, &feedback](const SystemExportDocumentSaver::Outcome& outcome) {
    finish();
    if (!self) return;
    if (outcome.written) {
      QWidget* context = self->parentWidget() ? self->window() : self.data();
      if (self->_close) self->_close();
      feedback.show(context, QStringLiteral("图片已保存"), AdaptiveOperationFeedbackType::success, 2000);
      return;
    }
    if (outcome.error.isEmpty()) return;  // the dialog was cancelled
    logLine(QStringLiteral("NoteImageExport: save error: ") + outcome.error);
    feedback.error(self, QStringLiteral("保存失败：") + outcome.error);
  });
}

void NoteImageExportPanel::themeChanged() {
  if (auto* title = findChild<QLabel*>(QStringLiteral("note_image_export_title")))
    title->setStyleSheet(QStringLiteral("color:%1;").arg(colorops::css(scheme().onSurface)));
  update();
}
