#include "entry_editor/schedule_highlight_controller.h"

#include "engine/clock.h"
#include "engine/engine.h"
#include "settings/settings_manager.h"
#include "utils/ecma_regex.h"

#include <exception>

ScheduleHighlightController::ScheduleHighlightController(Engine& engine, OnParsed onParsed, const QString& initialText,
                                                         QObject* parent)
    : QObject(parent),
      _engine(engine),
      _onParsed(std::move(onParsed)),
      _value(TitleFieldValue::typed(initialText)) {}

bool ScheduleHighlightController::enabled() const {
  return _engine.get<SettingsManager>().get(Setting::aiSmartDateParseEnabled);
}

void ScheduleHighlightController::setValue(const TitleFieldValue& value) {
  _value = value;
  _onTextChanged();
}

void ScheduleHighlightController::_onTextChanged() {
  // A callback may change the value: work on this change's text.
  const QString text = _value.text;
  if (text.isEmpty() && !_tokens.isEmpty()) setTokens({});
  if (_value.isComposing()) {
    _sanitizeTokens();
    return;
  }
  if (!enabled()) {
    setTokens({});
    _lastParsedText = text;
    return;
  }
  if (_isParsing || text == _lastParsedText) {
    _sanitizeTokens();
    return;
  }
  _isParsing = true;
  try {
    // "Now" is read once per parse.
    const ScheduleParseResult result = parseScheduleWithTokens(text, DateTime::now(_engine.clock()));
    setTokens(result.tokens);
    _lastParsedText = text;
    _sanitizeTokens();
    if (_onParsed) _onParsed(text, result.schedule, _tokens);
  } catch (const std::exception&) {
    _sanitizeTokens();
  }
  _isParsing = false;
}

void ScheduleHighlightController::_sanitizeTokens() {
  if (_tokens.isEmpty()) return;
  const int length = int(_value.text.size());
  QList<HighlightToken> kept;
  bool changed = false;
  for (HighlightToken t : _tokens) {
    if (t.start < 0 || t.start >= length) {
      changed = true;
      continue;
    }
    if (t.end > length) {
      t.end = length;
      changed = true;
    }
    if (t.start >= t.end) {
      changed = true;
      continue;
    }
    kept << t;
  }
  if (changed) setTokens(kept);
}

void ScheduleHighlightController::setTokens(QList<HighlightToken> tokens) {
  if (tokens == _tokens) return;
  _tokens = std::move(tokens);
  Q_EMIT tokensChanged();
}

void ScheduleHighlightController::setTextWithoutParsing(const QString& text, int selectionBase, int selectionExtent) {
  _isParsing = true;
  _value = TitleFieldValue{text, selectionBase, selectionExtent, -1, -1};
  _onTextChanged();
  _isParsing = false;
  setTokens({});
  _lastParsedText = text;
  Q_EMIT valueReplaced();
}

void ScheduleHighlightController::invalidateAndReparse() {
  _lastParsedText.clear();
  _onTextChanged();
}

QString ScheduleHighlightController::cleanedActionTitle() const {
  if (_engine.get<SettingsManager>().get(Setting::aiStripDateFromTitle)) return cleanTitleAfterParsing(_value.text, _tokens);
  return EcmaRegex::trimmed(_value.text);
}
