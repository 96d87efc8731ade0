// The schedule, upcoming, info and overview drawings of the widget previews.
#include "home_widgets/ui/home_widget_preview_painter.h"

#include <QPainter>

#include <algorithm>

namespace home_widget_preview {

namespace {
QString previewMonthSlashDay(const QDate& d) { return QStringLiteral("%1/%2").arg(d.month()).arg(d.day()); }
}  // namespace

void PreviewPainter::schedule(const QRectF& box, int days) {
  QList<QDate> dates;
  for (int i = 0; i < days; ++i) dates << today().addDays(i);
  if (days == 3) threeDayTimeline(box, dates);
  else weekBoard(box, dates);
}

void PreviewPainter::dateHeaderBadge(const QRectF& box, const HomeWidgetPreviewDay& day) {
  if (day.workState.isEmpty()) return;
  const QRectF badge(box.right() - 1 - 11, box.top(), 11, 11);
  _p.save();
  _p.setRenderHint(QPainter::Antialiasing);
  _p.setPen(Qt::NoPen);
  _p.setBrush(day.workState == u"休" ? kBlue : kRed);
  _p.drawEllipse(badge);
  _p.restore();
  text(badge, day.workState, 7, {.align = Qt::AlignCenter, .color = Qt::white});
  accessibleMark(badge, day.workState == u"休" ? QStringLiteral("休息日") : QStringLiteral("上班日"));
}

void PreviewPainter::threeDayTimeline(const QRectF& box, const QList<QDate>& dates) {
  const double gutter = 30;
  const double colW = (box.width() - gutter) / 3;
  const double headerH = 9 * 1.12 + 2;
  for (int i = 0; i < 3; ++i) {
    const HomeWidgetPreviewDay day = _data.day(dates[i]);
    const QRectF cell(box.left() + gutter + i * colW, box.top(), colW, headerH);
    const QString label = QStringLiteral("周") + weekdayCharacter(dates[i]) + u' ' + previewMonthSlashDay(dates[i]) + u' ' +
                          day.calendarDetail();
    // The badge keeps its corner free of text.
    const double margin = day.workState.isEmpty() ? 0 : 12;
    text(cell.adjusted(0, 0, -margin, 0), label, 9,
         {.align = Qt::AlignCenter, .color = dates[i].day() == today().day() ? kBlue : primary()});
    dateHeaderBadge(cell, day);
  }
  double y = box.top() + headerH + 7;
  const QRectF allDay(box.left(), y, box.width(), 16);
  text(QRectF(allDay.left(), y, gutter, 16), QStringLiteral("全天"), 9, {.color = secondary()});
  const std::pair<const char*, quint32> chips[] = {{"☐ 整理计划", 0xFFF0924B}, {"团队外出", 0xFF7067E8}, {"版本上线", 0xFF2BAE8C}};
  _p.save();
  _p.setRenderHint(QPainter::Antialiasing);
  for (int i = 0; i < 3; ++i) {
    const QRectF chip(box.left() + gutter + i * colW + 2, y, colW - 4, 16);
    _p.setPen(Qt::NoPen);
    _p.setBrush(alpha(QColor::fromRgba(chips[i].second), 0.14));
    _p.drawRoundedRect(chip, 4, 4);
    text(chip.adjusted(4, 0, -2, 0), QString::fromUtf8(chips[i].first), 9);
  }
  _p.restore();
  y += 16 + 5;
  const QRectF grid(box.left(), y, box.width(), box.bottom() - y);
  const double H = grid.height() / 7, W = colW;
  for (int i = 0; i < 7; ++i) {
    text(QRectF(grid.left(), grid.top() + std::max(0.0, i * H - 5), gutter, 8 * 1.12),
         QStringLiteral("%1:00").arg(8 + i, 2, 10, QLatin1Char('0')), 8, {.align = Qt::AlignLeft | Qt::AlignTop, .color = secondary()});
    divider(grid.left() + gutter, grid.top() + i * H, grid.width() - gutter);
  }
  for (int i = 1; i <= 2; ++i)
    _p.fillRect(QRectF(grid.left() + gutter + i * W, grid.top(), 0.5, grid.height()), alpha(secondary(), 0.12));
  for (const auto& e : threeDaySamples()) {
    const QRectF block(grid.left() + gutter + e.day * W + 2, grid.top() + e.start / 60.0 * H + 1, W - 4,
                       e.duration / 60.0 * H - 2);
    _p.fillRect(block, alpha(e.color, 0.16));
    const double used = text(block.adjusted(3, 2, -2, 0), e.title, 10,
                             {.align = Qt::AlignLeft | Qt::AlignTop, .weight = 700, .color = e.color, .maxLines = 2});
    text(QRectF(block.left() + 3, block.top() + 2 + used, block.width() - 5, 8 * 1.12), startTimeText(e.start), 8,
         {.align = Qt::AlignLeft | Qt::AlignTop, .color = secondary()});
  }
}

void PreviewPainter::weekBoard(const QRectF& box, const QList<QDate>& dates) {
  const double colW = box.width() / 7;
  const double headerH = 8 * 1.12 + 10 * 1.12 + 7 * 1.12;
  for (int d = 0; d < 7; ++d) {
    const QRectF column(box.left() + d * colW, box.top(), colW, box.height());
    if (d == 0) _p.fillRect(column, alpha(kBlue, 0.07));
    _p.fillRect(QRectF(column.left(), column.top(), 0.5, column.height()), alpha(secondary(), 0.12));
    const HomeWidgetPreviewDay day = _data.day(dates[d]);
    double y = column.top();
    text(QRectF(column.left(), y, colW, 8 * 1.12), QStringLiteral("周") + weekdayCharacter(dates[d]), 8,
         {.align = Qt::AlignCenter, .color = d == 0 ? kBlue : secondary()});
    y += 8 * 1.12;
    text(QRectF(column.left(), y, colW, 10 * 1.12), previewMonthSlashDay(dates[d]), 10,
         {.align = Qt::AlignCenter, .weight = 700, .color = d == 0 ? kBlue : primary()});
    y += 10 * 1.12;
    text(QRectF(column.left(), y, colW, 7 * 1.12), day.calendarDetail(), 7, {.align = Qt::AlignCenter, .color = secondary()});
    dateHeaderBadge(QRectF(column.left(), column.top(), colW, headerH), day);
    y = column.top() + headerH + 5;
    for (const WeekBoardSlot& slot : weekBoardSlots(d)) {
      const UpcomingSample& e = agendaSamples()[slot.entry];
      const QRectF chip(column.left() + 1.5, y, colW - 3, 7.5 * 1.12 * 2 + 7 * 1.12 + 4);
      _p.fillRect(chip, alpha(e.color, 0.13));
      const double used = text(chip.adjusted(2, 2, -2, 0), e.title, 7.5,
                               {.align = Qt::AlignLeft | Qt::AlignTop, .maxLines = 2});
      text(QRectF(chip.left() + 2, chip.top() + 2 + used, chip.width() - 4, 7 * 1.12), slot.subtitle, 7,
           {.align = Qt::AlignLeft | Qt::AlignTop, .color = e.color});
      y += chip.height() + 3;
    }
  }
}

void PreviewPainter::macWeekTimeline(const QRectF& box) {
  const QDate monday = today().addDays(1 - today().dayOfWeek());
  const double W = (box.width() - 33) / 7, H = (box.height() - 38 - 21 - 2) / 10;
  const double gridTop = box.top() + 59;
  for (int i = 0; i < 7; ++i) {
    const QDate date = monday.addDays(i);
    const HomeWidgetPreviewDay day = _data.day(date);
    const QRectF cell(box.left() + 33 + i * W, box.top(), W, 38);
    double y = cell.top() + 2;
    text(QRectF(cell.left(), y, W, 8 * 1.12), QStringLiteral("周") + weekdayCharacter(date), 8,
         {.align = Qt::AlignCenter, .color = date.day() == today().day() ? kBlue : secondary()});
    y += 8 * 1.12;
    text(QRectF(cell.left(), y, W, 10 * 1.12), previewMonthSlashDay(date), 10, {.align = Qt::AlignCenter, .weight = 700});
    y += 10 * 1.12;
    text(QRectF(cell.left(), y, W, 7 * 1.12), day.calendarDetail(), 7, {.align = Qt::AlignCenter, .color = secondary()});
    dateHeaderBadge(cell, day);
  }
  text(QRectF(box.left(), box.top() + 40, 33, 9 * 1.12), QStringLiteral("全天"), 9,
       {.align = Qt::AlignLeft | Qt::AlignTop, .color = secondary()});
  monthEventChip(QRectF(box.left() + 33 + W, box.top() + 38, 2 * W - 3, 15), QStringLiteral("团队外出"),
                 QColor::fromRgba(0xFF7067E8), true);
  for (int i = 0; i < 10; ++i) {
    text(QRectF(box.left(), gridTop + i * H - 4, 33, 8 * 1.12), QStringLiteral("%1:00").arg(8 + i, 2, 10, QLatin1Char('0')),
         8, {.align = Qt::AlignLeft | Qt::AlignTop, .color = secondary()});
    divider(box.left() + 33, gridTop + i * H, box.width() - 33);
  }
  for (int i = 0; i <= 7; ++i)
    _p.fillRect(QRectF(box.left() + 33 + i * W, gridTop, 0.5, box.bottom() - gridTop), alpha(secondary(), 0.12));
  for (const auto& e : weekTimelineSamples()) {
    const QRectF block(box.left() + 33 + e.day * W + 2, gridTop + e.start / 60.0 * H + 1, W - 4, e.duration / 60.0 * H - 2);
    _p.fillRect(block, alpha(e.color, 0.16));
    const double used = text(block.adjusted(3, 2, -2, 0), e.title, 9,
                             {.align = Qt::AlignLeft | Qt::AlignTop, .weight = 700, .color = e.color, .maxLines = 2});
    text(QRectF(block.left() + 3, block.top() + 2 + used, block.width() - 5, 7 * 1.12), startTimeText(e.start), 7,
         {.align = Qt::AlignLeft | Qt::AlignTop, .color = secondary()});
  }
}

void PreviewPainter::macMonthAgenda(const QRectF& box) {
  const double unit = (box.width() - 10) / 100;
  const QRectF left(box.left(), box.top(), unit * 58, box.height());
  const QRectF right(left.right() + 10, box.top(), unit * 42, box.height());
  text(QRectF(left.left(), left.top(), left.width(), 28), QStringLiteral("%1年%2月").arg(today().year()).arg(today().month()),
       16, {.weight = 700});
  calendarGrid(left.adjusted(0, 28 + 5, 0, 0), {.compact = true});
  monthAgendaPanel(right);
}

// ---- Upcoming and info ----

void PreviewPainter::eventRow(const QRectF& box, const UpcomingSample& entry, bool showTime) {
  _p.fillRect(QRectF(box.left(), box.center().y() - 6.5, 4, 13), entry.color);
  const QString trailing = showTime ? entry.when + u' ' + entry.time : entry.when;
  const double size = showTime ? 10 : 11;
  const double w = textWidth(trailing, size) + 2;
  text(QRectF(box.left() + 11, box.top(), box.width() - 11 - w - 4, box.height()), entry.title, 12);
  text(QRectF(box.right() - w, box.top(), w, box.height()), trailing, size,
       {.align = Qt::AlignRight | Qt::AlignVCenter, .color = secondary()});
}

void PreviewPainter::upcoming(const QRectF& box) {
  const HomeWidgetPreviewDay day = todayData();
  const QString shortHeader = QStringLiteral("%1月%2日 周").arg(today().month()).arg(today().day()) + weekday();
  const auto& entries = agendaSamples();
  if (_in.shape == HomeWidgetShape::medium) {
    datePanel(QRectF(box.left(), box.top(), 110, box.height()), 62);
    const QRectF list(box.left() + 118, box.top(), box.width() - 118, box.height());
    const double top = list.center().y() - 5 * 24 / 2.0;
    for (int i = 0; i < 5; ++i) eventRow(QRectF(list.left(), top + i * 24, list.width(), 24), entries[i], false);
    return;
  }
  const bool small = _in.shape == HomeWidgetShape::small;
  const QString header = small ? shortHeader
                               : shortHeader + u' ' + day.lunarMonth + QStringLiteral("月") + day.lunarDay;
  const double plusSize = small ? 20 : 26;
  const double headerH = plusSize * 1.12;
  const double pw = textWidth(QStringLiteral("+"), plusSize) + 2;
  text(QRectF(box.left(), box.top(), box.width() - pw, headerH), header, 14, {.color = accent()});
  text(QRectF(box.right() - pw, box.top(), pw, headerH), QStringLiteral("+"), plusSize,
       {.align = Qt::AlignRight | Qt::AlignVCenter, .color = accent()});
  double y = box.top() + headerH + 8;
  const int rows = small ? 4 : 7;
  const double height = small ? 22 : 29;
  for (int i = 0; i < rows; ++i, y += height) eventRow(QRectF(box.left(), y, box.width(), height), entries[i], !small);
}

void PreviewPainter::info(const QRectF& box) {
  const HomeWidgetPreviewDay day = todayData();
  const QTime time = _in.now.time();
  QString top = QStringLiteral("%1月%2日  周").arg(today().month(), 2, 10, QLatin1Char('0')).arg(today().day(), 2, 10, QLatin1Char('0')) +
                weekday() + QStringLiteral("  ") + day.lunarMonth + QStringLiteral("月") + day.lunarDay + QStringLiteral("  ") +
                shiChen(time.hour());
  const auto highlights = _data.upcomingHighlights(today(), 1);
  double hw = 0;
  const double rowH = 11 * 1.12;
  if (!highlights.isEmpty()) {
    const QString h = highlights[0].name + u' ' + QString::number(highlights[0].daysAway) + QStringLiteral("天");
    hw = textWidth(h, 11) + 2;
    text(QRectF(box.right() - hw, box.top(), hw, rowH), h, 11, {.align = Qt::AlignRight | Qt::AlignVCenter, .color = accent()});
  }
  text(QRectF(box.left(), box.top(), box.width() - hw - 4, rowH), top, 11, {.color = secondary()});
  // Fixed rows: top, clock, weather two lines, summary, 5 + divider + 5, badges (24).
  const double clockH = 41 * 1.12, weather1 = 11 * 1.12, weather2 = 10 * 1.12, summary = 11 * 1.12;
  const double fixed = rowH + clockH + weather1 + weather2 + summary + 11 + 24;
  const double flex = std::max(0.0, (box.height() - fixed) / 2);
  double y = box.top() + rowH + flex;
  text(QRectF(box.left(), y, box.width() * 0.7, clockH), time.toString(QStringLiteral("HH:mm")), 41,
       {.align = Qt::AlignLeft | Qt::AlignBottom, .weight = 700});
  text(QRectF(box.right() - 60, y, 60, clockH), QStringLiteral("☀️"), 39, {.align = Qt::AlignRight | Qt::AlignBottom, .emoji = true});
  y += clockH;
  text(QRectF(box.left(), y, box.width(), weather1), QStringLiteral("24°  晴"), 11,
       {.align = Qt::AlignRight | Qt::AlignVCenter, .color = secondary()});
  y += weather1;
  text(QRectF(box.left(), y, box.width(), weather2), QStringLiteral("上海  20/27°  空气优  东南风"), 10, {.color = secondary()});
  y += weather2 + flex;
  const QString right = QStringLiteral("旅行出发 24天");
  const double rw = textWidth(right, 10) + 2;
  text(QRectF(box.left(), y, box.width() - rw - 4, summary), QStringLiteral("今天有3项日程 · 09:30 设计评审"), 11);
  text(QRectF(box.right() - rw, y, rw, summary), right, 10, {.align = Qt::AlignRight | Qt::AlignVCenter, .color = secondary()});
  y += summary + 5;
  divider(box.left(), y, box.width());
  y += 1 + 5;
  static const char* icons[] = {"calendar_today", "check_box_outline_blank", "cake_outlined",
                                "favorite_border", "hourglass_empty", "list"};
  const double slot = box.width() / 6;
  _p.save();
  _p.setRenderHint(QPainter::Antialiasing);
  for (int i = 0; i < 6; ++i) {
    const QPointF c(box.left() + slot * (i + 0.5), y + 12);
    _p.setPen(Qt::NoPen);
    _p.setBrush(alpha(secondary(), 0.08));
    _p.drawEllipse(c, 12, 12);
    icon(QString::fromLatin1(icons[i]), QRectF(c.x() - 12, c.y() - 12, 24, 24), 14, secondary());
  }
  _p.restore();
}

void PreviewPainter::macOverview(const QRectF& box) {
  const double unit = (box.width() - 7) / 100;
  const QRectF left(box.left(), box.top(), unit * 43, box.height());
  const QRectF right(left.right() + 7, box.top(), unit * 57, box.height());
  _p.save();
  _p.setRenderHint(QPainter::Antialiasing);
  _p.setPen(Qt::NoPen);
  _p.setBrush(alpha(kBlue, _dark ? 0.09 : 0.035));
  _p.drawRoundedRect(left, 12, 12);
  _p.restore();
  const QRectF inner = left.adjusted(8, 8, -8, -8);
  text(QRectF(inner.left(), inner.top(), inner.width(), 16 * 1.12),
       QStringLiteral("%1年%2月").arg(today().year()).arg(today().month()), 16, {.weight = 700});
  calendarGrid(inner.adjusted(0, 16 * 1.12 + 5, 0, 0), {.compact = true});

  const HomeWidgetPreviewDay day = todayData();
  const QRectF band(right.left(), right.top(), right.width(), 58);
  _p.save();
  _p.setRenderHint(QPainter::Antialiasing);
  _p.setPen(Qt::NoPen);
  _p.setBrush(alpha(kBlue, 0.05));
  _p.drawRoundedRect(band, 10, 10);
  _p.restore();
  const double clockH = 29 * 1.12, lineH = 8 * 1.12;
  const double by = band.center().y() - (clockH + lineH) / 2;
  text(QRectF(band.left() + 10, by, band.width() * 0.6, clockH), _in.now.time().toString(QStringLiteral("HH:mm")), 29,
       {.weight = 700});
  text(QRectF(band.left() + 10, by + clockH, band.width() * 0.7, lineH),
       QStringLiteral("%1月%2日 周").arg(today().month()).arg(today().day()) + weekday() + QStringLiteral(" · 农历") +
           day.lunarMonth + QStringLiteral("月") + day.lunarDay,
       8, {.color = secondary()});
  // The sun in its colour emoji face, the degrees in the text face beside it.
  const double sunW = 28;
  text(QRectF(band.right() - 10 - sunW, band.top(), sunW, band.height()), QStringLiteral("☀️"), 20,
       {.align = Qt::AlignRight | Qt::AlignVCenter, .weight = 700, .emoji = true});
  text(band.adjusted(0, 0, -10 - sunW - 4, 0), QStringLiteral("24°"), 20, {.align = Qt::AlignRight | Qt::AlignVCenter, .weight = 700});

  QList<std::pair<QString, QString>> festivals;
  for (const auto& h : _data.upcomingHighlights(today(), 4))
    festivals << std::pair{h.name, QString::number(h.daysAway) + QStringLiteral("天")};
  using Entries = QList<std::pair<QString, QString>>;
  auto e = [](std::initializer_list<std::pair<const char*, const char*>> list) {
    Entries out;
    for (const auto& [a, b] : list) out << std::pair{QString::fromUtf8(a), QString::fromUtf8(b)};
    return out;
  };
  struct Card {
    const char* title;
    const char* icon;
    quint32 colour;
    Entries entries;
  };
  const Card cards[] = {
      {"近期日程", "list", 0xFF2B98F0, e({{"设计评审", "09:30"}, {"项目讨论", "14:00"}, {"客户沟通", "明天"}, {"团队例会", "周五"}})},
      {"重要待办", "check_box_outline_blank", 0xFF2B98F0,
       e({{"整理计划", "今天"}, {"回复邮件", "今天"}, {"提交方案", "明天"}, {"确认合同", "周五"}})},
      {"节日节气", "eco_outlined", 0xFF29B765, festivals},
      {"生日", "cake_outlined", 0xFFEE6484, e({{"小林", "12天"}, {"妈妈", "38天"}, {"同学", "76天"}, {"阿杰", "108天"}})},
      {"纪念日", "favorite_border", 0xFFF09A45,
       e({{"相识纪念", "20天"}, {"毕业纪念", "51天"}, {"首次旅行", "73天"}, {"结婚纪念", "92天"}})},
      {"倒数日", "hourglass_empty", 0xFFC331E8,
       e({{"旅行出发", "24天"}, {"项目发布", "45天"}, {"演唱会", "68天"}, {"假期开始", "89天"}})},
  };
  const double rowsTop = band.bottom() + 7;
  const double rowH = (right.bottom() - rowsTop - 7) / 2;
  const double cardW = (right.width() - 10) / 3;
  for (int i = 0; i < 6; ++i) {
    const QRectF card(right.left() + (i % 3) * (cardW + 5), rowsTop + (i / 3) * (rowH + 7), cardW, rowH);
    overviewCard(card, QString::fromUtf8(cards[i].title), QString::fromLatin1(cards[i].icon),
                 QColor::fromRgba(cards[i].colour), cards[i].entries);
  }
}

void PreviewPainter::overviewCard(const QRectF& box, const QString& title, const QString& iconName, const QColor& colour,
                                  const QList<std::pair<QString, QString>>& entries) {
  _p.save();
  _p.setRenderHint(QPainter::Antialiasing);
  _p.setPen(QPen(alpha(secondary(), 0.07), 1));
  _p.setBrush(alpha(colour, _dark ? 0.11 : 0.055));
  _p.drawRoundedRect(box, 8, 8);
  _p.restore();
  const QRectF inner = box.adjusted(5, 4, -5, -4);
  const double headerH = 8 * 1.12 + 2;
  icon(iconName, QRectF(inner.left(), inner.top(), 9, headerH), 8, colour);
  text(QRectF(inner.left() + 10, inner.top(), inner.width() - 20, headerH), title, 8, {.weight = 700, .color = colour});
  icon(QStringLiteral("chevron_right"), QRectF(inner.right() - 9, inner.top(), 9, headerH), 8, secondary());
  const double top = inner.top() + headerH + 4;
  const QList<QRectF> rows =
      overviewCardEntryRows(QRectF(inner.left(), top, inner.width(), inner.bottom() - top), int(std::min<qsizetype>(entries.size(), 4)));
  for (int i = 0; i < rows.size(); ++i) {
    const QRectF& row = rows[i];
    _p.save();
    _p.setRenderHint(QPainter::Antialiasing);
    _p.setPen(Qt::NoPen);
    _p.setBrush(colour);
    _p.drawEllipse(QPointF(row.left() + 1.5, row.center().y()), 1.5, 1.5);
    _p.restore();
    const double vw = textWidth(entries[i].second, 6.5) + 2;
    text(QRectF(row.left() + 5, row.top(), row.width() - 5 - vw - 2, row.height()), entries[i].first, 7.5);
    text(QRectF(row.right() - vw, row.top(), vw, row.height()), entries[i].second, 6.5,
         {.align = Qt::AlignRight | Qt::AlignVCenter, .color = secondary()});
  }
}

}  // namespace home_widget_preview
