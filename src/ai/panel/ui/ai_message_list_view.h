#pragma once

#include "ai/panel/ai_message_list_layout.h"
#include "ai/context/ai_chat_manager.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QPointer>
#include <QPropertyAnimation>

#include <functional>

// The assistant's conversation: one scrolling list that makes a row widget
// only for the messages in view (a row is a live card: text to select, buttons
// to press) and keeps each message's row height by its id, so a long chat opens
// at once and a streamed piece lays out only its own row.
class AiMessageListView final : public QAbstractScrollArea {
  Q_OBJECT

 public:
  // Makes the row of a message at a given width.
  using RowFactory = std::function<QWidget*(const AIChatMessagePtr& message, int width, QWidget* parent)>;

  AiMessageListView(RowFactory factory, QWidget* parent = nullptr);

  // At its end the list stays there; elsewhere it stays put.
  void setMessages(const QList<AIChatMessagePtr>& messages);
  void scrollToBottom();
  // Glides to the end in three eased moves of 200 ms, started 0, 100 and 200 ms
  // from now, so rows measured on the way settle where the end is; a move is
  // skipped while the list is not on screen.
  void animateToBottom();
  [[nodiscard]] bool isAtBottom() const;
  // The rows alive now, by message id (for tests and screenshots).
  [[nodiscard]] QList<quint64> liveRowIds() const { return _rows.keys(); }
  [[nodiscard]] QWidget* rowWidget(quint64 id) const { return _rows.value(id).widget; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  // A live card that changed its size (a card's state moved on) is measured again.
  bool eventFilter(QObject* watched, QEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  struct Row {
    QPointer<QWidget> widget;
    const AIChatMessage* message = nullptr;
  };
  static constexpr int estimatedRowHeight = 44;

  void _relayout();
  // Measures the rows the end shows (made now), so the end is where it will stay.
  void _measureEnd();
  void _glideToEnd(int round);
  void _stopGlide();
  // Heights and rows belong to one width: at another every row is measured again.
  void _forgetHeightsAtNewWidth();
  // The height of message `index` at `width`: the one kept, or its row made and measured.
  int _measure(qsizetype index, int width);
  // The rows' places from the heights known so far (estimated for the others).
  void _updateLayout();
  static void _drop(QWidget* row);
  [[nodiscard]] int _rowWidth() const;

  RowFactory _factory;
  QList<AIChatMessagePtr> _messages;
  QHash<quint64, int> _heights;  // measured at `_heightsWidth`
  int _heightsWidth = -1;
  QHash<quint64, Row> _rows;
  QList<int> _rowHeights;
  AiMessageListLayout _layout;
  bool _laying = false;
  QPointer<QPropertyAnimation> _glide;
  int _glideRound = 0;  // moves of an earlier round are dropped
};
