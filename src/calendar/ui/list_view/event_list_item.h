#pragma once

#include "calendar/month_view/event.h"
#include "calendar/record_icon_port.h"

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

#include <optional>

class QPainter;
class ThemeProvider;

// How one agenda row is drawn.
struct EventListItemOptions {
  QString searchText;                      // terms to highlight
  std::optional<QColor> backgroundColor;   // the card; the theme's secondary colour when none
  std::optional<QString> timeText;         // replaces the time column
  bool selectionMode = false;
  bool selected = false;
  bool canShare = false;                   // shows the share checkbox in selection mode
  bool isCompleted = false;                // a to-do's completion as the row shows it
  std::optional<RecordIconLook> recordIcon;  // the mark of a tracking record's entry
};

// The row of one calendar entry in the agenda list and the search results:
// a card with a colour bar, the time column, a kind icon, the title and one
// detail line with the search terms highlighted. The lists paint rows with
// it (one painted view per list, no widget per row) and hit-test with its
// geometry. Every row slot is kAgendaRowHeight high, the card inside it 56.
class EventListItem final {
 public:
  static void paint(QPainter& painter, const QRectF& slot, const Event& event, const EventListItemOptions& options,
                    const ThemeProvider& theme);
  [[nodiscard]] static QRectF cardRect(const QRectF& slot);
  // The completion circle of a to-do row (empty for other entries).
  [[nodiscard]] static QRectF completionRect(const QRectF& slot, const Event& event,
                                             const EventListItemOptions& options);
  // The share checkbox (empty when the row shows none).
  [[nodiscard]] static QRectF checkboxRect(const QRectF& slot, const EventListItemOptions& options);
};

// One line of text with the search terms in bold and underlined, cut with an
// ellipsis to the width.
void paintHighlightedLine(QPainter& painter, const QRectF& rect, const QString& text, const QString& searchText,
                          const QFont& font, const QColor& color, bool strikeOut = false);
