#pragma once

#include "ai/context/ai_chat_manager.h"
#include "calendar/month_view/event.h"
#include "common/ui/ov_widget.h"
#include "utils/json.h"

#include <QAbstractButton>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

class DateTime;
class QBoxLayout;
class Engine;
class EventManager;
class TodoManager;

// What the assistant's result cards share: the message a card came from, day
// groups with their headers, the round check box, the small texts and toasts.
namespace AiCardKit {

// The chat message a card was built from, found again by its id in the
// conversation that holds it: a card writes its state into that message's
// `extra` and nowhere else, so a card built again shows it, and a card whose
// message (or conversation) is gone writes nothing.
class MessageRef final {
 public:
  MessageRef() = default;
  MessageRef(AIChatMemory* memory, quint64 id) : _memory(memory), _id(id) {}
  [[nodiscard]] AIChatMemory* memory() const { return _memory.data(); }
  [[nodiscard]] quint64 id() const { return _id; }
  // The message's `extra` as it stands now (an empty map when gone).
  [[nodiscard]] Json extra() const;
  // Changes the message's `extra` in place and tells the conversation; false when the message is gone.
  bool write(const std::function<void(Json& extra)>& change) const;

 private:
  QPointer<AIChatMemory> _memory;
  quint64 _id = 0;
};

// "2025-03-05"
[[nodiscard]] QString dateKey(const DateTime& date);
// "2025-03-05 星期三"
[[nodiscard]] QString dateHeader(const DateTime& date);
// The heading of the last group, for items without a date.
[[nodiscard]] QString undatedHeader();

// Positions of items grouped by the calendar day of their start: groups in
// ascending date order, list order inside a group, items without a start in a
// last group headed "未设置日期".
struct DayGroup {
  QString header;
  QList<int> positions;
};
[[nodiscard]] QList<DayGroup> groupByDay(const QList<std::optional<DateTime>>& starts);

// The small bold grey heading of a day group.
[[nodiscard]] QLabel* groupHeading(Engine& engine, const QString& text, QWidget* parent);
// A plain label of the theme's font.
[[nodiscard]] QLabel* label(Engine& engine, const QString& text, double size, int weight, const QColor& color,
                            QWidget* parent);

// The height a layout needs at `width`; its size hint's height when nothing in it wraps.
[[nodiscard]] int layoutHeightForWidth(const QLayout* layout, int width);

// Takes every item out of a layout; its widgets go at once from the screen, then from memory.
void clearLayout(QLayout* layout);
// A gap of exactly `gap` before the next item of `layout`: a spacer counts no
// spacing of its own, so the layout's spacing (set before) makes up the rest.
void addGap(QBoxLayout* layout, int gap);

// A success toast with a tick, or a short info toast, over the card's window.
void toast(Engine& engine, QWidget* context, const QString& text, bool success = false);

// The round check box of the card rows.
class RoundCheck final : public QAbstractButton {
  Q_OBJECT

 public:
  RoundCheck(Engine& engine, bool checked, QWidget* parent = nullptr);
  [[nodiscard]] QSize sizeHint() const override { return {22, 22}; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  Engine& _engine;
};

// The ids of the items the cards of this engine imported since the app started:
// events, to-dos and checklist to-dos, so a card built again of the same items
// starts imported.
class ImportMemory final {
 public:
  explicit ImportMemory(Engine&) {}
  QSet<QString> importedEventIds;
  [[nodiscard]] bool containsAll(const QStringList& ids) const;
};

// The calendar's menu of a row's entry at `globalPos`, on the stores the card
// works on (a review card's temporary ones); `onChanged` once it changed something.
void showRowMenu(Engine& engine, QWidget* context, QPoint globalPos, const Event& event, EventManager& events,
                 TodoManager* todos, std::function<void()> onChanged);

}  // namespace AiCardKit


namespace AiCardKit {

// A framed row of a card that reports a press of its own (the rows' editors open from it).
// A framed row that opens something when pressed: by a click, or by Return or
// Space once Tab stops on it. A screen reader hears a button named by the texts
// of its labels; the keyboard's focus draws a ring inside its frame.
class PressableFrame final : public QFrame {
 public:
  using QFrame::QFrame;
  // The row takes the keys and reads as a button from here on.
  void setOnPressed(std::function<void()> onPressed);

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void press();
  std::function<void()> _onPressed;
};

// One agenda row of a card (the calendar's painted row of an entry), pressed
// to open it; a secondary click asks for the entry's menu. As in the agenda, the
// row is a stop of the keys, read by its date, time and title: Return or Space
// opens it, the menu key or Shift+F10 asks for its menu. A card that only shows
// the row takes it out of the keys. The cards hold a few rows each, so a widget
// per row is fine here.
class AgendaRow final : public OvWidget {
  Q_OBJECT

 public:
  AgendaRow(Engine& engine, Event event, QWidget* parent = nullptr);
  [[nodiscard]] const Event& event() const { return _event; }
  void setEvent(Event event);
  void setFaded(bool faded);
  // Replaces the time column (an item without a date shows none).
  void setTimeText(std::optional<QString> text);
  [[nodiscard]] QSize sizeHint() const override;

 Q_SIGNALS:
  void pressed();
  void menuRequested(QPoint globalPos);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void updateName();

  Event _event;
  bool _faded = false;
  std::optional<QString> _timeText;
};

}  // namespace AiCardKit
