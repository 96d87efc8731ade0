#include "calendar/event/ui/recurrence_scope_dialog.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

RecurrenceScopeDialog::RecurrenceScopeDialog(QWidget* parent, const QString& itemWord, const QString& verb)
    : QDialog(parent) {
  // A pop-up: a click anywhere outside it closes it without a choice, as
  // Escape and "取消" do.
  setWindowFlags(Qt::Popup);
  setWindowTitle(verb + QStringLiteral("循环") + itemWord);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 18, 20, 14);
  layout->setSpacing(4);
  auto* title = new QLabel(verb + QStringLiteral("循环") + itemWord, this);
  title->setObjectName(QStringLiteral("scopeTitle"));
  QFont titleFont = title->font();
  titleFont.setPointSizeF(titleFont.pointSizeF() * 1.15);
  titleFont.setBold(true);
  title->setFont(titleFont);
  layout->addWidget(title);
  layout->addSpacing(8);

  const QList<QPair<QString, std::optional<SeriesScope>>> options = {
      {QStringLiteral("仅") + verb + QStringLiteral("当前") + itemWord, SeriesScope::single},
      {verb + QStringLiteral("当前及以后所有") + itemWord, SeriesScope::future},
      {verb + QStringLiteral("整个系列"), SeriesScope::all},
      {QStringLiteral("取消"), std::nullopt},
  };
  for (const auto& [text, result] : options) {
    auto* button = new QPushButton(text, this);
    button->setFlat(true);
    button->setAutoDefault(false);
    button->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 8px 6px; }"));
    connect(button, &QPushButton::clicked, this, [this, result = result] { choose(result); });
    layout->addWidget(button);
    _buttons << button;
  }
  setMinimumWidth(280);
}

void RecurrenceScopeDialog::choose(const std::optional<SeriesScope>& choice) {
  _choice = choice;
  if (choice) accept();
  else reject();
}

RecurrenceScopeDialog* RecurrenceEditHelper::showScopeDialog(QWidget* parent, const QString& itemWord,
                                                             std::function<void(std::optional<SeriesScope>)> done,
                                                             const QString& verb) {
  auto* dialog = new RecurrenceScopeDialog(parent, itemWord, verb);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // Escape, a click outside and 取消 all end here with no choice.
  QObject::connect(dialog, &QDialog::finished, dialog, [dialog, done = std::move(done)](int) {
    if (done) done(dialog->choice());
  });
  dialog->adjustSize();
  if (parent) {
    const QWidget* window = parent->window();
    const QPoint centre = window->mapToGlobal(window->rect().center());
    dialog->move(centre - QPoint(dialog->width() / 2, dialog->height() / 2));
  }
  dialog->show();
  return dialog;
}

std::function<void(const QString&, const QString&, RecurrenceEditHelper::Answer)> RecurrenceEditHelper::scopePrompt(
    QWidget* parent, std::function<void(Answer)> answers) {
  return [parent = QPointer<QWidget>(parent), answers = std::move(answers)](const QString& itemWord,
                                                                            const QString& verb, Answer answer) {
    if (answers) return answers(std::move(answer));
    if (!parent) return answer(std::nullopt);
    showScopeDialog(parent, itemWord, std::move(answer), verb);
  };
}
