// The important-dates, timetable and to-do drawings of the widget previews.
#include "home_widgets/ui/home_widget_preview_painter.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace home_widget_preview {

namespace {
QString previewMonthDayText(const QDate& d) { return QStringLiteral("%1月%2日").arg(d.month()).arg(d.day()); }
}  // namespace

void PreviewPainter::importantDates(const QRectF& box) {
  const QString& id = _in.groupId;
  QList<ImportantDateRow> rows;
  if (id == u"holiday") {
    for (const auto& h : _data.upcomingHighlights(today(), 6))
      rows << ImportantDateRow{h.name, h.daysAway, h.date, h.isFestival ? QStringLiteral("节日") : QStringLiteral("节气")};
  } else {
    rows = importantDateSamples(id, today());
  }
  if (rows.isEmpty()) return;
  _p.save();
  _p.setRenderHint(QPainter::Antialiasing);
  if (_in.shape == HomeWidgetShape::small) {
    const ImportantDateRow& r = rows[0];
    const double bw = textWidth(r.tag, 12) + 20, bh = 20;
    const QRectF banner(box.center().x() - bw / 2, box.top(), bw, bh);
    QPainterPath path;
    path.addRoundedRect(banner.adjusted(0, -8, 0, 0), 8, 8);  // only the bottom corners show rounded
    _p.setPen(Qt::NoPen);
    _p.fillPath(path, importantDatesColour(id));
    text(banner, r.tag, 12, {.align = Qt::AlignCenter, .color = Qt::white});
    double y = banner.bottom() + 20;
    const QString name = id == u"birthday" ? r.name + QStringLiteral("生日") : r.name;
    y += text(QRectF(box.left(), y, box.width(), 18 * 1.12), name, 18, {.align = Qt::AlignCenter});
    const QString days = r.daysAway == 0 ? QStringLiteral("今") : QString::number(r.daysAway);
    y += text(QRectF(box.left(), y, box.width(), 68 * 1.12), days, 68, {.align = Qt::AlignCenter});
    text(QRectF(box.left(), y, box.width(), 14 * 1.12), previewMonthDayText(r.date), 14, {.align = Qt::AlignCenter, .color = secondary()});
    _p.restore();
    return;
  }
  const bool large = _in.shape != HomeWidgetShape::medium;
  const int count = std::min<int>(large ? 6 : 3, int(rows.size()));
  const double rowH = large ? 44 : 42, gap = large ? 7 : 6;
  for (int i = 0; i < count; ++i) {
    const ImportantDateRow& r = rows[i];
    const QRectF card(box.left(), box.top() + i * (rowH + gap), box.width(), rowH);
    opacityCard(card, 12, _dark ? QColor::fromRgba(0xFF323947) : QColor(Qt::white), 1.0,
                QPen(alpha(primary(), _dark ? 0.12 : 0.08), 1));
    double x = card.left() + 10;
    const double right = card.right() - 10;
    if (id == u"holiday") {
      const double pw = textWidth(r.tag, 9) + 10;
      const QRectF pill(x, card.center().y() - 10, pw, 20);
      _p.setPen(Qt::NoPen);
      _p.setBrush(r.tag == u"节日" ? QColor::fromRgba(0xFFFF9800) : kBlue);
      _p.drawRoundedRect(pill, 5, 5);
      text(pill, r.tag, 9, {.align = Qt::AlignCenter, .color = Qt::white});
      x += pw + 6;
    }
    const double nameW = id == u"birthday" || id == u"remember" ? 72 : 84;
    text(QRectF(x, card.top(), nameW, rowH), r.name, 14, {.weight = 700});
    x += nameW;
    if (id == u"birthday" || id == u"remember") {
      x += 8;
      const QRectF pill(x, card.center().y() - 12, 56, 24);
      QLinearGradient g(pill.topLeft(), pill.topRight());
      const bool b = id == u"birthday";
      g.setColorAt(0, QColor::fromRgba(b ? 0xFF2B98F0 : 0xFFFF9E0D));
      g.setColorAt(1, QColor::fromRgba(b ? 0xFF4CB1FF : 0xFFFFC24D));
      _p.setPen(Qt::NoPen);
      _p.setBrush(g);
      _p.drawRoundedRect(pill, 10, 10);
      text(pill, r.tag, 12, {.align = Qt::AlignCenter, .color = Qt::white});
      x += 56;
    }
    x += 9;
    const QRectF daysBox(right - 78, card.top(), 78, rowH);
    text(QRectF(x, card.top(), std::max(0.0, daysBox.left() - x), rowH), previewMonthDayText(r.date), 11, {.color = secondary()});
    // The number and "天" share one baseline at the right end.
    const QString number = QString::number(r.daysAway);
    const double tw = textWidth(QStringLiteral("天"), 11) + 1, nw = textWidth(number, 20, 700) + 1;
    const double baseline = card.center().y() + 7;
    _p.setPen(primary());
    _p.setFont(font(20, 700));
    _p.drawText(QPointF(right - tw - 2 - nw, baseline), number);
    _p.setPen(secondary());
    _p.setFont(font(11));
    _p.drawText(QPointF(right - tw, baseline), QStringLiteral("天"));
  }
  _p.restore();
}

// ---- Timetable ----

void PreviewPainter::lessonRow(const QRectF& box, const LessonSample& lesson, bool compact) {
  const QColor colour = lessonColour(lesson.colour);
  _p.fillRect(box, alpha(colour, 0.08));
  _p.fillRect(QRectF(box.left(), box.center().y() - 8, 3, 16), colour);
  const QRectF inner = box.adjusted(8, 0, -5, 0);
  if (compact) {
    const double h = 9.5 * 1.12 + 8.5 * 1.12;
    const double top = inner.center().y() - h / 2;
    text(QRectF(inner.left(), top, inner.width(), 9.5 * 1.12), lesson.name, 9.5, {.weight = 700});
    text(QRectF(inner.left(), top + 9.5 * 1.12, inner.width(), 8.5 * 1.12), lesson.time, 8.5, {.color = secondary()});
    return;
  }
  const double tw = textWidth(lesson.time, 8.5) + 2;
  text(QRectF(inner.left(), inner.top(), inner.width() - tw - 4, inner.height()), lesson.name, 11, {.weight = 700});
  text(QRectF(inner.right() - tw, inner.top(), tw, inner.height()), lesson.time, 8.5,
       {.align = Qt::AlignRight | Qt::AlignVCenter, .color = secondary()});
}

void PreviewPainter::course(const QRectF& box) {
  const QColor school = QColor::fromRgba(0xFF4C8EE8);
  const auto& lessons = lessonSamples();
  if (_in.shape == HomeWidgetShape::small) {
    const double h = 12 * 1.12 + 2;
    icon(QStringLiteral("school_outlined"), QRectF(box.left(), box.top(), 12, h), 12, school);
    text(QRectF(box.left() + 16, box.top(), box.width() - 16, h), QStringLiteral("今天 · 周") + weekday(), 12, {.weight = 700});
    double y = box.top() + h + 8;
    for (int i = 0; i < 4; ++i, y += 23 + 3) lessonRow(QRectF(box.left(), y, box.width(), 23), lessons[i], false);
    return;
  }
  if (_in.shape == HomeWidgetShape::medium) {
    const double h = 15 * 1.12;
    icon(QStringLiteral("school_outlined"), QRectF(box.left(), box.top(), 15, h), 15, school);
    const QString pager = QStringLiteral("‹  今天  ›");
    const double pw = textWidth(pager, 11) + 2;
    text(QRectF(box.left() + 19, box.top(), box.width() - 19 - pw, h), QStringLiteral("课程表"), 13, {.weight = 700});
    text(QRectF(box.right() - pw, box.top(), pw, h), pager, 11, {.align = Qt::AlignRight | Qt::AlignVCenter, .color = secondary()});
    const QRectF rest(box.left(), box.top() + h + 7, box.width(), box.bottom() - box.top() - h - 7);
    datePanel(QRectF(rest.left(), rest.top(), 110, rest.height()), 46);
    _p.fillRect(QRectF(rest.left() + 110 + 5.5, rest.top() + 4, 1, rest.height() - 8), alpha(secondary(), 0.2));
    const QRectF list(rest.left() + 122, rest.top(), rest.width() - 122, rest.height());
    const double step = std::min(27.0, list.height() / 4);
    for (int i = 0; i < 4; ++i) lessonRow(QRectF(list.left(), list.top() + i * step, list.width(), 23), lessons[i], true);
    return;
  }
  courseWeek(box);
}

void PreviewPainter::courseWeek(const QRectF& box) {
  const bool detailed = _in.shape == HomeWidgetShape::extraLarge;
  const QDate monday = today().addDays(1 - today().dayOfWeek());
  const QColor school = QColor::fromRgba(0xFF4C8EE8);
  const double h = 15 * 1.12;
  icon(QStringLiteral("school_outlined"), QRectF(box.left(), box.top(), 15, h), 15, school);
  const QString pager = QStringLiteral("‹  第4周  ›");
  const double pw = textWidth(pager, 11) + 2;
  text(QRectF(box.left() + 19, box.top(), box.width() - 19 - pw, h), QStringLiteral("课程表"), 14, {.weight = 700});
  text(QRectF(box.right() - pw, box.top(), pw, h), pager, 11, {.align = Qt::AlignRight | Qt::AlignVCenter, .color = secondary()});
  double y = box.top() + h + 10;
  const double cellW = (box.width() - 31) / 5;
  const double dayH = 9 * 1.12 + 2;
  text(QRectF(box.left(), y, 31, dayH), QStringLiteral("时间"), 8, {.color = secondary()});
  for (int c = 0; c < 5; ++c) {
    const QDate date = monday.addDays(c);
    text(QRectF(box.left() + 31 + c * cellW, y, cellW, dayH),
         QStringLiteral("周") + weekdayCharacter(date) + u' ' + QString::number(date.day()), 9,
         {.align = Qt::AlignCenter, .color = date.day() == today().day() ? kBlue : primary()});
  }
  y += dayH + 7;
  const QList<int> periods = coursePeriods(detailed);
  const double rowH = (box.bottom() - y) / periods.size() - 4;
  for (int r = 0; r < periods.size(); ++r, y += rowH + 4) {
    const int period = periods[r];
    text(QRectF(box.left(), y, 31, rowH), periodStartTimes()[period], 8, {.color = secondary()});
    for (int c = 0; c < 5; ++c) {
      const LessonSample& lesson = lessonSamples()[courseLesson(period, c)];
      const QColor colour = lessonColour(lesson.colour);
      const QRectF cell(box.left() + 31 + c * cellW + 1, y, cellW - 2, rowH);
      _p.fillRect(cell, alpha(colour, 0.16));
      const QRectF inner = cell.adjusted(2, 1, -2, -1);
      const double used = text(inner, lesson.name, detailed ? 8 : 9,
                               {.align = detailed ? Qt::AlignHCenter | Qt::AlignTop : Qt::AlignCenter, .weight = 700,
                                .color = colour, .maxLines = 2});
      if (detailed)
        text(QRectF(inner.left(), inner.top() + used, inner.width(), inner.height() - used), lesson.room, 6.5,
             {.align = Qt::AlignHCenter | Qt::AlignTop, .color = secondary(), .maxLines = 2});
    }
  }
}

// ---- To-do quadrants ----

void PreviewPainter::todo(const QRectF& box) {
  struct Task {
    const char* title;
    const char* due;
  };
  struct Quadrant {
    const char* title;
    quint32 card, accent;
    Task tasks[4];
  };
  static const Quadrant quadrants[] = {
      {"重要且紧急", 0xFFFDE9E8, 0xFFD84040, {{"提交项目方案", "今天"}, {"回复客户邮件", "明天"}, {"处理合同", ""}, {"支付账单", ""}}},
      {"重要但不紧急", 0xFFFAF3E8, 0xFFCB8A00, {{"准备季度汇报", "周五"}, {"制定学习计划", "周六"}, {"每周运动", ""}, {"阅读新书", ""}}},
      {"紧急但不重要", 0xFFE9F4FF, 0xFF1976D2, {{"确认会议室", "今天"}, {"领取快递", "今天"}, {"预约取件", ""}, {"回复通知", ""}}},
      {"不重要不紧急", 0xFFF0F6F9, 0xFF59626D, {{"整理照片", "周日"}, {"更新歌单", "下周"}, {"清理书桌", ""}, {"看电影", ""}}},
  };
  const double w = (box.width() - 4) / 2, h = (box.height() - 4) / 2;
  _p.save();
  _p.setRenderHint(QPainter::Antialiasing);
  for (int q = 0; q < 4; ++q) {
    const Quadrant& quadrant = quadrants[q];
    const QRectF card(box.left() + (q % 2) * (w + 4), box.top() + (q / 2) * (h + 4), w, h);
    const QColor accentColour = q == 3 && _dark ? secondary() : QColor::fromRgba(quadrant.accent);
    opacityCard(card, 10, QColor::fromRgba(_dark ? 0xFF323947 : quadrant.card), _dark ? 0.7 : 1.0,
                QPen(alpha(accentColour, 0.1), 1));
    text(QRectF(card.left(), card.top(), card.width(), 20), QString::fromUtf8(quadrant.title), 11.5,
         {.align = Qt::AlignCenter, .color = accentColour});
    double y = card.top() + 20;
    for (const Task& task : quadrant.tasks) {
      const QString due = QString::fromUtf8(task.due);
      const double rowH = due.isEmpty() ? 22 : 30;
      const QRectF row(card.left() + 8, y, card.width() - 14, rowH);
      icon(QStringLiteral("check_box_outline_blank"), QRectF(row.left(), row.top(), 12, rowH), 12, accentColour);
      const double textH = 11.5 * 1.12 + (due.isEmpty() ? 0 : 9.5 * 1.12);
      const double top = row.center().y() - textH / 2;
      text(QRectF(row.left() + 18, top, row.width() - 18, 11.5 * 1.12), QString::fromUtf8(task.title), 11.5);
      if (!due.isEmpty())
        text(QRectF(row.left() + 18, top + 11.5 * 1.12, row.width() - 18, 9.5 * 1.12), due, 9.5, {.color = secondary()});
      y += rowH;
    }
  }
  _p.restore();
}

}  // namespace home_widget_preview
