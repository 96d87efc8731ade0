#include "ai/panel/ui/cards/ai_write_preview_card.h"

#include "ai/panel/ai_intent_answers.h"
#include "app/theme/theme_provider.h"
#include "common/ui/ov_buttons.h"
#include "course/course_automation.h"
#include "course/course_manager.h"
#include "engine/engine.h"
#include "net/coro.h"
#include "utils/log.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

QString wpText(const char* s) { return QString::fromUtf8(s); }

// The confirm run, apart from the card: it goes on when the card is gone.
QCoro::Task<> wpRunConfirm(QPointer<AIWritePreviewCard> card, AiCardKit::MessageRef message, QString planKey,
                           AIWritePreviewCard::Confirm confirm, AIWritePreviewCard::Applied applied,
                           std::function<void(std::optional<QString> error)> finished) {
  QCoro::Task<AiResult<Json>> running = confirm();
  const AiResult<Json> result = co_await running;
  std::optional<QString> error;
  if (result.error) {
    error = result.error->kind == AiError::Kind::format ? result.error->message : wpText("保存失败，请稍后重试。");
  } else {
    message.write([&planKey](Json& extra) {
      if (extra.contains(planKey.toStdString()) && extra[planKey.toStdString()].is_object())
        extra[planKey.toStdString()]["applied"] = true;
    });
    if (applied) applied(result.value);
  }
  if (card) finished(error);
}

}  // namespace

AIWritePreviewCard::AIWritePreviewCard(Engine& engine, AiCardKit::MessageRef message, QString planKey, QString title,
                                       QString summary, Confirm onConfirm, Applied onApplied, QWidget* parent)
    : QWidget(parent),
      _engine(engine),
      _message(std::move(message)),
      _planKey(std::move(planKey)),
      _title(std::move(title)),
      _onConfirm(std::move(onConfirm)),
      _onApplied(std::move(onApplied)) {
  setObjectName(QStringLiteral("ai_write_preview_card"));
  const ColorScheme& s = engine.get<ThemeProvider>().scheme();
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(QStringLiteral("QWidget#ai_write_preview_card { background: %1; border-radius: 14px; }")
                    .arg(s.surfaceContainerHigh.name()));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(14, 12, 14, 12);
  col->setSpacing(8);
  col->addWidget(AiCardKit::label(engine, _title, 16, 500, s.onSurface, this));
  QLabel* body = AiCardKit::label(engine, summary, 13, 400, s.onSurfaceVariant, this);
  body->setObjectName(QStringLiteral("ai_write_preview_summary"));
  body->setTextInteractionFlags(Qt::TextSelectableByMouse);
  col->addWidget(body);
  _errorLabel = AiCardKit::label(engine, {}, 12, 400, s.error, this);
  _errorLabel->setObjectName(QStringLiteral("ai_write_preview_error"));
  col->addWidget(_errorLabel);
  _button = new OvButton(engine, OvButton::Kind::filled, {}, this);
  _button->setObjectName(QStringLiteral("ai_write_preview_confirm"));
  connect(_button, &QPushButton::clicked, this, &AIWritePreviewCard::confirm);
  col->addWidget(_button, 0, Qt::AlignLeft);
  refresh();
}

bool AIWritePreviewCard::applied() const {
  const Json extra = _message.extra();
  const std::string key = _planKey.toStdString();
  return extra.contains(key) && extra[key].is_object() && json::optBool(extra[key], "applied").value_or(false);
}

QString AIWritePreviewCard::errorText() const { return _error.value_or(QString()); }

void AIWritePreviewCard::refresh() {
  const bool done = applied();
  _button->setText(done ? wpText("已完成") : _saving ? wpText("正在保存…") : wpText("确认") + _title);
  _button->setEnabled(!done && !_saving);
  _errorLabel->setText(errorText());
  _errorLabel->setVisible(_error.has_value());
}

void AIWritePreviewCard::confirm() {
  if (_saving || applied() || !_onConfirm) return;
  _saving = true;
  _error.reset();
  refresh();
  QCoro::Task<> run = wpRunConfirm(this, _message, _planKey, _onConfirm, _onApplied,
                                   [self = QPointer<AIWritePreviewCard>(this)](std::optional<QString> error) {
                                     if (!self) return;
                                     self->_error = std::move(error);
                                     self->_saving = false;
                                     self->refresh();
                                   });
  Q_UNUSED(run);
}

// ---- The timetable's card

namespace AICourseActionCard {

QCoro::Task<AiResult<Json>> execute(Engine& engine, Json plan) {
  auto& courses = engine.get<CourseManager>();
  if (json::optNumber(plan, "revision").value_or(-1) != double(courses.revision()))
    co_return AiResult<Json>{AiError::format(wpText("课表在预览后发生了变化，请重新生成操作预览。")), Json()};
  const QString operation = json::getString(plan, "operation");
  const Json params = plan.value("params", Json::object());
  struct Outcome {
    std::optional<Json> reply;
    CourseAutomation::Failure failure;
  };
  auto automation = std::make_shared<CourseAutomation>(courses);
  net::Await<Outcome> ran([&](std::function<void(Outcome)> answer) {
    automation->execute(operation, params, false,
                        [answer](std::optional<Json> reply, const CourseAutomation::Failure& failure) {
                          answer(Outcome{std::move(reply), failure});
                        });
  });
  const Outcome outcome = co_await ran;
  if (!outcome.reply) {
    logLine(QStringLiteral("course operation failed: ") + outcome.failure.text());
    co_return AiResult<Json>{AiError{outcome.failure.isFormat ? AiError::Kind::format : AiError::Kind::network, 0,
                                     outcome.failure.message},
                             Json()};
  }
  co_return AiResult<Json>{std::nullopt, *outcome.reply};
}

AIWritePreviewCard* make(Engine& engine, AiCardKit::MessageRef message, const Json& coursePlan,
                         AIWritePreviewCard::Applied onApplied, QWidget* parent) {
  QString title = AIIntentAnswers::courseOperationLabel(json::getString(coursePlan, "operation"));
  if (title.isEmpty()) title = wpText("课程操作");
  QString summary = describeCourseResult(coursePlan.value("preview", Json::object()));
  summary.remove(QStringLiteral("**"));
  auto confirm = [&engine, message]() -> QCoro::Task<AiResult<Json>> {
    // The plan as the message holds it now, not as it was when the card was built.
    const Json extra = message.extra();
    return execute(engine, extra.value("coursePlan", Json::object()));
  };
  return new AIWritePreviewCard(engine, message, QStringLiteral("coursePlan"), title, summary, confirm,
                                std::move(onApplied), parent);
}

}  // namespace AICourseActionCard
