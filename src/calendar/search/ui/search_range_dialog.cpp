#include "calendar/search/ui/search_range_dialog.h"

#include "app/theme/theme_provider.h"
#include "common/ov_panel_colors.h"
#include "common/ui/common_dialog.h"
#include "common/ui/material_icon.h"
#include "common/ui/ov_buttons.h"
#include "engine/engine.h"
#include "picker/ui/calendar/calendar_picker.h"
#include "utils/color_ops.h"
#include "utils/utils_app.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>

namespace search_range_dialog_detail {

QLabel* themedLabel(Engine& engine, const QString& text, double size, int weight, const QColor& color) {
  auto* label = new QLabel(text);
  label->setFont(engine.get<ThemeProvider>().font(size, weight));
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, color);
  label->setPalette(pal);
  return label;
}

}  // namespace search_range_dialog_detail

SearchRangeDateTile::SearchRangeDateTile(Engine& engine, const QString& label, QWidget* parent)
    : QAbstractButton(parent), _engine(engine), _label(label) {
  setCursor(Qt::PointingHandCursor);
  setMinimumHeight(60);
  setAccessibleName(label);
}

void SearchRangeDateTile::setDate(const DateTime& date) {
  _date = date;
  setText(formatSearchDate(date));
  update();
}

void SearchRangeDateTile::setAccent(const QColor& accent) {
  _accent = accent;
  update();
}

void SearchRangeDateTile::paintEvent(QPaintEvent*) {
  const auto& theme = _engine.get<ThemeProvider>();
  const ColorScheme& s = theme.scheme();
  const QColor accent = _accent.value_or(s.primary);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(QPen(OvPanelColors::tonalCardBorder(s), 1));
  p.setBrush(underMouse() ? colorops::over(colorops::at(accent, 0.06), OvPanelColors::tonalCard(s))
                          : OvPanelColors::tonalCard(s));
  p.drawRoundedRect(r, 12, 12);
  const QRectF badge(12, (height() - 34) / 2.0, 34, 34);
  p.setPen(Qt::NoPen);
  p.setBrush(colorops::at(accent, 0.12));
  p.drawEllipse(badge);
  paintMaterialIcon(p, QStringLiteral("calendar_today"), badge, 18, accent);
  const double x = badge.right() + 12;
  p.setFont(theme.font(12));
  p.setPen(s.onSurfaceVariant);
  p.drawText(QRectF(x, 10, width() - x - 40, 18), Qt::AlignLeft | Qt::AlignVCenter, _label);
  p.setFont(theme.font(15, 600));
  p.setPen(s.onSurface);
  const QString date = QFontMetricsF(p.font()).elidedText(text(), Qt::ElideRight, width() - x - 40);
  p.drawText(QRectF(x, 28, width() - x - 40, 22), Qt::AlignLeft | Qt::AlignVCenter, date);
  p.setPen(QPen(s.onSurfaceVariant, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  const QPointF c(width() - 22, height() / 2.0);
  p.drawPolyline(QList<QPointF>{c + QPointF(-3, -6), c + QPointF(3, 0), c + QPointF(-3, 6)});
}

OvModalDialog* showSearchRangeDialog(Engine& engine, QWidget* context, const SearchDateRange& current,
                                     std::function<void(std::optional<SearchDateRange>)> done) {
  using namespace search_range_dialog_detail;
  const ColorScheme& s = engine.get<ThemeProvider>().scheme();
  auto draft = std::make_shared<SearchRangeDraft>(SearchRangeDraft{current.start, current.end});
  auto* card = new OvDialogCard(engine, 20);
  card->setMaximumWidth(400);
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(22, 22, 22, 18);
  column->setSpacing(10);
  column->addWidget(themedLabel(engine, QStringLiteral("自定义日期范围"), 17, 600, s.onSurface));
  column->addWidget(themedLabel(engine, QStringLiteral("分别设置开始日期和结束日期"), 12.5, 400, s.onSurfaceVariant));
  auto* startTile = new SearchRangeDateTile(engine, QStringLiteral("开始日期"));
  auto* endTile = new SearchRangeDateTile(engine, QStringLiteral("结束日期"));
  startTile->setObjectName(QStringLiteral("rangeStartTile"));
  endTile->setObjectName(QStringLiteral("rangeEndTile"));
  column->addSpacing(4);
  column->addWidget(startTile);
  column->addWidget(endTile);
  auto* summary = themedLabel(engine, {}, 13.5, 500, s.primary);
  summary->setObjectName(QStringLiteral("rangeSummary"));
  summary->setAlignment(Qt::AlignCenter);
  summary->setMinimumHeight(36);
  summary->setAutoFillBackground(true);
  {
    QPalette pal = summary->palette();
    pal.setColor(QPalette::Window, colorops::at(s.primary, 0.08));
    summary->setPalette(pal);
  }
  column->addWidget(summary);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* cancel = new OvButton(engine, OvButton::Kind::text, QStringLiteral("取消"));
  auto* confirm = new OvButton(engine, OvButton::Kind::filled, QStringLiteral("确定"));
  cancel->setObjectName(QStringLiteral("rangeCancel"));
  confirm->setObjectName(QStringLiteral("rangeConfirm"));
  buttons->addWidget(cancel);
  buttons->addWidget(confirm);
  column->addSpacing(4);
  column->addLayout(buttons);

  const auto refresh = [draft, startTile, endTile, summary] {
    startTile->setDate(draft->start);
    endTile->setDate(draft->end);
    summary->setText(draft->summary());
  };
  refresh();

  auto* dialog = new OvModalDialog(engine, context, card, [done = std::move(done)](std::optional<QVariant> result) {
    if (!result) {
      done(std::nullopt);
      return;
    }
    done(result->value<SearchDateRange>());
  });
  dialog->setCardBounds(QMargins(40, 56, 40, 56), QSize(400, QWIDGETSIZE_MAX));
  QPointer<OvModalDialog> open(dialog);
  const auto pick = [&engine, open, draft, refresh](bool start) {
    if (!open) return;
    Utils::playVibration();
    CalendarPicker::show(
        engine, open, start ? draft->start : draft->end, false,
        [open, draft, refresh, start](int y, int m, int d) {
          // A date picked after the range dialog closed changes nothing.
          if (!open) return;
          if (start) draft->pickStart(DateTime::local(y, m, d));
          else draft->pickEnd(DateTime::local(y, m, d));
          refresh();
        },
        {}, PickerDateType::solar, std::nullopt, 14);
  };
  QObject::connect(startTile, &QAbstractButton::clicked, dialog, [pick] { pick(true); });
  QObject::connect(endTile, &QAbstractButton::clicked, dialog, [pick] { pick(false); });
  QObject::connect(cancel, &QPushButton::clicked, dialog, [dialog] {
    Utils::playVibration();
    dialog->closeWith(std::nullopt);
  });
  QObject::connect(confirm, &QPushButton::clicked, dialog, [dialog, draft] {
    Utils::playVibration();
    dialog->closeWith(QVariant::fromValue(SearchDateRange{draft->start, draft->end}));
  });
  dialog->open();
  return dialog;
}
