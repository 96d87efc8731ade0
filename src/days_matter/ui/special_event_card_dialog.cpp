#include "days_matter/ui/special_event_card_dialog.h"
#include "days_matter/ui/special_event_cover_cache.h"

#include "app/theme/theme_provider.h"
#include "calendar/calendar_manager.h"
#include "calendar/create_schedule_port.h"
#include "calendar/event/event_manager.h"
#include "common/ov_panel_colors.h"
#include "common/ui/common_dialog.h"
#include "common/ui/material_icon.h"
#include "common/ui/ov_app_bar_action_button.h"
#include "common/ui/ov_elided_label.h"
#include "common/ui/ov_navigator.h"
#include "common/ui/ov_scroll_bar_style.h"
#include "days_matter/event_list_row.h"
#include "days_matter/special_event_cover.h"
#include "engine/engine.h"
#include "entry_editor/ui/create_schedule.h"
#include "sharing/calendar_share_entry.h"
#include "utils/color_ops.h"

#include <QApplication>
#include <QBoxLayout>
#include <QFontMetricsF>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>

#include <cmath>

namespace {

CreateScheduleTab editorTab(SpecialEventType type) {
  switch (type) {
    case SpecialEventType::birthday: return CreateScheduleTab::birthday;
    case SpecialEventType::anniversary: return CreateScheduleTab::anniversary;
    default: return CreateScheduleTab::countdown;
  }
}

}  // namespace

// ---- Hero ---------------------------------------------------------------------------------

SpecialEventHero::SpecialEventHero(Engine& engine, QWidget* parent) : QWidget(parent), _engine(engine) {
  setMinimumHeight(sizeHint().height());
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SpecialEventHero::setContent(const SpecialEventHeroContent& content) {
  _content = content;
  setMinimumHeight(sizeHint().height());
  updateGeometry();
  update();
}

SpecialEventHero::Layout SpecialEventHero::layout() const {
  const auto& theme = _engine.get<ThemeProvider>();
  Layout l;
  l.lineTop = 22 + 20 + 14;
  if (_content.isToday) {
    l.lineHeight = QFontMetricsF(theme.font(46)).height();
    l.baseline = QFontMetricsF(theme.font(46)).ascent();
  } else {
    // The number's ascent above the baseline; below it the lowest of the number,
    // "天" and the badge's chip (24 high, its text on the baseline).
    const QFontMetricsF number(theme.font(62, 700)), unit(theme.font(18, 500)), badge(theme.font(13, 500));
    double below = std::max(number.descent(), unit.descent());
    if (_content.badge) below = std::max(below, 24 - badge.ascent() - (24 - badge.height()) / 2);
    l.baseline = number.ascent();
    l.lineHeight = number.ascent() + below;
  }
  l.footerHeight = QFontMetricsF(theme.font(13, 500)).height();
  l.footerTop = l.lineTop + l.lineHeight + 7;
  l.height = l.footerTop + l.footerHeight + 22;
  return l;
}

void SpecialEventHero::paintEvent(QPaintEvent*) {
  const auto& theme = _engine.get<ThemeProvider>();
  QPainter p(this);
  p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
  const QRectF r = rect();
  QPainterPath clip;
  clip.addRoundedRect(r, 22, 22);
  p.setClipPath(clip);
  QLinearGradient base(r.topLeft(), r.bottomRight());
  base.setColorAt(0, _content.color);
  base.setColorAt(1, colorops::at(_content.color, 0.72));
  p.fillRect(r, base);
  if (const auto cover = resolveSpecialEventCover(_content.specialData.type, _content.specialData.coverPresetKey)) {
    const QImage picture = _engine.get<SpecialEventCoverCache>().picture(*cover, 900);
    if (!picture.isNull()) {
      // Scaled to cover the banner, anchored at the cover's alignment.
      const QSizeF scaled = QSizeF(picture.size()).scaled(r.size(), Qt::KeepAspectRatioByExpanding);
      double x = (r.width() - scaled.width()) / 2;
      if (cover->alignment == CoverAlignment::topLeft) x = 0;
      if (cover->alignment == CoverAlignment::topRight) x = r.width() - scaled.width();
      const double y = cover->alignment == CoverAlignment::center ? (r.height() - scaled.height()) / 2 : 0;
      p.drawImage(QRectF(QPointF(x, y), scaled), picture);
      QLinearGradient shade(r.topLeft(), r.bottomRight());
      shade.setColorAt(0, colorops::at(QColor::fromRgb(cover->tint), std::min(1.0, 0.16 + cover->overlayOpacity)));
      shade.setColorAt(1, colorops::at(Qt::black, cover->overlayOpacity));
      p.fillRect(r, shade);
    }
  }
  const QRectF inner = r.adjusted(24, 22, -24, -22);
  double x = inner.left();
  if (!_content.isToday) {
    paintMaterialIcon(p, _content.icon, QRectF(x, inner.top(), 17, 20), 17, colorops::at(Qt::white, 0.88));
    x += 24;
  }
  const QFont headlineFont = theme.font(14, 600);
  p.setFont(headlineFont);
  const QString headline = QFontMetricsF(headlineFont).elidedText(_content.headline, Qt::ElideRight, inner.right() - x);
  // The headline, as the number, over a soft dark shadow.
  p.setPen(colorops::at(Qt::black, 0.18));
  p.drawText(QRectF(x + 1, inner.top() + 1, inner.right() - x, 20), Qt::AlignLeft | Qt::AlignVCenter, headline);
  p.setPen(colorops::at(Qt::white, 0.94));
  p.drawText(QRectF(x, inner.top(), inner.right() - x, 20), Qt::AlignLeft | Qt::AlignVCenter, headline);
  const Layout l = layout();
  const QRectF middle(inner.left(), l.lineTop, inner.width(), l.lineHeight);
  if (_content.isToday) {
    p.setFont(theme.font(46));
    p.drawText(QPointF(middle.left(), l.lineTop + l.baseline), _content.todayEmoji);
  } else {
    const QFont numberFont = theme.font(62, 700);
    const QFont unitFont = theme.font(18, 500);
    const QFont badgeFont = theme.font(13, 500);
    const QString number = QString::number(_content.days);
    const double badgeWidth = _content.badge ? QFontMetricsF(badgeFont).horizontalAdvance(*_content.badge) + 16 : 0;
    const double numberWidth = QFontMetricsF(numberFont).horizontalAdvance(number);
    const double unitWidth = QFontMetricsF(unitFont).horizontalAdvance(QStringLiteral("天"));
    const double total = badgeWidth + (badgeWidth > 0 ? 10 : 0) + numberWidth + 5 + unitWidth;
    const double scale = std::min(1.0, middle.width() / total);
    p.save();
    // One line, shrunk as a whole to fit, on the number's baseline: the badge's
    // text, the number and "天" stand on it.
    p.translate(middle.left(), l.lineTop + l.baseline * scale);
    p.scale(scale, scale);
    const QFontMetricsF badgeMetrics(badgeFont);
    const double baseline = 0;
    double cx = 0;
    if (_content.badge) {
      const double chipHeight = 24;
      const QRectF chip(0, baseline - badgeMetrics.ascent() - (chipHeight - badgeMetrics.height()) / 2, badgeWidth,
                        chipHeight);
      p.setPen(Qt::NoPen);
      p.setBrush(colorops::at(Qt::white, 0.18));
      p.drawRoundedRect(chip, 8, 8);
      p.setPen(Qt::white);
      p.setFont(badgeFont);
      p.drawText(QPointF(8, baseline), *_content.badge);
      cx = badgeWidth + 10;
    }
    p.setFont(numberFont);
    p.setPen(colorops::at(Qt::black, 0.18));
    p.drawText(QPointF(cx + 1, baseline + 2), number);
    p.setPen(Qt::white);
    p.drawText(QPointF(cx, baseline), number);
    p.setFont(unitFont);
    p.drawText(QPointF(cx + numberWidth + 5, baseline), QStringLiteral("天"));
    p.restore();
  }
  p.setFont(theme.font(13, 500));
  p.setPen(colorops::at(Qt::white, 0.82));
  p.drawText(QRectF(inner.left(), l.footerTop, inner.width(), l.footerHeight), Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetricsF(p.font()).elidedText(_content.footer, Qt::ElideRight, inner.width()));
}

// ---- Information panel --------------------------------------------------------------------

namespace {
constexpr double kInfoLineHeight = 44;
}

SpecialEventInfoPanel::SpecialEventInfoPanel(Engine& engine, QColor accent, QWidget* parent)
    : QWidget(parent), _engine(engine), _accent(std::move(accent)) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SpecialEventInfoPanel::setLines(QList<SpecialEventInfoLine> lines) {
  _lines = std::move(lines);
  setVisible(!_lines.isEmpty());
  setFixedHeight(int(std::ceil(totalHeight(width()))));
  update();
}

void SpecialEventInfoPanel::setWrapsLongValues(bool wraps) {
  _wraps = wraps;
  setFixedHeight(int(std::ceil(totalHeight(width()))));
  update();
}

bool SpecialEventInfoPanel::fitsOneRow(const SpecialEventInfoLine& line, double rowWidth) const {
  const auto& theme = _engine.get<ThemeProvider>();
  const double label = QFontMetricsF(theme.font(14)).horizontalAdvance(line.label);
  const double value = QFontMetricsF(theme.font(14, 600)).horizontalAdvance(line.value);
  return !_wraps || label + value + 35 <= rowWidth;  // 17 for the icon, 10 and 8 between
}

double SpecialEventInfoPanel::lineHeight(qsizetype index, double width) const {
  const double rowWidth = width - 32;
  const auto& line = _lines[index];
  if (fitsOneRow(line, rowWidth)) return kInfoLineHeight;
  // Two rows: the label row, 6 lower the value, wrapped within the row.
  const QFontMetricsF value(_engine.get<ThemeProvider>().font(14, 600));
  const double valueHeight =
      value.boundingRect(QRectF(0, 0, std::max(1.0, rowWidth), 1e6), Qt::AlignRight | Qt::TextWordWrap, line.value).height();
  return 12 + 20 + 6 + valueHeight + 12;
}

double SpecialEventInfoPanel::totalHeight(double width) const {
  double h = 8;
  for (qsizetype i = 0; i < _lines.size(); ++i) h += lineHeight(i, std::max(width, 360.0));
  return h;
}

QSize SpecialEventInfoPanel::sizeHint() const { return {360, int(std::ceil(totalHeight(std::max(width(), 360))))}; }

void SpecialEventInfoPanel::resizeEvent(QResizeEvent*) {
  const int h = int(std::ceil(totalHeight(width())));
  if (h != height()) setFixedHeight(h);
}

void SpecialEventInfoPanel::paintEvent(QPaintEvent*) {
  const auto& theme = _engine.get<ThemeProvider>();
  const ColorScheme& s = theme.scheme();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor base = s.surfaceContainerHighest.isValid() ? s.surfaceContainerHighest : s.surface;
  p.setPen(QPen(OvPanelColors::tonalCardBorder(s, base), 1));
  p.setBrush(OvPanelColors::tonalCard(s, base));
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
  const QFont labelFont = theme.font(14);
  const QFont valueFont = theme.font(14, 600);
  double y = 4;
  for (qsizetype i = 0; i < _lines.size(); ++i) {
    const auto& line = _lines[i];
    const QRectF row(16, y, width() - 32, lineHeight(i, width()));
    if (i > 0) {
      p.setPen(QPen(colorops::at(s.outline, 0.18), 0.5));
      p.drawLine(QPointF(row.left(), row.top()), QPointF(row.right(), row.top()));
    }
    const bool oneRow = fitsOneRow(line, row.width());
    // The label row: the whole line, or its first row of 20 after 12.
    const QRectF labelRow = oneRow ? row : QRectF(row.left(), row.top() + 12, row.width(), 20);
    paintMaterialIcon(p, line.icon, QRectF(row.left(), labelRow.center().y() - 9, 17, 18), 17, colorops::at(_accent, 0.65));
    p.setFont(labelFont);
    p.setPen(colorops::at(s.onSurface, 0.55));
    const double labelWidth =
        oneRow ? QFontMetricsF(labelFont).horizontalAdvance(line.label) + 2 : labelRow.width() - 27;
    p.drawText(QRectF(labelRow.left() + 27, labelRow.top(), labelWidth, labelRow.height()), Qt::AlignLeft | Qt::AlignVCenter,
               oneRow ? line.label : QFontMetricsF(labelFont).elidedText(line.label, Qt::ElideRight, labelWidth));
    p.setFont(valueFont);
    p.setPen(s.onSurface);
    if (oneRow) {
      const double valueLeft = row.left() + 27 + labelWidth + 8;
      p.drawText(QRectF(valueLeft, row.top(), row.right() - valueLeft, row.height()), Qt::AlignRight | Qt::AlignVCenter,
                 QFontMetricsF(valueFont).elidedText(line.value, Qt::ElideRight, row.right() - valueLeft));
    } else {
      p.drawText(QRectF(row.left(), labelRow.bottom() + 6, row.width(), row.bottom() - 12 - labelRow.bottom() - 6),
                 Qt::AlignRight | Qt::AlignTop | Qt::TextWordWrap, line.value);
    }
    y += row.height();
  }
}

// ---- Card ---------------------------------------------------------------------------------

SpecialEventCardView::SpecialEventCardView(Engine& engine, QString eventId, QWidget* parent)
    : QWidget(parent),
      _engine(engine),
      _eventId(std::move(eventId)),
      _hero(new SpecialEventHero(engine)),
      _info(new SpecialEventInfoPanel(engine, {})),
      _milestones(new SpecialEventInfoPanel(engine, SpecialEventRows::anniversaryColor)),
      _notFound(new QLabel(QStringLiteral("未找到数据"))) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 4, 16, 16);
  column->setSpacing(14);
  column->addWidget(_hero);
  column->addWidget(_info);
  column->addWidget(_milestones);
  column->addWidget(_notFound, 0, Qt::AlignCenter);
  column->addStretch(1);
  // Anniversary and countdown cards follow the store (a star, an edit or a
  // deletion elsewhere shows here); a birthday card keeps what it loaded until
  // it is asked to load again.
  connect(&engine.get<EventManager>(), &EventManager::changeCounterChanged, this, [this] {
    if (!_content || _content->type != SpecialEventType::birthday) reload();
  });
  reload();
}

void SpecialEventCardView::reload() {
  auto built = buildSpecialEventCard(_engine.get<CalendarManager>(), _engine.get<EventManager>(), _eventId);
  // A birthday that no longer resolves leaves the card as it was shown.
  if (!built && _content && _content->type == SpecialEventType::birthday) return;
  _content = std::move(built);
  _hero->setVisible(_content.has_value());
  _notFound->setVisible(!_content);
  if (_content) {
    _hero->setContent(_content->hero);
    _info->setAccent(_content->hero.color);
    _info->setWrapsLongValues(_content->type == SpecialEventType::anniversary);
    _info->setLines(_content->info);
    _milestones->setWrapsLongValues(true);
    _milestones->setLines(_content->milestones);
  } else {
    _info->setLines({});
    _milestones->setLines({});
  }
  Q_EMIT contentChanged();
}

// ---- Dialog -------------------------------------------------------------------------------

SpecialEventCardDialog::SpecialEventCardDialog(Engine& engine, const QString& eventId, QWidget* parent, Form form)
    : QWidget(parent), _engine(engine), _eventId(eventId), _form(form), _card(new SpecialEventCardView(engine, eventId)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 12, 0, 0);
  column->setSpacing(4);
  _headerRow = new QHBoxLayout;
  _headerRow->setContentsMargins(form == Form::page ? 8 : 20, 0, 12, 0);
  _headerRow->setSpacing(2);
  const ColorScheme& s = engine.get<ThemeProvider>().scheme();
  OvAppBarActionButton::Options compact;
  compact.density = OvAppBarActionDensity::compact;
  compact.foregroundColor = s.onSurfaceVariant;
  if (form == Form::page) {
    auto* back = new OvAppBarActionButton(engine, OvIconSource(QStringLiteral("arrow_back")), [this] { close(); },
                                          QStringLiteral("返回"), compact);
    back->setObjectName(QStringLiteral("special_event_back"));
    _headerRow->addWidget(back);
    _headerRow->addSpacing(4);
  }
  _title = new OvElidedLabel({}, 1);  // one line, cut with "…"
  _title->setMinimumWidth(80);
  _headerRow->addWidget(_title, 1);
  // The header from the title on: share, star (put in after share), edit, delete.
  // Sharing is offered once the share feature's dialog is there.
  if (engine.get<CalendarShareEntry>().offered()) {
    _share = new OvAppBarActionButton(engine, QStringLiteral("share_outlined"), [this] { share(); },
                                      QStringLiteral("分享"), compact);
    _share->setObjectName(QStringLiteral("special_event_share"));
    _headerRow->addWidget(_share);
  }
  // The editor's tab is offered only once an editor is plugged into the sheet.
  const auto type = _card->content() ? _card->content()->type : SpecialEventType::none;
  if (type != SpecialEventType::none && engine.get<CreateScheduleEditors>().has(editorTab(type))) {
    _edit = new OvAppBarActionButton(engine, QStringLiteral("edit_outlined"), [this] {
      const auto event = resolveSpecialEventCardEvent(_engine.get<EventManager>(), _eventId);
      // A dialog closes first and the editor opens over what it came from; a page
      // stays, the editor over it, and shows the card again once it closes.
      QPointer<QWidget> context = _form == Form::page ? this : parentWidget();
      if (_form == Form::dialog) close();
      if (!event) return;
      CreateScheduleOptions options;
      options.initEvent = event;
      options.showSpecialTabs = true;
      if (_form == Form::page) {
        QPointer<SpecialEventCardDialog> self(this);
        options.onClosed = [self] {
          if (self) self->_card->reload();
        };
      }
      _engine.get<CreateSchedulePort>().show(context, std::move(options));
    }, QStringLiteral("编辑"), compact);
    _headerRow->addWidget(_edit);
  }
  OvAppBarActionButton::Options danger = compact;
  danger.foregroundColor = s.error;
  _delete = new OvAppBarActionButton(engine, QStringLiteral("delete_outline"), [this] { deleteWithConfirmation(); },
                                     QStringLiteral("删除"), danger);
  _headerRow->addWidget(_delete);
  column->addLayout(_headerRow);
  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setWidget(_card);
  scroll->viewport()->setAutoFillBackground(false);
  styleOvScrollBars(engine, scroll);
  _card->setAutoFillBackground(false);
  column->addWidget(scroll, 1);
  connect(_card, &SpecialEventCardView::contentChanged, this, &SpecialEventCardDialog::refreshHeader);
  refreshHeader();
  if (form == Form::dialog) {
    setMinimumWidth(360);
    setMaximumWidth(400);
    resize(400, 600);
  }
}

SpecialEventCardDialog* SpecialEventCardDialog::page(Engine& engine, const QString& eventId) {
  auto* page = new SpecialEventCardDialog(engine, eventId, nullptr, Form::page);
  page->setObjectName(QStringLiteral("special_event_page"));
  return page;
}

QString SpecialEventCardDialog::titleText() const { return _title->fullText(); }

void SpecialEventCardDialog::refreshHeader() {
  const auto& theme = _engine.get<ThemeProvider>();
  const auto& content = _card->content();
  _title->setFont(theme.font(16, 600));
  QPalette pal = _title->palette();
  pal.setColor(QPalette::WindowText, theme.scheme().onSurface);
  _title->setPalette(pal);
  _title->setFullText(content ? content->event.title : QString());
  _delete->setVisible(content.has_value());
  if (_share) _share->setVisible(content && CalendarShareEntry::canShareItem(&content->event));
  if (_edit) _edit->setVisible(content.has_value());
  // The star shows the stored state; the button is remade when it changes.
  const bool starred = content && content->event.star;
  if (_star && starred == _shownStarred && content) return;
  delete _star;
  _star = nullptr;
  _shownStarred = starred;
  if (!content) return;
  OvAppBarActionButton::Options options;
  options.density = OvAppBarActionDensity::compact;
  options.foregroundColor = starred ? SpecialEventRows::starColor : theme.scheme().onSurface;
  _star = new OvAppBarActionButton(_engine, starred ? QStringLiteral("star") : QStringLiteral("star_outline"),
                                   [this] { toggleStar(); },
                                   starred ? QStringLiteral("取消星标") : QStringLiteral("星标"), options);
  _headerRow->insertWidget(_share ? _headerRow->indexOf(_share) + 1 : 1, _star);
}

void SpecialEventCardDialog::toggleStar() {
  // Only the star changes, on the event as stored now (never a copy the card loaded earlier).
  auto& store = _engine.get<EventManager>();
  const auto stored = resolveSpecialEventCardEvent(store, _eventId);
  if (!stored) return;
  auto changed = std::make_shared<CalendarEvent>(stored->copyWith({.star = !stored->star}));
  QPointer<SpecialEventCardDialog> self(this);
  store.updateEvent(changed, [self](const QString&) {
    if (self) self->_card->reload();
  });
}

void SpecialEventCardDialog::share() {
  const auto event = resolveSpecialEventCardEvent(_engine.get<EventManager>(), _eventId);
  if (!event) return;
  // A dialog closes first, and the share picker opens over its context on the next
  // turn; a page stays and shares from itself.
  QPointer<QWidget> context = _form == Form::page ? QPointer<QWidget>(this) : _openedFrom;
  if (_form == Form::dialog) close();
  Engine* engine = &_engine;
  QTimer::singleShot(0, qApp, [engine, context, event] {
    if (!context || !context->isVisible()) return;
    engine->get<CalendarShareEntry>().shareSingleItem(context, event);
  });
}

void SpecialEventCardDialog::deleteWithConfirmation() {
  const auto event = resolveSpecialEventCardEvent(_engine.get<EventManager>(), _eventId);
  if (!event) return;
  const auto [title, message] = specialEventDeleteTexts(*event);
  QPointer<SpecialEventCardDialog> self(this);
  CommonDialog::confirmDelete(_engine, this, message, title, [self, id = event->id](bool yes) {
    if (!yes || !self) return;
    auto& store = self->_engine.get<EventManager>();
    store.deleteEvent(id);
    self->close();
  });
}

void SpecialEventCardDialog::close() {
  if (_form == Form::page) {
    if (auto* navigator = OvNavigator::of(this)) navigator->pop();
    return;
  }
  if (auto* dialog = OvModalDialog::of(this)) dialog->closeWith(std::nullopt);
}

void SpecialEventCardDialog::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  const double radius = _form == Form::page ? 0 : 24;  // a page fills its place
  path.addRoundedRect(QRectF(rect()), radius, radius);
  p.fillPath(path, _engine.get<ThemeProvider>().scheme().surface);
}

OvModalDialog* SpecialEventCardDialog::open(Engine& engine, QWidget* context, const QString& eventId,
                                            std::function<void()> onClosed) {
  auto* card = new SpecialEventCardDialog(engine, eventId);
  card->_openedFrom = context;
  const QWidget* window = context ? context->window() : nullptr;
  // At most 88 % of the window's height, 24 px clear of its edges.
  const int height = window ? std::min(int(window->height() * 0.88), window->height() - 48) : 640;
  auto* dialog = new OvModalDialog(engine, context, card, [onClosed = std::move(onClosed)](std::optional<QVariant>) {
    if (onClosed) onClosed();
  });
  dialog->setCardBounds(QMargins(24, 24, 24, 24), QSize(400, height));
  dialog->open();
  return dialog;
}
