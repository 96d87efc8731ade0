#pragma once

// The drawing side of the widget previews, shared by the preview's source files:
// one painter per paint at the design size, with the palette, the one text
// helper and a drawing per family. Only home_widgets/ui includes it.

#include "home_widgets/home_widget_catalog.h"
#include "home_widgets/home_widget_preview_data.h"
#include "home_widgets/home_widget_preview_layout.h"

#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QPen>
#include <QRectF>
#include <QStringList>
#include <QTransform>

#include <functional>
#include <vector>

class Engine;
class QPainter;
class QPainterPath;

namespace home_widget_preview {

// A card fill whose alpha follows the background opacity, as drawn once: an
// opacity step repaints these over the new background and the cached ink on top.
struct OpacityFill {
  QTransform transform;  // the painter's world transform when it was drawn
  QRectF rect;
  double radius = 0;
  QColor color;         // at full opacity
  double factor = 1.0;  // its alpha is the opacity times this
};

// A painted mark that a screen reader names (a badge, a chevron), in design units.
struct AccessibleMark {
  QRectF rect;
  QString name;
};

// Everything one drawing needs to know, fixed when the preview is built.
struct PreviewInputs {
  QString groupId;
  HomeWidgetShape shape = HomeWidgetShape::small;
  WidgetTheme theme = WidgetTheme::system;
  double opacity = 1.0;
  bool systemDark = false;
  QDateTime now;              // local wall time of the moment the preview was built
  QStringList fontFamilies;   // the app's UI families
  QString daySelectionShape;  // "circle" or "roundedRect"
  bool showOtherMonth = false;
  int weekStart = 1;
  // Draws the almanac paper into a box (the almanac family only).
  std::function<void(QPainter&, const QRectF&)> almanac;
  // The frame's shadow, kept by the preview between paints (made on first use).
  QImage* shadowCache = nullptr;
  // Set while the ink is drawn for the cache: opacity fills are recorded here
  // instead of drawn (their borders still are).
  std::vector<OpacityFill>* opacityFills = nullptr;
  // Set while the ink is drawn for the cache: the named marks are recorded here.
  std::vector<AccessibleMark>* accessibleMarks = nullptr;
};

// Everything but the background fills that the opacity changes, drawn once.
struct PreviewInk {
  QImage image;       // the content and the frame's border at the design size, in device pixels
  QImage background;  // the frame's rounded fill at full strength, drawn at the opacity
  std::vector<OpacityFill> fills;
  std::vector<AccessibleMark> marks;
};

// The family's drawing alone, clipped to the frame, at `deviceScale` device
// pixels per design unit, with its opacity fills recorded.
[[nodiscard]] PreviewInk makePreviewInk(HomeWidgetPreviewData& data, PreviewInputs in, double deviceScale);

struct TextStyle {
  Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
  int weight = 400;  // 700 for bold
  QColor color;      // the primary ink when invalid
  int maxLines = 1;
  bool emoji = false;  // a colour emoji: its font first
};

class PreviewPainter final {
 public:
  PreviewPainter(QPainter& painter, HomeWidgetPreviewData& data, const PreviewInputs& in);

  // The frame and the family's drawing at the design size, origin at the top
  // left; with `ink`, the drawing is that cached one, recomposed over the background.
  void paintFrame(const PreviewInk* ink = nullptr);
  void paintContent(const QRectF& box);
  void paintBorder(const QPainterPath& outline);

  QPainter& painter() { return _p; }
  // The almanac family (drawn with the almanac paper).
  void almanacPreview(const QRectF& box);

  // ---- shared helpers ----
  QFont font(double size, int weight = 400) const;
  // Draws `text` in `box`, line height 1.12 × size, cut with an ellipsis; returns the height used.
  double text(const QRectF& box, const QString& s, double size, const TextStyle& style = {});
  double textWidth(const QString& s, double size, int weight = 400) const;
  void divider(double x, double y, double width);
  // A rounded card whose fill's alpha is the opacity times `factor`, with a border.
  void opacityCard(const QRectF& rect, double radius, const QColor& fill, double factor, const QPen& border);
  void icon(const QString& name, const QRectF& area, double size, const QColor& color);
  // Names the mark drawn in `area` for a screen reader.
  void accessibleMark(const QRectF& area, const QString& name);
  static QColor alpha(QColor c, double a);
  QColor primary() const { return _palette.primary; }
  QColor secondary() const { return _palette.secondary; }
  QColor accent() const { return _palette.accent(); }
  bool dark() const { return _dark; }
  double opacity() const { return _opacity; }
  QDate today() const { return _in.now.date(); }
  HomeWidgetPreviewDay todayData() { return _data.day(today()); }
  QString weekday() const { return weekdayCharacter(today()); }

  // ---- date panels and month grids ----
  void datePanel(const QRectF& box, double daySize);
  void calendar(const QRectF& box);
  void todayCalendar(const QRectF& box);
  struct GridFlags {
    bool compact = false, mini = false, threeWeeks = false;
  };
  void calendarGrid(const QRectF& box, GridFlags flags);
  void monthAgendaPanel(const QRectF& box);
  void detailedMonthGrid(const QRectF& box);
  void monthEventChip(const QRectF& box, const QString& title, const QColor& colour, bool spanning);
  void monthSchedule(const QRectF& box, bool detailed);

  // ---- schedules ----
  void schedule(const QRectF& box, int days);
  void threeDayTimeline(const QRectF& box, const QList<QDate>& dates);
  void weekBoard(const QRectF& box, const QList<QDate>& dates);
  void dateHeaderBadge(const QRectF& box, const HomeWidgetPreviewDay& day);
  void macWeekTimeline(const QRectF& box);
  void macMonthAgenda(const QRectF& box);

  // ---- lists and cards ----
  void upcoming(const QRectF& box);
  void eventRow(const QRectF& box, const UpcomingSample& entry, bool showTime);
  void info(const QRectF& box);
  void macOverview(const QRectF& box);
  void overviewCard(const QRectF& box, const QString& title, const QString& iconName, const QColor& colour,
                    const QList<std::pair<QString, QString>>& entries);
  void importantDates(const QRectF& box);
  void course(const QRectF& box);
  void courseWeek(const QRectF& box);
  void lessonRow(const QRectF& box, const LessonSample& lesson, bool compact);
  void todo(const QRectF& box);

 private:
  bool isToday(const QDate& d) const { return d == today(); }
  QColor weekdayColour(const QString& label) const;

  QPainter& _p;
  HomeWidgetPreviewData& _data;
  const PreviewInputs& _in;
  Palette _palette;
  bool _dark;
  double _opacity;
  mutable QHash<int, QFont> _fonts;  // by size and weight, for this paint
};

}  // namespace home_widget_preview
