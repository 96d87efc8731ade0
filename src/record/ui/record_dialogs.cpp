#include "record/ui/record_dialogs.h"
#include "common/ui/file_dialogs.h"

#include "app/theme/theme_provider.h"
#include "common/search/text_search.h"
#include "common/search/ui/search_highlighted_text.h"
#include "common/ui/adaptive_operation_feedback.h"
#include "common/ui/common_dialog.h"
#include "common/ui/material_icon.h"
#include "common/ui/ov_buttons.h"
#include "common/ui/ov_choice_chip_group.h"
#include "common/ui/ov_cross_fade.h"
#include "common/ui/ov_row_fades.h"
#include "common/ui/ov_flow_layout.h"
#include "common/ui/ov_paint.h"
#include "common/ui/ov_scroll_bar_style.h"
#include "engine/engine.h"
#include "picker/icon_categories.h"
#include "picker/ui/date_picker_service.h"
#include "record/record_csv_export_choice.h"
#include "record/record_manager.h"
#include "record/record_templates.h"
#include "record/ui/record_ui_common.h"
#include "utils/atomic_file.h"
#include "utils/color_ops.h"

#include <QFileInfo>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QLineEdit>
#include <QToolButton>
#include <QKeyEvent>
#include <QFocusEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScopeGuard>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

QLabel* recordDialogLabel(Engine& engine, const QString& text, double size, int weight, const QColor& color) {
  auto* label = new QLabel(text);
  label->setFont(engine.get<ThemeProvider>().font(size, weight));
  label->setStyleSheet(QStringLiteral("color:%1").arg(colorops::css(color)));
  label->setWordWrap(true);
  return label;
}

void closeRecordDialogOf(QWidget* content, std::optional<QVariant> result = std::nullopt) {
  if (auto* dialog = OvModalDialog::of(content)) dialog->closeWith(std::move(result));
}

// A section's hairline from `left` to `right` at height `y`.
void paintRecordPickerHairline(QPainter& p, double left, double right, double y, const ColorScheme& s) {
  if (right <= left) return;
  p.setPen(QPen(s.outlineVariant, 1));
  p.drawLine(QPointF(left, std::floor(y) + 0.5), QPointF(right, std::floor(y) + 0.5));
}

// A row of a picker list as one key stop: the row's box, `left` and `right` in
// from the list's sides and `inset` from the line's top and bottom.
std::function<QRectF(int)> recordPickerRowCell(const QAbstractScrollArea* list, double height, double left, double right,
                                              double inset) {
  return [list, height, left, right, inset](int) {
    return QRectF(left, inset, list->viewport()->width() - left - right, height - 2 * inset);
  };
}

// The picker's 38 × 38 badge: a blue gradient with a white history icon.
class RecordPickerBadge final : public QWidget {
 public:
  RecordPickerBadge() {
    setObjectName(QStringLiteral("recordPickerBadge"));
    setFixedSize(38, 38);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(QPointF(0, 0), QPointF(width(), height()));
    fill.setColorAt(0, QColor::fromRgba(0xFF3A86FF));
    fill.setColorAt(1, QColor::fromRgba(0xFF63B8FF));
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()), 12, 12);
    paintMaterialIcon(p, QStringLiteral("history"), QRectF(rect()), 20, Qt::white);
  }
};

}  // namespace

// --- painted list ---

RecordPaintedList::RecordPaintedList(Engine& engine, QWidget* parent) : QAbstractScrollArea(parent), _engine(engine) {
  installPaintedElementsAccessible<RecordPaintedList>();
  setFrameShape(QFrame::NoFrame);
  // The card behind shows through.
  viewport()->setAutoFillBackground(false);
  setStyleSheet(QStringLiteral("QAbstractScrollArea{background:transparent}"));
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  verticalScrollBar()->setSingleStep(30);
  styleOvScrollBars(engine, this);
  connect(&engine.get<ThemeProvider>(), &ThemeProvider::themeChanged, viewport(), qOverload<>(&QWidget::update));
}

void RecordPaintedList::setLines(QList<Line> lines) {
  _lines = std::move(lines);
  if (_keyLine >= _lines.size() || (_keyLine >= 0 && _lines[_keyLine].cells <= _keyCell)) _keyLine = _keyCell = -1;
  relayout();
  viewport()->update();
}

void RecordPaintedList::relayout() {
  _tops.clear();
  double y = 0;
  for (const Line& l : _lines) {
    _tops << y;
    y += l.height;
  }
  _height = y;
  verticalScrollBar()->setPageStep(viewport()->height());
  verticalScrollBar()->setRange(0, std::max(0, int(std::ceil(_height)) - viewport()->height()));
}

QRectF RecordPaintedList::lineRect(int index) const {
  if (index < 0 || index >= _lines.size()) return {};
  return QRectF(0, _tops[index] - verticalScrollBar()->value(), viewport()->width(), _lines[index].height);
}

bool RecordPaintedList::tapLine(const QString& id, QPointF at) {
  for (const Line& l : _lines)
    if (l.id == id && l.tap) {
      l.tap(at);
      return true;
    }
  return false;
}

QList<PaintedElement> RecordPaintedList::accessibleElements() const {
  QList<PaintedElement> out;
  QPointer<RecordPaintedList> self(const_cast<RecordPaintedList*>(this));
  for (int i = 0; i < _lines.size(); ++i) {
    const Line& l = _lines[i];
    const QRectF r = lineRect(i);
    if (l.spoken.isEmpty() || r.bottom() < 0 || r.top() > viewport()->height()) continue;
    const int parts = l.cells > 0 ? l.cells : 1;
    for (int c = 0; c < parts && c < l.spoken.size(); ++c) {
      const QRectF at = l.cell ? l.cell(c).translated(r.topLeft()) : r;
      PaintedElement e;
      e.role = l.tap ? QAccessible::Button : QAccessible::StaticText;
      e.name = l.spoken[c];
      e.rect = at.toAlignedRect();
      e.focused = hasFocus() && _keyLine == i && _keyCell == c;
      if (l.tap) {
        const QString id = l.id;
        const QPointF middle = at.center() - r.topLeft();
        e.press = [self, id, middle] {
          if (self) self->tapLine(id, middle);
        };
      }
      out << e;
    }
  }
  return out;
}

void RecordPaintedList::resizeEvent(QResizeEvent* e) {
  QAbstractScrollArea::resizeEvent(e);
  relayout();
}

void RecordPaintedList::scrollContentsBy(int, int) { viewport()->update(); }

void RecordPaintedList::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton)
    for (int i = 0; i < _lines.size(); ++i) {
      const QRectF r = lineRect(i);
      if (!r.contains(e->position())) continue;
      if (_lines[i].tap) {
        const auto tap = _lines[i].tap;  // the tap may replace the lines
        tap(e->position() - r.topLeft());
      }
      break;
    }
  QAbstractScrollArea::mouseReleaseEvent(e);
}

void RecordPaintedList::paintEvent(QPaintEvent*) {
  QPainter p(viewport());
  p.setRenderHint(QPainter::Antialiasing);
  for (OvRowFades* fade : std::as_const(_fades)) fade->beginFrame();
  const auto frameDone = qScopeGuard([this] {
    for (OvRowFades* fade : std::as_const(_fades)) fade->endFrame();
  });
  for (int i = 0; i < _lines.size(); ++i) {
    const QRectF r = lineRect(i);
    if (r.bottom() < 0) continue;
    if (r.top() > viewport()->height()) break;
    if (_lines[i].paint) {
      p.save();
      _lines[i].paint(p, r);
      p.restore();
    }
  }
  if (_keys && hasFocus() && _keyLine >= 0 && _keyLine < _lines.size() && _lines[_keyLine].cell) {
    const QRectF tile = _lines[_keyLine].cell(_keyCell).translated(lineRect(_keyLine).topLeft());
    p.setPen(QPen(_engine.get<ThemeProvider>().scheme().primary, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(tile.adjusted(-2, -2, 2, 2), 11, 11);
  }
}

void RecordPaintedList::setKeyCell(int line, int cell) {
  if (line < 0 || line >= _lines.size() || cell < 0 || cell >= _lines[line].cells) return;
  _keyLine = line;
  _keyCell = cell;
  // Kept in sight, with the caption above the first line of a group.
  const QRectF r = lineRect(line);
  QScrollBar* bar = verticalScrollBar();
  if (r.top() < 0) bar->setValue(bar->value() + int(std::floor(r.top())) - (line > 0 && _lines[line - 1].cells == 0 ? int(_lines[line - 1].height) : 0));
  else if (r.bottom() > viewport()->height()) bar->setValue(bar->value() + int(std::ceil(r.bottom())) - viewport()->height());
  viewport()->update();
}

void RecordPaintedList::focusInEvent(QFocusEvent* e) {
  _keys = e->reason() == Qt::TabFocusReason || e->reason() == Qt::BacktabFocusReason ||
          e->reason() == Qt::ShortcutFocusReason;
  if (_keyLine < 0)
    for (int i = 0; i < _lines.size(); ++i)
      if (_lines[i].cells > 0) {
        _keyLine = i;
        _keyCell = 0;
        break;
      }
  QAbstractScrollArea::focusInEvent(e);
  viewport()->update();
}

void RecordPaintedList::focusOutEvent(QFocusEvent* e) {
  QAbstractScrollArea::focusOutEvent(e);
  viewport()->update();
}

void RecordPaintedList::keyPressEvent(QKeyEvent* e) {
  if (_keyLine < 0) return QAbstractScrollArea::keyPressEvent(e);
  // The lines of tiles, in order, for the steps between them.
  QList<int> tiled;
  for (int i = 0; i < _lines.size(); ++i)
    if (_lines[i].cells > 0) tiled << i;
  const int at = int(tiled.indexOf(_keyLine));
  if (at < 0) return QAbstractScrollArea::keyPressEvent(e);
  int line = _keyLine, cell = _keyCell;
  switch (e->key()) {
    case Qt::Key_Left:
      if (cell > 0) --cell;
      else if (at > 0) line = tiled[at - 1], cell = _lines[line].cells - 1;
      break;
    case Qt::Key_Right:
      if (cell + 1 < _lines[line].cells) ++cell;
      else if (at + 1 < tiled.size()) line = tiled[at + 1], cell = 0;
      break;
    case Qt::Key_Up:
      if (at > 0) line = tiled[at - 1], cell = std::min(cell, _lines[line].cells - 1);
      break;
    case Qt::Key_Down:
      if (at + 1 < tiled.size()) line = tiled[at + 1], cell = std::min(cell, _lines[line].cells - 1);
      break;
    case Qt::Key_Home: line = tiled.first(), cell = 0; break;
    case Qt::Key_End: line = tiled.last(), cell = _lines[line].cells - 1; break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      if (const Line& l = _lines[line]; l.tap && l.cell) {
        const auto tap = l.tap;  // the tap may replace the lines
        tap(l.cell(cell).center());
      }
      return;
    default: return QAbstractScrollArea::keyPressEvent(e);
  }
  _keys = true;
  setKeyCell(line, cell);
}

// --- tag dialog ---

void showRecordTagDialog(Engine& engine, QWidget* context, const QString& name, const QString& currentTag,
                         const QStringList& existingTags, std::function<void(const QString& tag)> onSave) {
  const ColorScheme& s = engine.get<ThemeProvider>().scheme();
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  auto* field = new QLineEdit(currentTag);
  field->setPlaceholderText(QStringLiteral("输入标签名"));
  field->setObjectName(QStringLiteral("recordTagField"));
  styleOvLineEdit(engine, field);
  column->addWidget(field);
  if (!existingTags.isEmpty()) {
    column->addWidget(recordDialogLabel(engine, QStringLiteral("已有标签"), 12, 500, colorops::at(s.onSurface, 0.6)));
    auto* wrap = new QWidget;
    wrap->setObjectName(QStringLiteral("recordTagChips"));
    auto* flow = new OvFlowLayout(wrap, 6, 4);
    for (const QString& tag : existingTags) {
      // A chip on its own ground and outline: the compact form has neither
      // until it is chosen, and these are never chosen.
      auto* chip = new OvFilterChipButton(engine, tag, false, [field, tag] { field->setText(tag); });
      flow->addWidget(chip);
    }
    column->addWidget(wrap);
  }
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  if (!currentTag.isEmpty()) {
    auto* clear = new OvButton(engine, OvButton::Kind::text, QStringLiteral("清除"));
    QObject::connect(clear, &QPushButton::clicked, content, [content, onSave] {
      closeRecordDialogOf(content);
      onSave(QString());
    });
    buttons->addWidget(clear);
  }
  auto* cancel = new OvButton(engine, OvButton::Kind::text, QStringLiteral("取消"));
  QObject::connect(cancel, &QPushButton::clicked, content, [content] { closeRecordDialogOf(content); });
  buttons->addWidget(cancel);
  auto* ok = new OvButton(engine, OvButton::Kind::filled, QStringLiteral("确定"));
  ok->setObjectName(QStringLiteral("recordTagConfirm"));
  QObject::connect(ok, &QPushButton::clicked, content, [content, field, onSave] {
    const QString tag = field->text().trimmed();
    closeRecordDialogOf(content);
    onSave(tag);
  });
  buttons->addWidget(ok);
  column->addLayout(buttons);
  CommonDialog::ShowOptions options;
  options.titleText = QStringLiteral("标签「") + name + QStringLiteral("」");
  options.width = 380;
  CommonDialog::show(engine, context, content, options);
  field->setFocus();
}

// --- icon and colour editor ---

const QList<quint32>& RecordIconColorEditor::palette() {
  static const QList<quint32> colors{0xFFF44336, 0xFFE91E63, 0xFF9C27B0, 0xFF673AB7, 0xFF3F51B5, 0xFF2196F3,
                                     0xFF03A9F4, 0xFF00BCD4, 0xFF009688, 0xFF4CAF50, 0xFF8BC34A, 0xFFFFC107,
                                     0xFFFF9800, 0xFFFF5722, 0xFF795548, 0xFF9E9E9E, 0xFF607D8B};
  return colors;
}

bool RecordIconColorEditor::checkMarkIsBlack(quint32 argb) {
  const double l = colorops::luminance(QColor::fromRgba(argb));
  return (l + 0.05) * (l + 0.05) > 0.15;
}

RecordIconColorEditor::RecordIconColorEditor(Engine& engine, qint64 colorValue, qint64 iconCodePoint, Save onSave,
                                             QWidget* parent)
    : OvWidget(engine, parent), _tempIcon(iconCodePoint), _tempColor(colorValue), _onSave(std::move(onSave)) {
  setFixedWidth(380);
  setFocusPolicy(Qt::StrongFocus);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 16, 20, 20);
  column->setSpacing(8);
  auto* titleRow = new QHBoxLayout;
  titleRow->addWidget(recordDialogLabel(engine, QStringLiteral("外观设置"), 17, 700, scheme().onSurface), 1);
  auto* cancel = new OvButton(engine, OvButton::Kind::text, QStringLiteral("取消"));
  connect(cancel, &QPushButton::clicked, this, [this] { closeRecordDialogOf(this); });
  titleRow->addWidget(cancel);
  column->addLayout(titleRow);
  // Preview and dots are painted over this widget; room is kept for them.
  column->addSpacing(60 + 16 + 20 + 2 * 38 + 8);
  column->addWidget(recordDialogLabel(engine, QStringLiteral("图标"), 13, 600, colorops::at(scheme().onSurface, 0.7)));
  _icons = new RecordPaintedList(engine);
  _icons->setObjectName(QStringLiteral("record_icon_area"));
  _icons->setFocusPolicy(Qt::StrongFocus);
  _icons->setFixedHeight(220);
  _icons->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  column->addWidget(_icons);
  _save = new OvButton(engine, OvButton::Kind::filled, QStringLiteral("保存"));
  _save->setFontSize(15);
  _save->setMinimumHeight(44);
  connect(_save, &QPushButton::clicked, this, [this] { save(); });
  column->addSpacing(6);
  column->addWidget(_save);
  rebuildIcons();
}

QRectF RecordIconColorEditor::dotRect(int index) const {
  const double top = 16 + 36 + 8 + 60 + 16 + 22;
  const double perRow = 9;
  return QRectF(20 + (index % int(perRow)) * 38, top + (index / int(perRow)) * 38, 30, 30);
}

void RecordIconColorEditor::chooseColor(quint32 argb) {
  _tempColor = argb;
  update();
  rebuildIcons();
}

void RecordIconColorEditor::chooseIcon(qint64 codePoint) {
  _tempIcon = codePoint;
  update();
  rebuildIcons();
}

void RecordIconColorEditor::save() {
  if (_saving) return;  // a second "保存" while the first runs does nothing
  _saving = true;
  QPointer<RecordIconColorEditor> self(this);
  _onSave(_tempIcon, _tempColor, [self] {
    if (self) closeRecordDialogOf(self);
  });
}

void RecordIconColorEditor::focusInEvent(QFocusEvent* e) {
  if (const int chosen = int(palette().indexOf(quint32(_tempColor))); chosen >= 0) _dot = chosen;
  OvWidget::focusInEvent(e);
}

void RecordIconColorEditor::keyPressEvent(QKeyEvent* e) {
  const int n = int(palette().size()), perRow = 9;
  switch (e->key()) {
    case Qt::Key_Left: _dot = std::max(0, _dot - 1); break;
    case Qt::Key_Right: _dot = std::min(n - 1, _dot + 1); break;
    case Qt::Key_Up: _dot = _dot >= perRow ? _dot - perRow : _dot; break;
    case Qt::Key_Down: _dot = std::min(n - 1, _dot + perRow); break;
    case Qt::Key_Home: _dot = 0; break;
    case Qt::Key_End: _dot = n - 1; break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space: chooseColor(palette()[_dot]); return;
    default: return OvWidget::keyPressEvent(e);
  }
  update();
}

void RecordIconColorEditor::mouseReleaseEvent(QMouseEvent* e) {
  for (int i = 0; i < palette().size(); ++i)
    if (dotRect(i).adjusted(-3, -3, 3, 3).contains(e->position())) {
      _dot = i;
      chooseColor(palette()[i]);
      return;
    }
  OvWidget::mouseReleaseEvent(e);
}

void RecordIconColorEditor::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ColorScheme& s = scheme();
  const QColor working = recordTrackerColor(_tempColor);
  const double tint = s.isDark() ? 0.2 : 0.13;
  const QRectF preview(width() / 2.0 - 30, 16 + 36 + 8, 60, 60);
  paintRecordIconTile(p, preview, resolveRecordIconData(_tempIcon), working, 16, 30, tint);
  p.setFont(uiFont(13, 600));
  p.setPen(colorops::at(s.onSurface, 0.7));
  p.drawText(QRectF(20, preview.bottom() + 12, 200, 18), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("颜色"));
  for (int i = 0; i < palette().size(); ++i) {
    const QRectF r = dotRect(i);
    const quint32 argb = palette()[i];
    const bool selected = qint64(argb) == _tempColor;
    // The selected dot's shadow: its own colour at 40 %, blurred 6 all round.
    if (selected) ovpaint::shadow(p, r, r.width() / 2, colorops::at(QColor::fromRgba(argb), 0.4), 0, 6);
    p.setPen(selected ? QPen(s.onSurface, 2.5) : Qt::NoPen);
    p.setBrush(QColor::fromRgba(argb));
    p.drawEllipse(r);
    if (selected)
      paintMaterialIcon(p, QStringLiteral("check"), r, 16, checkMarkIsBlack(argb) ? QColor(Qt::black) : QColor(Qt::white));
  }
  // The keys' dot, while they drive the colours.
  if (showFocusRing() && _dot >= 0 && _dot < palette().size()) {
    p.setPen(QPen(s.primary, 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(dotRect(_dot).adjusted(-4, -4, 4, 4));
  }
}

void RecordIconColorEditor::rebuildIcons() {
  const QColor working = recordTrackerColor(_tempColor);
  const bool dark = scheme().isDark();
  QList<RecordPaintedList::Line> lines;
  const double width = 340 - 14;  // the area less its scroll bar
  const int perRow = std::max(1, int((width + 8) / 48));
  for (const IconCategory& category : kIconCategories()) {
    lines << RecordPaintedList::Line{QString(), 34, [this, label = category.label](QPainter& p, const QRectF& r) {
                                       p.setFont(uiFont(11, 600));
                                       p.setPen(colorops::at(scheme().onSurface, 0.55));
                                       p.drawText(r.adjusted(0, 10, 0, -6), Qt::AlignLeft | Qt::AlignVCenter, label);
                                     },
                                     {}};
    for (size_t start = 0; start < category.icons.size(); start += size_t(perRow)) {
      QList<QString> names;
      for (size_t i = start; i < std::min(category.icons.size(), start + size_t(perRow)); ++i) names << category.icons[i];
      const QString id = category.label + u'#' + QString::number(start);
      lines << RecordPaintedList::Line{
          id, 48,
          [this, names, working, dark](QPainter& p, const QRectF& r) {
            const ColorScheme& s = scheme();
            for (int i = 0; i < names.size(); ++i) {
              const QRectF tile(r.left() + i * 48, r.top() + 4, 40, 40);
              const bool selected = recordIconCodePoint(names[i]) == _tempIcon;
              p.setPen(selected ? QPen(working, 1.5) : QPen(colorops::at(s.outline, 0.18), 1));
              p.setBrush(selected ? colorops::at(working, dark ? 0.2 : 0.13) : colorops::at(s.surfaceContainerHighest, 0.35));
              p.drawRoundedRect(tile, 10, 10);
              paintMaterialIcon(p, names[i], tile, 20, selected ? working : colorops::at(s.onSurface, 0.75));
            }
          },
          [this, names](QPointF at) {
            const int i = int(at.x() / 48);
            if (i >= 0 && i < names.size()) chooseIcon(recordIconCodePoint(names[i]));
          },
          int(names.size()), [](int i) { return QRectF(i * 48, 4, 40, 40); }};
    }
  }
  const int scroll = _icons->verticalScrollBar()->value();
  _icons->setLines(lines);
  _icons->verticalScrollBar()->setValue(scroll);
}

void showRecordIconColorEditor(Engine& engine, QWidget* context, qint64 colorValue, qint64 iconCodePoint,
                               RecordIconColorEditor::Save onSave) {
  auto* editor = new RecordIconColorEditor(engine, colorValue, iconCodePoint, std::move(onSave));
  CommonDialog::ShowOptions options;
  options.width = 420;  // the editor's 380 inside the card's 20 on each side
  options.titlePadding = 0;
  options.fill = [](const ColorScheme& s) { return s.secondaryContainer; };
  CommonDialog::show(engine, context, editor, options);
}

// --- picker ---

QList<RecordNameGroup> loadRecordPickerGroups(RecordManager& manager) {
  QList<RecordNameGroup> groups;
  for (const RecordItem& latest : manager.getRecordList()) {
    const QList<RecordItem> records = manager.getRecordListByName(latest.name);
    if (records.isEmpty()) continue;
    const RecordCategory c = manager.getCategoryMeta(latest.name);
    QList<RecordPickerItem> items;
    QHash<QString, qsizetype> byType;
    for (const RecordItem& r : records) {
      auto it = byType.find(r.type);
      if (it != byType.end() && !(r.compareTo(items[*it].record) < 0)) continue;
      const RecordPickerItem item{latest.name, r.type, r.unit, c.colorValue, c.iconCodePoint, r};
      if (it == byType.end())
        byType.insert(r.type, items.size()), items << item;
      else
        items[*it] = item;
    }
    std::stable_sort(items.begin(), items.end(),
                     [](const RecordPickerItem& a, const RecordPickerItem& b) { return a.type < b.type; });
    groups << RecordNameGroup{latest.name, items.first().colorValue, items};
  }
  // getRecordList is already newest first.
  return groups;
}

int recordPickerTemplateColumns(double width) { return std::clamp(int(std::floor((width + 8) / 126)), 1, 4); }

RecordPicker::RecordPicker(Engine& engine, std::function<void(std::optional<RecordPickerItem>)> close, QWidget* parent)
    : OvWidget(engine, parent), _close(std::move(close)), _selectedName(QString()) {
  setFixedSize(560, 520);
  _allGroups = loadRecordPickerGroups(engine.get<RecordManager>());
  _filteredGroups = _allGroups;
  const ColorScheme& s = scheme();
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(10);
  auto* header = new QHBoxLayout;
  header->setSpacing(12);
  header->addWidget(new RecordPickerBadge, 0, Qt::AlignVCenter);
  auto* titles = new QVBoxLayout;
  titles->addWidget(recordDialogLabel(engine, QStringLiteral("选择追踪"), 16, 700, s.onSurface));
  _hint = recordDialogLabel(engine, QString(), 12, 400, colorops::at(s.onSurface, 0.6));
  titles->addWidget(_hint);
  header->addLayout(titles, 1);
  _confirm = new OvButton(engine, OvButton::Kind::filled, QStringLiteral("确认"));
  connect(_confirm, &QPushButton::clicked, this, [this] { confirm(); });
  header->addWidget(_confirm);
  auto* closeButton = new QToolButton;
  closeButton->setObjectName(QStringLiteral("recordPickerClose"));
  closeButton->setIcon(QIcon(ovIconPixmap(QStringLiteral("close"), 20, s.onSurfaceVariant)));
  closeButton->setIconSize(QSize(20, 20));
  closeButton->setAutoRaise(true);
  closeButton->setCursor(Qt::PointingHandCursor);
  closeButton->setToolTip(QStringLiteral("关闭"));
  closeButton->setAccessibleName(QStringLiteral("关闭"));
  connect(closeButton, &QToolButton::clicked, this, [this] { _close(std::nullopt); });
  header->addWidget(closeButton);
  column->addLayout(header);
  _searchField = new QLineEdit;
  _searchField->setPlaceholderText(QStringLiteral("搜索记录名、类别、单位"));
  _searchField->addAction(QIcon(ovIconPixmap(QStringLiteral("search"), 18, s.onSurfaceVariant)), QLineEdit::LeadingPosition);
  enableOvClearButton(engine, _searchField);
  styleOvLineEdit(engine, _searchField);
  connect(_searchField, &QLineEdit::textChanged, this, [this](const QString& t) { setSearch(t); });
  column->addWidget(_searchField);
  auto* body = new QHBoxLayout;
  body->setSpacing(0);
  _names = new RecordPaintedList(engine);
  _names->setObjectName(QStringLiteral("recordPickerNames"));
  _names->setFixedWidth(186);
  // The thin line that sets the name column off from the right pane.
  _divider = new QWidget;
  _divider->setObjectName(QStringLiteral("recordPickerDivider"));
  _divider->setFixedWidth(1);
  _divider->setAttribute(Qt::WA_StyledBackground);
  _divider->setStyleSheet(QStringLiteral("background:%1").arg(colorops::css(s.outlineVariant)));
  _right = new RecordPaintedList(engine);
  _right->setObjectName(QStringLiteral("recordPickerRight"));
  const auto animate = [this] { return this->engine().get<ThemeProvider>().animationsEnabled(); };
  _chosen = new OvRowFades(_names->viewport(), chosenMs, animate);
  _tint = new OvRowFades(_names->viewport(), tintMs, animate);
  _names->setRowFades({_chosen, _tint});
  body->addWidget(_names);
  body->addWidget(_divider);
  body->addWidget(_right, 1);
  column->addLayout(body, 1);
  rebuild();
}

const RecordNameGroup* RecordPicker::_selectedGroup() const {
  // The empty text is the template entry (no tracker name can be empty).
  if (!_selectedName || _selectedName->isEmpty()) return nullptr;
  for (const RecordNameGroup& g : _filteredGroups)
    if (g.name == *_selectedName) return &g;
  return nullptr;
}

QString RecordPicker::hint() const {
  if (_selectedName && _selectedName->isEmpty()) return QStringLiteral("选择一个内置模板快速开始");
  if (const RecordNameGroup* g = _selectedGroup())
    return QStringLiteral("已选「") + g->name + QStringLiteral("」，再选类别或直接确认");
  return _allGroups.isEmpty() ? QStringLiteral("选择推荐模板快速创建第一条追踪") : QStringLiteral("左侧选择你的记录，或用推荐模板");
}

void RecordPicker::select(std::optional<QString> name) {
  _selectedName = std::move(name);
  rebuild();
}

void RecordPicker::setSearch(const QString& text) {
  _search = text;
  if (text.isEmpty()) {
    _filteredGroups = _allGroups;
  } else {
    const TextSearch search(text);
    _filteredGroups.clear();
    for (const RecordNameGroup& g : _allGroups) {
      bool match = search.matches(g.name);
      for (const RecordPickerItem& item : g.items) match = match || search.matches(item.type) || search.matches(item.unit);
      if (match) _filteredGroups << g;
    }
    if (_selectedName && _selectedName->isEmpty()) _selectedName.reset();
  }
  rebuild();
}

QList<MatchRange> RecordPicker::marks(const QString& text) const {
  return _search.isEmpty() ? QList<MatchRange>{} : TextSearch(_search).ranges(text);
}

void RecordPicker::confirm() {
  const RecordNameGroup* g = _selectedGroup();
  if (!g) return;
  RecordPickerItem item = g->items.first();
  item.type.clear();
  _close(item);
}

void RecordPicker::rebuild() {
  _hint->setText(hint());
  _confirm->setVisible(_selectedGroup() != nullptr);
  const auto& theme = engine().get<ThemeProvider>();
  // Left: "推荐模板" (without a search), the count, the names.
  QList<RecordPaintedList::Line> left;
  if (!_allGroups.isEmpty()) {
    if (_search.isEmpty()) {
      const bool on = _selectedName && _selectedName->isEmpty();
      left << RecordPaintedList::Line{QStringLiteral("builtin"), 44,
                                      [this, on, &theme](QPainter& p, const QRectF& r) {
                                        const ColorScheme& s = scheme();
                                        const QRectF b = r.adjusted(4, 4, -8, -4);
                                        // The gradient comes up over the tint as the entry is chosen.
                                        const double f = _chosen->follow(-1, 0, on);
                                        p.setPen(Qt::NoPen);
                                        QLinearGradient chosen(b.topLeft(), b.bottomRight());
                                        chosen.setColorAt(0, QColor::fromRgba(0xFF4A90FF));
                                        chosen.setColorAt(1, QColor::fromRgba(0xFF79A8FF));
                                        p.setBrush(colorops::at(s.primary, 0.08 * (1 - f)));
                                        p.drawRoundedRect(b, 10, 10);
                                        p.setOpacity(f);
                                        p.setBrush(chosen);
                                        p.drawRoundedRect(b, 10, 10);
                                        p.setOpacity(1);
                                        const QColor fg = colorops::mix(s.primary, QColor(Qt::white), f);
                                        paintMaterialIcon(p, QStringLiteral("auto_awesome_outlined"),
                                                          QRectF(b.left() + 10, b.center().y() - 8, 16, 16), 16, fg);
                                        p.setFont(theme.font(13, 600));
                                        p.setPen(fg);
                                        p.drawText(b.adjusted(32, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                                                   QStringLiteral("推荐模板"));
                                      },
                                      [this](QPointF) { select(QString()); }, 1, recordPickerRowCell(_names, 44, 4, 8, 4),
                                      {QStringLiteral("推荐模板")}};
      // "我的记录 N", then a hairline to the column's end.
      left << RecordPaintedList::Line{{}, 28, [this, &theme](QPainter& p, const QRectF& r) {
                                        const QFont font = theme.font(11);
                                        const QString text = QStringLiteral("我的记录 ") + QString::number(_filteredGroups.size());
                                        p.setFont(font);
                                        p.setPen(colorops::at(scheme().onSurface, 0.5));
                                        p.drawText(r.adjusted(8, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
                                        paintRecordPickerHairline(p, r.left() + 8 + recordTextWidth(font, text) + 8,
                                                                  r.right() - 8, r.center().y(), scheme());
                                      },
                                      {}, 0, {},
                                      {QStringLiteral("我的记录 ") + QString::number(_filteredGroups.size())}};
    }
    for (const RecordNameGroup& g : _filteredGroups) {
      const bool selected = _selectedName == g.name;
      left << RecordPaintedList::Line{
          QStringLiteral("name:") + g.name, 40,
          [this, g, selected, &theme](QPainter& p, const QRectF& r) {
            const ColorScheme& s = scheme();
            const QColor color = recordTrackerColor(g.colorValue);
            const qint64 row = qint64(qHash(g.name));
            if (const double tint = _tint->follow(row, 0, selected); tint > 0) {
              p.setPen(Qt::NoPen);
              p.setBrush(colorops::at(color, 0.12 * tint));
              p.drawRoundedRect(r.adjusted(4, 2, -8, -2), 8, 8);
            }
            // The dot grows from 6 at half strength to 8 at full as the row is chosen.
            const double f = _chosen->follow(row, 1, selected);
            p.setPen(Qt::NoPen);
            p.setBrush(colorops::at(color, 0.5 + 0.5 * f));
            const double d = 6 + 2 * f;
            p.drawEllipse(QRectF(r.left() + 14 - d / 2, r.center().y() - d / 2, d, d));
            const double right = g.items.size() > 1 ? r.right() - 36 : r.right() - 10;
            paintSearchHighlightedLine(p, QRectF(r.left() + 26, r.top(), right - r.left() - 26, r.height()), g.name,
                                       marks(g.name), theme.font(13, selected ? 600 : 400),
                                       colorops::mix(colorops::at(s.onSurface, 0.75), color, f));
            if (g.items.size() > 1)
              paintRecordPill(p, QPointF(r.right() - 34, r.center().y() - 8), 16, QString::number(g.items.size()),
                              theme.font(10, 600), color, colorops::at(color, 0.12));
          },
          [this, name = g.name](QPointF) { select(name); }, 1, recordPickerRowCell(_names, 40, 4, 8, 2),
          {g.items.size() > 1 ? g.name + QStringLiteral("，") + QString::number(g.items.size()) + QStringLiteral(" 个类别")
                              : g.name}};
    }
    if (_filteredGroups.isEmpty())
      left << RecordPaintedList::Line{{}, 60, [this, &theme](QPainter& p, const QRectF& r) {
                                        p.setFont(theme.font(12));
                                        p.setPen(colorops::at(scheme().onSurface, 0.5));
                                        p.drawText(r, Qt::AlignCenter, _search.isEmpty() ? QStringLiteral("暂无追踪")
                                                                                         : QStringLiteral("无匹配"));
                                      },
                                      {}, 0, {},
                                      {_search.isEmpty() ? QStringLiteral("暂无追踪") : QStringLiteral("无匹配")}};
  }
  _names->setVisible(!_allGroups.isEmpty());
  _divider->setVisible(!_allGroups.isEmpty());
  _names->setLines(left);

  // Right: the templates, the selected tracker's types, or the hint.
  QList<RecordPaintedList::Line> right;
  const auto templateSection = [&](const QString& title, const QString& icon, const QList<RecordTemplate>& templates) {
    right << RecordPaintedList::Line{{}, 32, [this, title, icon, &theme](QPainter& p, const QRectF& r) {
                                       paintMaterialIcon(p, icon, QRectF(r.left() + 12, r.center().y() - 8, 16, 16), 16,
                                                         scheme().primary);
                                       const QFont font = theme.font(13, 600);
                                       p.setFont(font);
                                       p.setPen(scheme().onSurface);
                                       p.drawText(r.adjusted(34, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, title);
                                       paintRecordPickerHairline(p, r.left() + 34 + recordTextWidth(font, title) + 8,
                                                                 r.right() - 12, r.center().y(), scheme());
                                     },
                                     {}, 0, {}, {title}};
    const double width = (_allGroups.isEmpty() ? 528 : 528 - 186) - 24;
    const int columns = recordPickerTemplateColumns(width);
    const double cell = (width - (columns - 1) * 8) / columns;
    const double height = cell >= 132 ? 84 : 80;
    for (int start = 0; start < templates.size(); start += columns) {
      const QList<RecordTemplate> row = templates.mid(start, columns);
      right << RecordPaintedList::Line{
          QStringLiteral("templates:") + row.first().name, height + 8,
          [this, row, cell, height, &theme](QPainter& p, const QRectF& r) {
            const ColorScheme& s = scheme();
            for (int i = 0; i < row.size(); ++i) {
              const RecordTemplate& t = row[i];
              const QColor color = QColor::fromRgba(t.colorValue);
              const QRectF tile(r.left() + 12 + i * (cell + 8), r.top(), cell, height);
              p.setPen(QPen(colorops::at(color, 0.25), 1));
              p.setBrush(colorops::at(color, 0.06));
              p.drawRoundedRect(tile, 12, 12);
              paintRecordIconTile(p, QRectF(tile.left() + 10, tile.top() + 10, 28, 28),
                                  resolveRecordIconData(t.iconCodePoint), color, 8, 16);
              if (t.unit.isEmpty())
                paintMaterialIcon(p, QStringLiteral("check"), QRectF(tile.right() - 24, tile.top() + 10, 14, 14), 14, color);
              else
                paintRecordPill(p, QPointF(tile.right() - 10 - std::min(44.0, recordTextWidth(theme.font(10), t.unit) + 10),
                                           tile.top() + 10),
                                16, t.unit, theme.font(10), color, colorops::at(color, 0.12), 44);
              p.setFont(theme.font(12, 600));
              p.setPen(s.onSurface);
              p.drawText(QRectF(tile.left() + 10, tile.bottom() - 38, cell - 20, 18), Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetricsF(theme.font(12, 600)).elidedText(t.name, Qt::ElideRight, cell - 20));
              p.setFont(theme.font(10));
              p.setPen(colorops::at(s.onSurface, 0.5));
              p.drawText(QRectF(tile.left() + 10, tile.bottom() - 20, cell - 20, 14), Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetricsF(theme.font(10)).elidedText(t.description, Qt::ElideRight, cell - 20));
            }
          },
          [this, row, cell](QPointF at) {
            const int i = int((at.x() - 12) / (cell + 8));
            if (i < 0 || i >= row.size()) return;
            const RecordTemplate& t = row[i];
            RecordItem blank;
            blank.name = t.name;
            blank.unit = t.unit;
            _close(RecordPickerItem{t.name, QString(), t.unit, qint64(t.colorValue), t.iconCodePoint, blank});
          },
          int(row.size()), [cell, height](int i) { return QRectF(12 + i * (cell + 8), 0, cell, height); },
          [&row] {
            QStringList names;
            for (const RecordTemplate& t : row) names << t.name + QStringLiteral("，") + t.description;
            return names;
          }()};
    }
  };
  if (_selectedName && _selectedName->isEmpty()) {
    templateSection(QStringLiteral("习惯打卡"), QStringLiteral("check_circle_outlined"), RecordTemplates::checkInTemplates());
    templateSection(QStringLiteral("数值记录"), QStringLiteral("bar_chart"), RecordTemplates::recordTemplates());
  } else if (const RecordNameGroup* g = _selectedGroup()) {
    const RecordNameGroup group = *g;
    right << RecordPaintedList::Line{{}, 56, [this, group, &theme](QPainter& p, const QRectF& r) {
                                       const QColor color = recordTrackerColor(group.colorValue);
                                       paintRecordIconTile(p, QRectF(r.left() + 12, r.top() + 10, 36, 36),
                                                           recordTrackerIcon(group.items.first().iconCodePoint), color, 9, 18);
                                       paintSearchHighlightedLine(p, QRectF(r.left() + 58, r.top() + 8, r.width() - 70, 20),
                                                                  group.name, marks(group.name), theme.font(14, 700),
                                                                  scheme().onSurface);
                                       p.setFont(theme.font(11));
                                       p.setPen(colorops::at(scheme().onSurface, 0.55));
                                       p.drawText(QRectF(r.left() + 58, r.top() + 28, r.width() - 70, 18),
                                                  Qt::AlignLeft | Qt::AlignVCenter,
                                                  QString::number(group.items.size()) + QStringLiteral(" 个类别 · 点击即回填"));
                                     },
                                     {}, 0, {},
                                     {group.name + QStringLiteral("，") + QString::number(group.items.size()) +
                                      QStringLiteral(" 个类别 · 点击即回填")}};
    for (const RecordPickerItem& item : group.items)
      right << RecordPaintedList::Line{
          QStringLiteral("type:") + item.type, 52,
          [this, item, &theme](QPainter& p, const QRectF& r) {
            const ColorScheme& s = scheme();
            const QColor color = recordTrackerColor(item.colorValue);
            const QRectF card = r.adjusted(12, 3, -12, -3);
            p.setPen(QPen(colorops::at(s.outlineVariant, 0.4), 1));
            p.setBrush(colorops::at(s.surfaceContainerHighest, 0.3));
            p.drawRoundedRect(card, 10, 10);
            paintRecordIconTile(p, QRectF(card.left() + 8, card.center().y() - 14, 28, 28),
                                recordTrackerIcon(item.iconCodePoint), color, 8, 16);
            const QRectF typeRect(card.left() + 46, card.top() + (item.unit.isEmpty() ? 0 : 4), card.width() - 80,
                                  item.unit.isEmpty() ? card.height() : 20);
            if (item.type.isEmpty()) {
              p.setFont(theme.font(13));
              p.setPen(colorops::at(s.onSurface, 0.45));
              p.drawText(typeRect, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("无类别"));
            } else {
              paintSearchHighlightedLine(p, typeRect, item.type, marks(item.type), theme.font(13, 600), s.onSurface);
            }
            if (!item.unit.isEmpty())
              paintRecordPill(p, QPointF(card.left() + 46, card.top() + 25), 16, item.unit, theme.font(10), color,
                              colorops::at(color, 0.12), card.width() - 80, QColor(), marks(item.unit));
            paintMaterialIcon(p, QStringLiteral("chevron_right"), QRectF(card.right() - 26, card.center().y() - 9, 18, 18),
                              18, colorops::at(s.onSurface, 0.4));
          },
          [this, item](QPointF) { _close(item); }, 1, recordPickerRowCell(_right, 52, 12, 12, 3),
          {(item.type.isEmpty() ? QStringLiteral("无类别") : item.type) +
           (item.unit.isEmpty() ? QString() : QStringLiteral(" · ") + item.unit)}};
  } else {
    right << RecordPaintedList::Line{{}, 200, [this, &theme](QPainter& p, const QRectF& r) {
                                       const ColorScheme& s = scheme();
                                       // The hint in a rounded box.
                                       p.setPen(QPen(colorops::at(s.outlineVariant, 0.5), 1));
                                       p.setBrush(colorops::at(s.surfaceContainerHighest, 0.35));
                                       p.drawRoundedRect(r.adjusted(12.5, 24.5, -12.5, -24.5), 14, 14);
                                       paintMaterialIcon(p, QStringLiteral("wb_sunny_outlined"),
                                                         QRectF(r.center().x() - 16, r.top() + 50, 32, 32), 32,
                                                         colorops::at(s.onSurface, 0.4));
                                       p.setFont(theme.font(13, 600));
                                       p.setPen(colorops::at(s.onSurface, 0.7));
                                       p.drawText(QRectF(r.left(), r.top() + 92, r.width(), 20), Qt::AlignCenter,
                                                  QStringLiteral("选择左侧记录名"));
                                       p.setFont(theme.font(11));
                                       p.setPen(colorops::at(s.onSurface, 0.5));
                                       p.drawText(QRectF(r.left(), r.top() + 114, r.width(), 18), Qt::AlignCenter,
                                                  QStringLiteral("右侧将展示该记录的所有类别"));
                                     },
                                     {}, 0, {},
                                     {QStringLiteral("选择左侧记录名，右侧将展示该记录的所有类别")}};
  }
  // A change of view (the templates, a tracker's types, the hint) cross-fades.
  const QString view = _selectedName && _selectedName->isEmpty() ? QStringLiteral("templates")
                       : _selectedGroup()                        ? QStringLiteral("types:") + _selectedGroup()->name
                                                                 : QStringLiteral("hint");
  const bool fade = view != _rightView && !_rightView.isEmpty() && isVisible() &&
                    engine().get<ThemeProvider>().animationsEnabled();
  _rightView = view;
  QWidget* pane = _right->viewport();
  QWidget* top = window();
  const QRect area(pane->mapTo(top, QPoint()), pane->size());
  // What is shown now, an earlier fade included, fades out as the new view comes.
  const QPixmap outgoing = fade ? top->grab(area) : QPixmap();
  delete _rightFade;
  _right->setLines(right);
  if (fade) _rightFade = new OvCrossFade(pane, outgoing, {.incoming = top->grab(area)}, rightFadeMs);
}

void showRecordPicker(Engine& engine, QWidget* context, std::function<void(std::optional<RecordPickerItem>)> done) {
  auto result = std::make_shared<std::optional<RecordPickerItem>>();
  auto* holder = new QWidget;
  auto* layout = new QVBoxLayout(holder);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* picker = new RecordPicker(engine, [holder, result](std::optional<RecordPickerItem> item) {
    *result = std::move(item);
    closeRecordDialogOf(holder);
  });
  layout->addWidget(picker);
  // The picker is the panel's whole content: 560 × 520 at most, corners of 20.
  CommonDialog::ShowOptions options;
  options.width = 560;
  options.radius = 20;
  options.padding = QMargins(0, 0, 0, 0);
  options.titlePadding = 0;
  auto* dialog = CommonDialog::show(engine, context, holder, options, [done, result](std::optional<QVariant>) {
    if (done) done(*result);
  });
  dialog->setBarrierColor(QColor(0, 0, 0, 77));
}

// --- CSV export ---

RecordCsvExportDialog::RecordCsvExportDialog(Engine& engine, QList<RecordItem> records, QString categoryName,
                                             std::function<void(std::optional<RecordCsvExportOptions>)> close,
                                             QWidget* parent)
    : OvWidget(engine, parent), _records(std::move(records)), _name(std::move(categoryName)), _close(std::move(close)) {
  const DateTime now = DateTime::now(engine.clock());
  _start = _end = DateTime::local(now.year(), now.month(), now.day());
  setFixedWidth(400);
  const ColorScheme& s = scheme();
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  column->addWidget(recordDialogLabel(engine, QStringLiteral("导出当前类别的全部记录，也可按日期筛选"), 13, 400,
                                      colorops::at(s.onSurface, 0.7)));
  column->addWidget(recordDialogLabel(engine, QStringLiteral("当前类别"), 12, 500, colorops::at(s.onSurface, 0.55)));
  column->addWidget(recordDialogLabel(engine, _name, 16, 700, s.onSurface));
  column->addWidget(recordDialogLabel(engine, QStringLiteral("日期范围"), 12, 500, colorops::at(s.onSurface, 0.55)));
  QList<OvChoiceChipOption> presets;
  for (int i = 0; i < recordCsvExportPresetLabels().size(); ++i)
    presets << OvChoiceChipOption{i, recordCsvExportPresetLabels()[i], std::nullopt, std::nullopt};
  _presets = new OvChoiceChipGroup(engine, presets, 0, [this](const QVariant& v) { choosePreset(v.toInt()); });
  column->addWidget(_presets);
  _customRow = new QWidget;
  auto* custom = new QHBoxLayout(_customRow);
  custom->setContentsMargins(0, 0, 0, 0);
  _startButton = new OvButton(engine, OvButton::Kind::outlined, QString());
  _endButton = new OvButton(engine, OvButton::Kind::outlined, QString());
  const auto pick = [this](bool start) {
    QPointer<RecordCsvExportDialog> self(this);
    DatePickerService::showSolar(this->engine(), this, start ? _start : _end, [self, start](int y, int m, int d) {
      if (!self) return;
      (start ? self->_start : self->_end) = DateTime::local(y, m, d);
      self->refresh();
    });
  };
  connect(_startButton, &QPushButton::clicked, this, [pick] { pick(true); });
  connect(_endButton, &QPushButton::clicked, this, [pick] { pick(false); });
  custom->addWidget(_startButton, 1);
  custom->addWidget(recordDialogLabel(engine, QStringLiteral("至"), 13, 400, s.onSurface));
  custom->addWidget(_endButton, 1);
  column->addWidget(_customRow);
  _preview = recordDialogLabel(engine, QString(), 13, 600, s.primary);
  _preview->setObjectName(QStringLiteral("record-export-preview"));
  column->addWidget(_preview);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* cancel = new OvButton(engine, OvButton::Kind::text, QStringLiteral("取消"));
  connect(cancel, &QPushButton::clicked, this, [this] { _close(std::nullopt); });
  buttons->addWidget(cancel);
  _export = new OvButton(engine, OvButton::Kind::filled, QStringLiteral("导出"));
  _export->setObjectName(QStringLiteral("record-export-confirm"));
  connect(_export, &QPushButton::clicked, this, [this] { _close(_options()); });
  buttons->addWidget(_export);
  column->addLayout(buttons);
  refresh();
}

RecordCsvExportOptions RecordCsvExportDialog::_options() const {
  return recordCsvExportOptionsFor(_rangePreset, _name, _start, _end, DateTime::now(engine().clock()));
}

void RecordCsvExportDialog::choosePreset(int preset) {
  _rangePreset = preset;
  refresh();
}

void RecordCsvExportDialog::setCustomRange(const DateTime& start, const DateTime& end) {
  _start = start;
  _end = end;
  refresh();
}

void RecordCsvExportDialog::refresh() {
  const auto ymd = [](const DateTime& d) -> QString {
    return QString::number(d.year()) + u'/' + QString::number(d.month()).rightJustified(2, u'0') + u'/' +
           QString::number(d.day()).rightJustified(2, u'0');
  };
  _customRow->setVisible(_rangePreset == 3);
  if (_presets->value().toInt() != _rangePreset) _presets->setValue(_rangePreset);
  _startButton->setText(ymd(_start));
  _endButton->setText(ymd(_end));
  const RecordCsvExportOptions options = _options();
  _preview->setText(recordCsvExportPreview(options, _records));
  _export->setEnabled(options.isValid() && !options.filter(_records).isEmpty());
}

namespace {

QString recordCsvExportFileName(const QString& name, const RecordCsvExportOptions& options, const DateTime& today) {
  QString safe = name;
  for (QChar c : QStringLiteral("\\/:*?\"<>|")) safe.replace(c, u'_');
  const auto ymd = [](const DateTime& d) -> QString {
    return QString::number(d.year()) + QString::number(d.month()).rightJustified(2, u'0') +
           QString::number(d.day()).rightJustified(2, u'0');
  };
  QString out = QStringLiteral("tavuri_") + safe;
  if (options.start && options.end) out += u'_' + ymd(*options.start) + u'-' + ymd(*options.end);
  return out + u'_' + ymd(today) + QStringLiteral(".csv");
}

}  // namespace

RecordCsvFiles::RecordCsvFiles(Engine&) {}

void exportRecordCsv(Engine& engine, QWidget* context, const QString& rawName, std::function<void(bool)> done) {
  auto& records = engine.get<RecordManager>();
  auto& feedback = engine.get<AdaptiveOperationFeedback>();
  const QString name = records.resolveCategoryName(rawName);
  QList<RecordItem> mine;
  for (const RecordItem& r : recordCsvSnapshot(records))
    if (r.name == name) mine << r;
  const auto finish = [done](bool ok) {
    if (done) done(ok);
  };
  if (mine.isEmpty()) {
    feedback.show(context, QStringLiteral("该类别暂无记录，无需导出。"));
    finish(false);
    return;
  }
  QPointer<QWidget> ctx(context);
  auto chosen = std::make_shared<std::optional<RecordCsvExportOptions>>();
  auto* holder = new QWidget;
  auto* layout = new QVBoxLayout(holder);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new RecordCsvExportDialog(engine, mine, name, [holder, chosen](std::optional<RecordCsvExportOptions> o) {
    *chosen = std::move(o);
    closeRecordDialogOf(holder);
  }));
  CommonDialog::ShowOptions options;
  options.titleText = QStringLiteral("导出追踪记录");
  options.width = 440;
  CommonDialog::show(engine, context, holder, options, [&engine, ctx, chosen, name, finish](std::optional<QVariant>) {
    if (!*chosen || !ctx) return finish(false);
    auto& store = engine.get<RecordManager>();
    auto& toasts = engine.get<AdaptiveOperationFeedback>();
    QList<RecordItem> mineNow;
    for (const RecordItem& r : recordCsvSnapshot(store))
      if (r.name == name) mineNow << r;
    const QList<RecordItem> toWrite = (*chosen)->filter(mineNow);
    if (toWrite.isEmpty()) {
      toasts.show(ctx, QStringLiteral("该类别在所选日期内没有记录，请调整日期。"));
      return finish(false);
    }
    const RecordCsvExportOptions opts = **chosen;
    const auto write = [&engine, ctx, toWrite, name, opts, finish] {
      if (!ctx) return finish(false);
      const QString suggested = recordCsvExportFileName(name, opts, DateTime::now(engine.clock()));
      const QByteArray bytes = QByteArray("\xEF\xBB\xBF") + RecordCsv::exportText(toWrite).toUtf8();
      const auto save = [&engine, ctx, bytes, count = toWrite.size(), finish](std::optional<QString> path) {
        if (!path || !ctx) return finish(false);
        QString target = *path;
        if (!target.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive)) target += QStringLiteral(".csv");
        QString error;
        auto& t = engine.get<AdaptiveOperationFeedback>();
        if (!writeFileAtomically(target, bytes, &error)) {
          t.error(ctx, QStringLiteral("保存失败：") + error);
          return finish(false);
        }
        t.success(ctx, QStringLiteral("已导出 ") + QString::number(count) + QStringLiteral(" 条追踪记录"));
        finish(true);
      };
      auto& files = engine.get<RecordCsvFiles>();
      if (files.pickSavePath) return files.pickSavePath(ctx, suggested, save);
      engine.get<FileDialogs>().choose(ctx,
                                       {.kind = FileKind::table, .title = QStringLiteral("导出追踪记录"), .save = true,
                                        .suggestedName = QFileInfo(suggested).fileName(),
                                        .nameFilters = {QStringLiteral("CSV (*.csv)")}},
                                       save);
    };
    bool locked = false;
    for (const RecordItem& r : toWrite) locked = locked || store.getCategoryMeta(r.name).isLock;
    if (!locked) return write();
    authenticateRecord(engine, ctx, QStringLiteral("导出包含锁定分类的追踪记录"), QStringLiteral("验证追踪记录"),
                       [write, finish](bool ok) {
                         if (ok)
                           write();
                         else
                           finish(false);
                       });
  });
}
