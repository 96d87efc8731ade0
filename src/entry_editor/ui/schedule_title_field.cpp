#include "entry_editor/ui/schedule_title_field.h"

#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QTextCharFormat>

ScheduleTitleField::ScheduleTitleField(const ColorScheme& scheme, ScheduleHighlightController* controller,
                                       QWidget* parent)
    : QLineEdit(parent), _scheme(scheme), _controller(controller) {
  setColorScheme(scheme);
  connect(this, &QLineEdit::textChanged, this, &ScheduleTitleField::reportValue);
  connect(this, &QLineEdit::cursorPositionChanged, this, &ScheduleTitleField::reportValue);
  connect(this, &QLineEdit::selectionChanged, this, &ScheduleTitleField::reportValue);
  if (_controller) {
    connect(_controller, &ScheduleHighlightController::tokensChanged, this, &ScheduleTitleField::showHighlights);
    connect(_controller, &ScheduleHighlightController::valueReplaced, this, [this] {
      const TitleFieldValue& v = _controller->value();
      _lastReported = v;
      const QSignalBlocker block(this);
      setText(v.text);
      if (v.selectionBase >= 0 && v.selectionExtent >= 0)
        setSelection(v.selectionBase, v.selectionExtent - v.selectionBase);
      showHighlights();
    });
  }
}

QList<QTextLayout::FormatRange> ScheduleTitleField::buildTextSpan(const QString& text,
                                                                  const QList<HighlightToken>& tokens,
                                                                  const ColorScheme& scheme) {
  QList<QTextLayout::FormatRange> runs;
  const double opacity = scheme.isDark() ? 0.96 : 0.92;
  for (const HighlightToken& t : tokens) {
    if (t.start < 0 || t.end > text.size() || t.start >= t.end) continue;
    QColor color = t.type == HighlightType::recurrence ? scheme.error : scheme.primary;
    color.setAlphaF(float(color.alphaF() * opacity));
    QTextLayout::FormatRange run;
    run.start = t.start;
    run.length = t.end - t.start;
    run.format.setFontWeight(600);
    run.format.setForeground(color);
    runs << run;
  }
  return runs;
}

void ScheduleTitleField::setColorScheme(const ColorScheme& scheme) {
  _scheme = scheme;
  // The base text is on-surface in both themes (a light field has no colour of its own).
  QPalette p = palette();
  p.setColor(QPalette::Text, scheme.onSurface);
  setPalette(p);
  showHighlights();
}

TitleFieldValue ScheduleTitleField::currentValue() const {
  TitleFieldValue v;
  const int caret = cursorPosition();
  v.text = text();
  if (hasSelectedText()) {
    v.selectionBase = int(selectionStart());
    v.selectionExtent = int(selectionEnd());
  } else {
    v.selectionBase = v.selectionExtent = caret;
  }
  if (!_preedit.isEmpty()) {
    v.text.insert(caret, _preedit);
    v.composingStart = caret;
    v.composingEnd = caret + int(_preedit.size());
  }
  return v;
}

void ScheduleTitleField::inputMethodEvent(QInputMethodEvent* event) {
  QLineEdit::inputMethodEvent(event);
  if (_applyingFormats) return;
  const bool wasComposing = isComposing();
  _preedit = event->preeditString();
  reportValue();
  // The composition ended: the colours it held back can show now.
  if (wasComposing && !isComposing()) showHighlights();
}

void ScheduleTitleField::reportValue() {
  if (_applyingFormats) return;
  const TitleFieldValue v = currentValue();
  if (_lastReported && *_lastReported == v) return;
  _lastReported = v;
  Q_EMIT valueEdited(v);
}

void ScheduleTitleField::showHighlights() {
  // Formats reach a line edit only as input-method attributes; sending them
  // while an input method composes would end its composition.
  if (isComposing()) return;
  const QList<HighlightToken> tokens = _controller ? _controller->tokens() : QList<HighlightToken>{};
  const int caret = cursorPosition();
  QList<QInputMethodEvent::Attribute> attributes;
  for (const QTextLayout::FormatRange& run : buildTextSpan(text(), tokens, _scheme))
    attributes << QInputMethodEvent::Attribute(QInputMethodEvent::TextFormat, run.start - caret, run.length, run.format);
  QInputMethodEvent event(QString(), attributes);
  _applyingFormats = true;
  QCoreApplication::sendEvent(this, &event);
  _applyingFormats = false;
}
