#include "ai/panel/ui/cards/special_day_chat_card.h"

#include "ai/panel/ai_nav_pages.h"
#include "app/theme/theme_provider.h"
#include "calendar/calendar_manager.h"
#include "calendar/event/calendar_event.h"
#include "days_matter/special_event_entries.h"
#include "days_matter/ui/special_event_card_dialog.h"
#include "days_matter/ui/special_event_row_painter.h"
#include "engine/engine.h"
#include "utils/color_ops.h"

#include <QPainter>

namespace {

constexpr double kFrameRadius = 18;
constexpr int kEmptyHeight = 24;

}  // namespace

SpecialDayChatCard::SpecialDayChatCard(Engine& engine, const Json& eventMap, QWidget* parent)
    : QAbstractButton(parent), _engine(engine), _row(rowOf(engine.get<CalendarManager>(), eventMap)) {
  setObjectName(QStringLiteral("ai_special_day_card"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  if (_row) {
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(_row->title);
    // The item's card as a full page of the home page's navigator; a dialog only
    // where no navigator is there to take it.
    connect(this, &QAbstractButton::clicked, this, [this] {
      auto& pages = _engine.get<AiNavPages>();
      if (pages.pushFullPage) pages.pushFullPage(SpecialEventCardDialog::page(_engine, _row->eventId));
      else SpecialEventCardDialog::open(_engine, this, _row->eventId);
    });
  } else {
    setEnabled(false);
  }
}

std::optional<SpecialEventRow> SpecialDayChatCard::rowOf(const CalendarManager& calendar, const Json& eventMap) {
  if (!eventMap.is_object()) return std::nullopt;
  std::optional<CalendarEvent> event;
  try {
    event = CalendarEvent::fromJson(eventMap);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (!event->specialData) return std::nullopt;
  std::optional<SpecialEventRow> row;
  switch (event->specialData->type) {
    case SpecialEventType::birthday:
      if (const auto entry = SpecialEventEntries::getBirthdayEntry(calendar, *event))
        row = SpecialEventRows::birthdayRow(*entry);
      break;
    case SpecialEventType::anniversary:
      if (const auto entry = SpecialEventEntries::getAnniversaryEntry(calendar, *event))
        row = SpecialEventRows::anniversaryRow(*entry);
      break;
    case SpecialEventType::countdown:
      if (const auto entry = SpecialEventEntries::getCountdownEntry(calendar, *event))
        row = SpecialEventRows::countdownRow(*entry);
      break;
    case SpecialEventType::none: break;
  }
  if (row) {
    row->showDateBlock = false;
    if (row->eventId.isEmpty()) row->eventId = event->id;
  }
  return row;
}

QSize SpecialDayChatCard::sizeHint() const {
  return {360, _row ? int(SpecialEventRowGeometry::height(*_row)) - int(SpecialEventRowGeometry::kGap) + 8 : kEmptyHeight};
}

void SpecialDayChatCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ThemeProvider& theme = _engine.get<ThemeProvider>();
  const ColorScheme& s = theme.scheme();
  const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(QPen(colorops::at(s.outlineVariant, 0.28), 1));
  p.setBrush(colorops::at(s.surface, 0.72));
  p.drawRoundedRect(frame, kFrameRadius, kFrameRadius);
  if (!_row) return;
  // The row's slot so that its card lies 4 px inside the frame, toned from the frame's surface.
  const QRectF card = QRectF(rect()).adjusted(4, 4, -4, -4);
  const QRectF slot = card.adjusted(-16, 0, 16, SpecialEventRowGeometry::kGap);
  paintSpecialEventRow(p, SpecialEventRowGeometry::of(slot, *_row), *_row, theme, s.surface);
  // The ring only for focus reached by the keyboard, as Qt's own buttons draw it.
  if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
    p.setPen(QPen(s.primary, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(frame.adjusted(1, 1, -1, -1), kFrameRadius - 1, kFrameRadius - 1);
  }
}
