#include "ai/panel/ui/ai_message_list_view.h"

#include <QResizeEvent>
#include <QWheelEvent>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>

AiMessageListView::AiMessageListView(RowFactory factory, QWidget* parent)
    : QAbstractScrollArea(parent), _factory(std::move(factory)) {
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  viewport()->setAutoFillBackground(false);
  verticalScrollBar()->setSingleStep(24);
  connect(verticalScrollBar(), &QScrollBar::sliderPressed, this, &AiMessageListView::_stopGlide);
}

void AiMessageListView::setMessages(const QList<AIChatMessagePtr>& messages) {
  const bool follow = isAtBottom();
  _messages = messages;
  QSet<quint64> ids;
  for (const auto& m : _messages) ids.insert(m->id);
  for (auto it = _rows.begin(); it != _rows.end();) {
    if (!ids.contains(it.key())) {
      _drop(it->widget);
      it = _rows.erase(it);
    } else {
      ++it;
    }
  }
  for (auto it = _heights.begin(); it != _heights.end();) it = ids.contains(it.key()) ? std::next(it) : _heights.erase(it);
  if (follow) scrollToBottom();
  else _relayout();
}

bool AiMessageListView::isAtBottom() const {
  return verticalScrollBar()->value() >= verticalScrollBar()->maximum() - 2;
}

void AiMessageListView::scrollToBottom() {
  if (_laying) return;
  _laying = true;
  // Made and measured before the list moves there, so no row above them is made on the way.
  _measureEnd();
  _updateLayout();
  verticalScrollBar()->setValue(verticalScrollBar()->maximum());
  _laying = false;
  _relayout();
  verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void AiMessageListView::_measureEnd() {
  _forgetHeightsAtNewWidth();
  const int width = _rowWidth();
  int filled = AiMessageListLayout::endGap;
  for (qsizetype i = _messages.size() - 1; i >= 0 && filled < viewport()->height(); --i)
    filled += _measure(i, width) + AiMessageListLayout::rowGap;
}

void AiMessageListView::animateToBottom() {
  const int round = _glideRound;
  for (int delay : {0, 100, 200}) QTimer::singleShot(delay, this, [this, round] { _glideToEnd(round); });
}

void AiMessageListView::_stopGlide() {
  ++_glideRound;
  if (_glide) _glide->stop();
}

void AiMessageListView::wheelEvent(QWheelEvent* event) {
  _stopGlide();
  QAbstractScrollArea::wheelEvent(event);
}

void AiMessageListView::_glideToEnd(int round) {
  if (round != _glideRound) return;  // the user scrolled since
  if (!isVisible() || viewport()->height() <= 0 || _laying) return;  // not laid out
  if (_glide) _glide->stop();
  _laying = true;
  _measureEnd();
  _updateLayout();
  _laying = false;
  _relayout();  // the rows in view where the measured end left the list
  QScrollBar* bar = verticalScrollBar();
  const int end = bar->maximum();
  if (bar->value() >= end) return;
  // From far above, only the last stretch glides: each row passed is made.
  const int from = std::max(bar->value(), end - 3 * viewport()->height());
  bar->setValue(from);
  _glide = new QPropertyAnimation(bar, "value", this);
  _glide->setDuration(200);
  _glide->setEasingCurve(QEasingCurve::OutCubic);
  _glide->setStartValue(from);
  _glide->setEndValue(end);
  _glide->start(QAbstractAnimation::DeleteWhenStopped);
}

void AiMessageListView::_drop(QWidget* row) {
  if (!row) return;
  row->hide();  // gone from the screen now, deleted on the next turn of the loop
  row->deleteLater();
}

int AiMessageListView::_rowWidth() const { return std::max(120, viewport()->width()); }

void AiMessageListView::_forgetHeightsAtNewWidth() {
  const int width = _rowWidth();
  if (width == _heightsWidth) return;
  _heights.clear();
  _heightsWidth = width;
  for (auto& row : _rows) _drop(row.widget);
  _rows.clear();
}

int AiMessageListView::_measure(qsizetype index, int width) {
  const AIChatMessagePtr& m = _messages[index];
  Row& row = _rows[m->id];
  if (!row.widget || row.message != m.get()) {
    _drop(row.widget);
    row.widget = _factory(m, width, viewport());
    row.widget->installEventFilter(this);
    row.message = m.get();
    _heights.remove(m->id);
  }
  if (const auto known = _heights.constFind(m->id); known != _heights.cend()) return *known;
  QWidget* w = row.widget;
  const int h = std::max(1, w->hasHeightForWidth() ? w->heightForWidth(width) : w->sizeHint().height());
  _heights.insert(m->id, h);
  return h;
}

void AiMessageListView::_updateLayout() {
  _rowHeights.clear();
  _rowHeights.reserve(_messages.size());
  for (const auto& m : _messages) _rowHeights.append(_heights.value(m->id, estimatedRowHeight));
  _layout = AiMessageListLayout::layOut(_rowHeights);
  verticalScrollBar()->setRange(0, std::max(0, _layout.contentHeight - viewport()->height()));
  verticalScrollBar()->setPageStep(viewport()->height());
}

void AiMessageListView::_relayout() {
  if (_laying) return;
  _laying = true;
  _forgetHeightsAtNewWidth();
  const int width = _rowWidth();
  // Measure the rows in view, make them, and lay out again while heights move.
  std::pair<qsizetype, qsizetype> range{0, 0};
  for (int pass = 0; pass < 4; ++pass) {
    _updateLayout();
    range = _layout.rowsInView(_rowHeights, verticalScrollBar()->value(), viewport()->height());
    bool changed = false;
    for (qsizetype i = range.first; i < range.second; ++i)
      if (_measure(i, width) != _rowHeights[i]) changed = true;
    if (!changed) break;
  }
  // Rows out of view go; rows in view stand at their places.
  QSet<quint64> inView;
  for (qsizetype i = range.first; i < range.second; ++i) inView.insert(_messages[i]->id);
  for (auto it = _rows.begin(); it != _rows.end();) {
    if (!inView.contains(it.key())) {
      _drop(it->widget);
      it = _rows.erase(it);
    } else {
      ++it;
    }
  }
  const int offset = verticalScrollBar()->value();
  for (qsizetype i = range.first; i < range.second; ++i) {
    QWidget* w = _rows.value(_messages[i]->id).widget;
    if (!w) continue;
    w->setGeometry(0, _layout.tops[i] - offset, width, _rowHeights[i]);
    w->show();
  }
  _laying = false;
}

void AiMessageListView::resizeEvent(QResizeEvent* event) {
  const bool atBottom = isAtBottom();
  QAbstractScrollArea::resizeEvent(event);
  if (atBottom) scrollToBottom();
  else _relayout();
}

void AiMessageListView::scrollContentsBy(int, int) { _relayout(); }

bool AiMessageListView::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::LayoutRequest || _laying) return QAbstractScrollArea::eventFilter(watched, event);
  for (auto it = _rows.cbegin(); it != _rows.cend(); ++it) {
    QWidget* w = it->widget;
    if (w != watched) continue;
    const int width = _rowWidth();
    const int h = std::max(1, w->hasHeightForWidth() ? w->heightForWidth(width) : w->sizeHint().height());
    if (_heights.value(it.key(), -1) != h) {
      _heights.insert(it.key(), h);
      _relayout();
    }
    break;
  }
  return QAbstractScrollArea::eventFilter(watched, event);
}
