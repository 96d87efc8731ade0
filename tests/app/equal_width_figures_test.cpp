// Times, offsets and values that the screens set in figures of equal width stand
// in the same width whatever their digits, in a desktop font whose own figures
// differ: every place that lines them up, painted as the user sees it.

#include "calendar/calendar_world.h"
#include "calendar/month_grid/ui/month_view.h"
#include "calendar/month_view/event.h"
#include "calendar/ui/popup_event_list.h"
#include "common/ui/ov_tabular_label.h"
#include "course/ui/course_ocr_import_page.h"
#include "common/ui/ui_test_support.h"
#include "date_tools/ui/date_calc_controls.h"
#include "note/note_rich_editor_state.h"
#include "note/note_test_support.h"
#include "note/ui/note_rich_editor.h"
#include "overview/ui/overview_card.h"
#include "overview/ui/overview_page.h"
#include "support/event_loop.h"

#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QScopeGuard>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace equal_width_figures {

using calendar_test::at;

// The columns of `image` that hold ink, left and right (-1 when none): pixels
// whose grey stands well off the image's most common colour, its ground.
std::pair<int, int> inkColumns(const QImage& image) {
  QHash<QRgb, int> counts;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) ++counts[image.pixel(x, y)];
  QRgb ground = 0;
  int most = -1;
  for (auto it = counts.constBegin(); it != counts.constEnd(); ++it)
    if (it.value() > most) most = it.value(), ground = it.key();
  int left = -1, right = -1;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (std::abs(qGray(image.pixel(x, y)) - qGray(ground)) > 48) {
        if (left < 0 || x < left) left = x;
        right = std::max(right, x);
      }
  return {left, right};
}

// The columns where `image` differs from `blank` (the same place without its text).
std::pair<int, int> inkColumnsOver(const QImage& image, const QImage& blank) {
  int left = -1, right = -1;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) != blank.pixel(x, y)) {
        if (left < 0 || x < left) left = x;
        right = std::max(right, x);
      }
  return {left, right};
}

// The rows where two paintings of one place differ: the line whose text changed.
QImage changedRows(const QImage& image, const QImage& other) {
  int top = -1, bottom = -1;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) != other.pixel(x, y)) {
        if (top < 0) top = y;
        bottom = y;
      }
  return top < 0 ? QImage() : image.copy(0, top, image.width(), bottom - top + 1);
}

DateTime onTheDay(const QString& time) {
  return at(2025, 10, 15, time.left(2).toInt(), time.mid(3, 2).toInt());
}

struct FigurePlace {
  const char* name;
  QString first, second;  // the same first and last figure, others of other widths
  // The columns the text takes where the place shows it.
  std::function<std::pair<int, int>(const QString& text)> ink;
};

}  // namespace equal_width_figures

TEST(EqualWidthFigures, EveryPlaceSetsItsFiguresInTheSameWidth) {
  using namespace equal_width_figures;
  using calendar_test::at;
  const QFont before = QGuiApplication::font();
  const auto restore = qScopeGuard([&] { QGuiApplication::setFont(before); });
  const QString family = unequalFiguresFamily();
  ASSERT_FALSE(family.isEmpty()) << "no installed font with figures of unequal width";
  QGuiApplication::setFont(QFont(family));
  calendar_test::CalendarWorld w(at(2025, 10, 15, 9));
  Engine& engine = *w.engine;
  const ColorScheme& s = engine.get<ThemeProvider>().scheme();

  // The month grid: a timed bar's start time at its right end.
  w.add(QStringLiteral("t-11:11"), QString(), at(2025, 10, 20, 11, 11), at(2025, 10, 20, 12));
  w.add(QStringLiteral("t-10:01"), QString(), at(2025, 10, 27, 10, 1), at(2025, 10, 27, 11));  // the same weekday
  MonthView::Options monthOptions;
  monthOptions.initialDate = at(2025, 10, 15);
  MonthView month(engine, monthOptions);
  month.resize(1280, 800);
  month.show();
  ASSERT_TRUE(waitUntil([&] {
    month.viewport()->repaint();
    return month.barRect(QStringLiteral("t-11:11")) && month.barRect(QStringLiteral("t-10:01"));
  }));
  QTest::qWait(10);

  // The dashboard's world clock settings: each city's offset now.
  QWidget dashboardWindow;
  dashboardWindow.resize(1280, 800);
  auto* page = new OverviewPage(engine, w.events(), w.todos(), OverviewPagePorts{}, &dashboardWindow);
  page->setGeometry(dashboardWindow.rect());
  dashboardWindow.show();
  ASSERT_TRUE(waitUntil([&] { return !page->dashboard().loading(); }));
  const OverviewItem worldClock{OverviewKind::worldClock, OverviewSize::medium};
  ASSERT_TRUE(page->dashboard().add(worldClock));
  page->configure(worldClock);
  OvTabularLabel* offset = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    offset = dashboardWindow.findChild<OvTabularLabel*>(QStringLiteral("world-city-offset"));
    return offset && offset->isVisible();
  }));

  // The note editor's status bar, in its desktop and its page form: the length.
  NoteStore notes;
  ASSERT_EQ(notes.load(), QString());
  const NoteItem note = notes.create(notes.make(QStringLiteral("周末计划"), QStringLiteral("<p>买菜</p>")));
  QWidget noteWindow;
  noteWindow.resize(900, 600);
  std::map<bool, QLabel*> counts;
  for (const bool embedded : {true, false}) {
    auto* editor = new NoteRichEditor(*notes.engine, {.noteId = note.id, .embedded = embedded}, &noteWindow);
    editor->setGeometry(0, 0, 900, 600);
    noteWindow.show();
    ASSERT_TRUE(waitUntil([editor] { return !editor->state().isLoading(); }));
    counts[embedded] = editor->findChild<QLabel*>(QStringLiteral("note_editor_word_count"));
    ASSERT_NE(counts[embedded], nullptr);
  }

  const auto grabbed = [](QWidget& widget) { return widget.grab().toImage(); };
  const auto count = [&](bool embedded) {
    return [&, embedded](const QString& text) {
      QLabel& label = *counts[embedded];
      label.setText(text);
      label.resize(label.sizeHint());
      return inkColumns(grabbed(label));
    };
  };
  const auto clockCard = [&](OverviewKind kind, const QString& time, OverviewOptions options) {
    QWidget window;
    window.resize(196, 196);
    OverviewCardInputs in{{kind, OverviewSize::small}};
    in.snapshot = OverviewSnapshot(onTheDay(time));
    in.options = std::move(options);
    in.live = false;
    auto* card = new OverviewWidgetCard(engine, std::move(in), &window);
    card->setGeometry(window.rect());
    window.show();
    QTest::qWait(10);
    return grabbed(*card);
  };
  const OverviewOptions shanghai = OverviewOptions()
                                       .withValue(QStringLiteral("seconds"), false)
                                       .withWorldCities({{QStringLiteral("Asia/Shanghai"), {}}});
  const OverviewOptions cardFlip =
      OverviewOptions().withValue(QStringLiteral("seconds"), false).withValue(QStringLiteral("flip"), 1);
  const auto flipClock = [&](const QString& time, bool blank) {
    QImage image(420, 160, QImage::Format_ARGB32);
    image.fill(s.surface);
    QPainter p(&image);
    paintOverviewFlipClock(p, image.rect(), onTheDay(time), cardFlip, engine.get<ThemeProvider>(),
                           [blank](const QString&, const QString& text) {
                             const QString shown = blank ? QString(text.size(), u' ') : text;
                             return OverviewFlipTileState{shown, shown, 1.0};
                           });
    return image;
  };

  const std::vector<FigurePlace> places{
      {"month grid bar", QStringLiteral("11:11"), QStringLiteral("10:01"),
       [&](const QString& time) {
         const QImage view = grabbed(*month.viewport());
         // The right half, where the time stands after the colour mark and the title.
         const QRect bar = month.barRect(QStringLiteral("t-") + time)->toAlignedRect();
         return inkColumns(view.copy(bar.adjusted(bar.width() / 2, 0, 0, 0)));
       }},
      {"day popover row", QStringLiteral("11:11"), QStringLiteral("10:01"),
       [&](const QString& time) {
         Event e;
         e.id = QStringLiteral("popover");
         e.start = onTheDay(time);
         e.end = at(2025, 10, 15, 12, 30);
         PopupEventWidget row(engine, 2025, 10, 15, e, w.events(), &w.todos(), {});
         row.resize(row.sizeHint());
         const QImage image = grabbed(row);
         // Right of the colour mark before the time.
         return inkColumns(image.copy(12, 0, image.width() - 12, image.height()));
       }},
      {"world clock cell", QStringLiteral("11:11"), QStringLiteral("10:01"),
       [&](const QString& time) {
         const QImage shown = clockCard(OverviewKind::worldClock, time, shanghai);
         const QImage other = clockCard(OverviewKind::worldClock,
                                        time == QLatin1String("11:11") ? QStringLiteral("10:01") : QStringLiteral("11:11"), shanghai);
         return inkColumns(changedRows(shown, other));
       }},
      {"flip clock tiles", QStringLiteral("11:11"), QStringLiteral("10:01"),
       [&](const QString& time) { return inkColumnsOver(flipClock(time, false), flipClock(time, true)); }},
      {"world city offset", QStringLiteral("UTC+11:11"), QStringLiteral("UTC+10:01"),
       [&](const QString& text) {
         offset->setText(text);
         offset->resize(offset->sizeHint());  // the room its row gives it
         return inkColumns(grabbed(*offset));
       }},
      {"timetable import review period", QStringLiteral("11:11–11:11"), QStringLiteral("10:01–10:01"),
       [&](const QString& times) {
         const auto column = [&](const QString& shown) {
           TimetableEntity term;
           term.periods = {CoursePeriod{1, QStringLiteral("第1节"), shown.left(5), shown.right(5)}};
           CourseOcrTimetablePreview preview(engine, term, {}, [](int) {});
           preview.resize(1000, CourseOcrTimetablePreview::heightFor(1));
           const QImage image = grabbed(*preview.viewport());
           // Inside the frame and the column's dividing line.
           return image.copy(2, 0, int(CourseOcrTimetablePreview::periodColumnWidth(1000)) - 4, image.height());
         };
         const QString other = times.startsWith(QLatin1String("11")) ? QStringLiteral("10:01–10:01") : QStringLiteral("11:11–11:11");
         return inkColumns(changedRows(column(times), column(other)));
       }},
      {"date calculator value", QStringLiteral("1111"), QStringLiteral("1001"),
       [&](const QString& value) {
         DateCalcMetric metric(engine, QStringLiteral("相差"), true, {}, QStringLiteral("天"));
         metric.setValue(value);
         metric.resize(metric.sizeHint());
         for (DateCalcText* text : metric.findChildren<DateCalcText*>())
           if (text->text() == value) return inkColumns(grabbed(*text));
         return std::pair{-1, -1};
       }},
      {"note status bar length", QStringLiteral("1111 字"), QStringLiteral("1001 字"), count(true)},
      {"note page status bar length", QStringLiteral("1111 字"), QStringLiteral("1001 字"), count(false)},
  };
  // The measure tells figures apart: a plain label shows the two in widths of its own.
  QLabel plain;
  plain.setFont(engine.get<ThemeProvider>().font(20, 600));
  const auto plainInk = [&](const QString& text) {
    plain.setText(text);
    plain.resize(plain.sizeHint());
    return inkColumns(grabbed(plain));
  };
  const auto [pl1, pr1] = plainInk(QStringLiteral("1111"));
  const auto [pl2, pr2] = plainInk(QStringLiteral("1001"));
  ASSERT_NE(pr1 - pl1, pr2 - pl2) << family.toStdString();

  for (const FigurePlace& place : places) {
    SCOPED_TRACE(place.name);
    const auto [left1, right1] = place.ink(place.first);
    const auto [left2, right2] = place.ink(place.second);
    ASSERT_GE(left1, 0);
    EXPECT_GT(right1 - left1, 8);
    EXPECT_EQ(left1, left2);
    EXPECT_EQ(right1, right2);
  }
  saveScreenshot(&month, QStringLiteral("equal_width_figures_month"), s.surface);
  saveScreenshot(offset->window(), QStringLiteral("equal_width_figures_world_cities"), s.surface);
  saveScreenshot(QPixmap::fromImage(clockCard(OverviewKind::worldClock, QStringLiteral("10:01"), shanghai)),
                 QStringLiteral("equal_width_figures_world_clock"));
  saveScreenshot(QPixmap::fromImage(flipClock(QStringLiteral("10:01"), false)), QStringLiteral("equal_width_figures_flip"));
}
