#pragma once

#include "entry_editor/nlp_schedule_parser.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class Engine;

// What a title field holds: its text, the selection, and the range an input
// method is still composing (both ends -1 when none).
struct TitleFieldValue {
  QString text;
  int selectionBase = -1;
  int selectionExtent = -1;
  int composingStart = -1;
  int composingEnd = -1;

  [[nodiscard]] bool isComposing() const { return composingStart >= 0 && composingEnd >= 0; }
  // Typed text with the caret at its end.
  [[nodiscard]] static TitleFieldValue typed(const QString& text) {
    return {text, int(text.size()), int(text.size()), -1, -1};
  }
  bool operator==(const TitleFieldValue&) const = default;
};

// The title field's reader in the event editor, the to-do editor and the
// to-do page's quick input: on every change of the field's value it parses a
// text it has not parsed yet (never while an input method composes), tells
// its owner what it found, and keeps the recognised words for colouring.
class ScheduleHighlightController final : public QObject {
  Q_OBJECT

 public:
  using OnParsed =
      std::function<void(const QString& text, const ParsedSchedule& schedule, const QList<HighlightToken>& tokens)>;

  // Recognition is on while the shared "aiSmartDateParseEnabled" setting is,
  // asked on every change (the editors' switches set it). The initial text is
  // neither parsed nor coloured until the first change.
  ScheduleHighlightController(Engine& engine, OnParsed onParsed, const QString& initialText = {},
                              QObject* parent = nullptr);

  [[nodiscard]] const TitleFieldValue& value() const { return _value; }
  [[nodiscard]] const QString& text() const { return _value.text; }
  [[nodiscard]] const QList<HighlightToken>& tokens() const { return _tokens; }
  [[nodiscard]] const QString& lastParsedText() const { return _lastParsedText; }
  [[nodiscard]] bool isParsing() const { return _isParsing; }

  // The field's value changed (text, selection or composition).
  void setValue(const TitleFieldValue& value);
  // Typed text, caret at the end.
  void setText(const QString& text) { setValue(TitleFieldValue::typed(text)); }
  // Puts a text in the field that stays unparsed and uncoloured until it is
  // edited (a to-do template's title).
  void setTextWithoutParsing(const QString& text, int selectionBase, int selectionExtent);
  // Forgets the last parsed text and handles the current one at once.
  void invalidateAndReparse();
  // The title to save: without the recognised words at its ends while
  // "aiStripDateFromTitle" is on, else the text trimmed.
  [[nodiscard]] QString cleanedActionTitle() const;

 Q_SIGNALS:
  // The recognised words changed: repaint them.
  void tokensChanged();
  // The controller replaced the value itself: the field shows `value()`.
  void valueReplaced();

 private:
  void _onTextChanged();
  // Keeps the tokens inside the current text: cuts the ones that reach past
  // its end and drops the ones that start beyond it or come out empty.
  void _sanitizeTokens();
  void setTokens(QList<HighlightToken> tokens);
  [[nodiscard]] bool enabled() const;

  Engine& _engine;
  OnParsed _onParsed;
  TitleFieldValue _value;
  QList<HighlightToken> _tokens;
  QString _lastParsedText;
  bool _isParsing = false;
};
