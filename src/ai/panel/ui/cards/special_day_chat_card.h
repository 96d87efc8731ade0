#pragma once

#include "days_matter/event_list_row.h"
#include "utils/json.h"

#include <QAbstractButton>

#include <optional>

class CalendarManager;
class Engine;

// A birthday, anniversary or countdown the assistant created: the special-days lists' row of the
// item (without its date block) in a light rounded frame; a click opens the item's card. A map
// that is no special day gives the empty frame.
class SpecialDayChatCard final : public QAbstractButton {
  Q_OBJECT

 public:
  SpecialDayChatCard(Engine& engine, const Json& eventMap, QWidget* parent = nullptr);

  // The row a message's event map shows, none for a map that decodes to no special day.
  [[nodiscard]] static std::optional<SpecialEventRow> rowOf(const CalendarManager& calendar, const Json& eventMap);
  [[nodiscard]] const std::optional<SpecialEventRow>& row() const { return _row; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  Engine& _engine;
  std::optional<SpecialEventRow> _row;
};
