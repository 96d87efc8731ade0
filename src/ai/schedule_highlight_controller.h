#pragma once

#include "calendar/event/event_recurrence.h"
#include "utils/date_time.h"
#include "utils/json.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class Engine;

// A schedule recognised in a typed title: its start and end, whether it is
// all-day, and the recognised repeat in the parser's own map form.
struct ParsedSchedule {
  std::optional<DateTime> start;
  std::optional<DateTime> end;
  bool allDay = false;
  std::optional<Json> repeat;
  bool operator==(const ParsedSchedule&) const = default;
};

// One recognised word of the text (date, time or repeat), in UTF-16 units.
struct ScheduleToken {
  int start = 0;
  int length = 0;
  bool operator==(const ScheduleToken&) const = default;
};

struct ScheduleParse {
  ParsedSchedule schedule;
  QList<ScheduleToken> tokens;
};

// The date recogniser behind the title field. The parser feature installs it
// in the engine's ScheduleParserPorts; without one nothing is recognised.
class ScheduleDateParser {
 public:
  virtual ~ScheduleDateParser() = default;
  // The schedule and the words recognised in `text`, read relative to `now`.
  [[nodiscard]] virtual ScheduleParse parse(const QString& text, const DateTime& now) const = 0;
  // The repeat rule of a recognised repeat for a start; none when it has none.
  [[nodiscard]] virtual std::optional<EventRecurrence> convertParsedRecurrence(const Json& repeat,
                                                                               const DateTime& start) const = 0;
};

struct ScheduleParserPorts {
  explicit ScheduleParserPorts(Engine&) {}
  std::shared_ptr<ScheduleDateParser> parser;
};

// The title field's recogniser of a new event: on every change of the text
// that is not an input-method composition, and while recognition is on, it
// parses the text (not twice the same text), keeps the recognised words for
// highlighting and reports the schedule found. While recognition is off it
// keeps no words and reports nothing.
class ScheduleHighlightController final : public QObject {
  Q_OBJECT

 public:
  using Callback = std::function<void(const QString& text, const ParsedSchedule&, const QList<ScheduleToken>&)>;

  // `isEnabled` says whether recognition is on (asked on every change).
  ScheduleHighlightController(Engine& engine, std::function<bool()> isEnabled, Callback onParsed,
                              QObject* parent = nullptr);

  [[nodiscard]] const QString& text() const { return _text; }
  [[nodiscard]] const QList<ScheduleToken>& tokens() const { return _tokens; }
  void setText(const QString& text, bool composing = false);
  // Forgets the last parsed text and handles the current text again at once.
  void invalidateAndReparse();
  // The text without the recognised words when the setting to strip them is
  // on (blanks folded and trimmed), else the trimmed text.
  [[nodiscard]] QString cleanedActionTitle() const;
  [[nodiscard]] std::optional<EventRecurrence> convertParsedRecurrence(const Json& repeat, const DateTime& start) const;

 Q_SIGNALS:
  // The recognised words changed (redraw the highlights).
  void tokensChanged();

 private:
  void handle();

  Engine& _engine;
  std::function<bool()> _isEnabled;
  Callback _onParsed;
  QString _text;
  std::optional<QString> _lastParsed;
  QList<ScheduleToken> _tokens;
};
