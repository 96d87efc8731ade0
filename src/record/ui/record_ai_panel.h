#pragma once

#include "common/ui/ov_widget.h"
#include "record/record_ai_actions.h"
#include "time/date_time.h"

#include <QString>
#include <QTimer>

#include <functional>
#include <optional>

class OvButton;
class OvSpinner;
class QLabel;
class QTextBrowser;
class QTextBrowser;

// The all-day reminder the "下次预测" panel proposes: 09:00–09:30 of the day.
[[nodiscard]] class CalendarEvent recordAiReminderEvent(const QString& recordName, const DateTime& day);

// The streamed answer of one analysis: Markdown as it arrives (re-rendered at
// most every 50 ms), the failure text, "复制文本" and, for the prediction,
// "创建提醒". Feeding it is its opener's: chunks, then the end or a failure.
class RecordAiResultPanel final : public OvWidget {
  Q_OBJECT

 public:
  RecordAiResultPanel(Engine& engine, RecordAiActionType action, QString recordName, std::optional<DateTime> suggestedDate,
                      std::function<void()> onClose, QWidget* parent = nullptr);
  ~RecordAiResultPanel() override;

  void appendChunk(const QString& text);
  void finish();
  // Shows `text`, or the usual failure text when it is empty.
  void fail(const QString& text = {});

  [[nodiscard]] const QString& text() const { return _text; }
  [[nodiscard]] bool isDone() const { return _done; }
  [[nodiscard]] bool hasFailed() const { return _failed; }
  [[nodiscard]] QString shownText() const;  // what the answer area shows
  [[nodiscard]] OvButton* copyButton() const { return _copy; }
  [[nodiscard]] OvButton* reminderButton() const { return _reminder; }
  [[nodiscard]] int renderCount() const { return _renders; }
  [[nodiscard]] QTextBrowser* bodyView() const;
  void _createReminderEvent();

 protected:
  // Escape closes the panel's dialog (its barrier does not).
  void keyPressEvent(QKeyEvent*) override;

 private:
  void render();
  void refreshState();

  RecordAiActionType _action;
  QString _recordName;
  std::optional<DateTime> _suggestedDate;
  std::function<void()> _onClose;
  QString _text;
  bool _done = false;
  bool _failed = false;
  QString _failureText;
  int _renders = 0;
  QTimer _renderTimer;
  OvSpinner* _spinner = nullptr;  // while text streams in
  OvSpinner* _waiting = nullptr;  // before any text
  QLabel* _status = nullptr;
  QTextBrowser* _body = nullptr;
  OvButton* _copy = nullptr;
  OvButton* _reminder = nullptr;
};

// The menu of analyses ("小澜助手"): `trendAnalyze` only with numeric values.
class RecordAiMenuSheet final : public OvWidget {
  Q_OBJECT

 public:
  RecordAiMenuSheet(Engine& engine, bool hasNumeric, std::function<void(RecordAiActionType)> onSelect,
                    QWidget* parent = nullptr);
  [[nodiscard]] const QList<RecordAiActionType>& actions() const { return _actions; }
  void choose(RecordAiActionType action);

 private:
  QList<RecordAiActionType> _actions;
  std::function<void(RecordAiActionType)> _onSelect;
};
