#include "ai/schedule_highlight_controller.h"

#include "engine/clock.h"
#include "engine/engine.h"
#include "settings/settings_manager.h"

#include <algorithm>

ScheduleHighlightController::ScheduleHighlightController(Engine& engine, std::function<bool()> isEnabled,
                                                         Callback onParsed, QObject* parent)
    : QObject(parent), _engine(engine), _isEnabled(std::move(isEnabled)), _onParsed(std::move(onParsed)) {}

void ScheduleHighlightController::setText(const QString& text, bool composing) {
  _text = text;
  if (composing) return;
  handle();
}

void ScheduleHighlightController::invalidateAndReparse() {
  _lastParsed.reset();
  handle();
}

void ScheduleHighlightController::handle() {
  const bool enabled = _isEnabled ? _isEnabled() : true;
  auto parser = _engine.get<ScheduleParserPorts>().parser;
  if (!enabled || !parser) {
    _lastParsed.reset();
    if (!_tokens.isEmpty()) {
      _tokens.clear();
      Q_EMIT tokensChanged();
    }
    return;
  }
  if (_lastParsed && *_lastParsed == _text) return;
  _lastParsed = _text;
  ScheduleParse result = parser->parse(_text, DateTime::now(_engine.clock()));
  // Only words that lie inside the text count.
  QList<ScheduleToken> tokens;
  for (const ScheduleToken& t : result.tokens)
    if (t.start >= 0 && t.length > 0 && t.start + t.length <= _text.size()) tokens << t;
  std::sort(tokens.begin(), tokens.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
  if (tokens != _tokens) {
    _tokens = tokens;
    Q_EMIT tokensChanged();
  }
  if (_onParsed) _onParsed(_text, result.schedule, _tokens);
}

QString ScheduleHighlightController::cleanedActionTitle() const {
  if (!_engine.get<SettingsManager>().aiStripDateFromTitle || _tokens.isEmpty()) return _text.trimmed();
  QString out;
  int at = 0;
  for (const ScheduleToken& t : _tokens) {
    if (t.start < at) continue;  // overlapping words: the first one wins
    out += QStringView(_text).mid(at, t.start - at);
    at = t.start + t.length;
  }
  out += QStringView(_text).mid(at);
  // Blanks left around a removed word fold into one.
  return out.simplified();
}

std::optional<EventRecurrence> ScheduleHighlightController::convertParsedRecurrence(const Json& repeat,
                                                                                    const DateTime& start) const {
  auto parser = _engine.get<ScheduleParserPorts>().parser;
  return parser ? parser->convertParsedRecurrence(repeat, start) : std::nullopt;
}
