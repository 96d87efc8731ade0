#pragma once

#include "ai/service/ai_service.h"
#include "ai/panel/ui/cards/ai_card_kit.h"

#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>

class Engine;
class OvButton;
class QLabel;

// A change of notes, records or the timetable that waits for the user: its
// title, what would change, and the confirm button that carries it out. The
// plan map lives in the card's message under `planKey`; its "applied" mark is
// written there, so a card built again shows the plan as done. The confirm
// runs to its end when the card goes away meanwhile (the panel closed): the
// plan is still marked and `onApplied` still told.
class AIWritePreviewCard final : public QWidget {
  Q_OBJECT

 public:
  using Confirm = std::function<QCoro::Task<AiResult<Json>>()>;
  using Applied = std::function<void(const Json& result)>;

  AIWritePreviewCard(Engine& engine, AiCardKit::MessageRef message, QString planKey, QString title, QString summary,
                     Confirm onConfirm, Applied onApplied, QWidget* parent = nullptr);

  [[nodiscard]] OvButton* confirmButton() const { return _button; }
  [[nodiscard]] QString errorText() const;
  [[nodiscard]] bool isSaving() const { return _saving; }
  // The message's plan is marked applied.
  [[nodiscard]] bool applied() const;
  void confirm();

 private:
  void refresh();

  Engine& _engine;
  AiCardKit::MessageRef _message;
  QString _planKey;
  QString _title;
  Confirm _onConfirm;
  Applied _onApplied;
  bool _saving = false;
  std::optional<QString> _error;
  QLabel* _errorLabel = nullptr;
  OvButton* _button = nullptr;
};

// The card of a prepared timetable command: a write preview card whose confirm
// refuses a timetable that changed since the preview and otherwise runs the
// command, writing.
namespace AICourseActionCard {
[[nodiscard]] AIWritePreviewCard* make(Engine& engine, AiCardKit::MessageRef message, const Json& coursePlan,
                                       AIWritePreviewCard::Applied onApplied, QWidget* parent);
// The confirm step on its own: the command's result, or the refusal.
[[nodiscard]] QCoro::Task<AiResult<Json>> execute(Engine& engine, Json coursePlan);
}  // namespace AICourseActionCard
