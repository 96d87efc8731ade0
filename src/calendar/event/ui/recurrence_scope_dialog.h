#pragma once

#include <QDialog>
#include <QString>

#include "calendar/event/series_changes.h"

#include <functional>
#include <optional>

class QPushButton;

// Asks how far a change to one occurrence of a repeating item reaches:
// this one, this and the later ones, or all; nothing when cancelled or dismissed.
class RecurrenceScopeDialog final : public QDialog {
  Q_OBJECT

 public:
  // `itemWord` is "日程" or "待办"; `verb` e.g. "编辑", "修改", "删除".
  RecurrenceScopeDialog(QWidget* parent, const QString& itemWord, const QString& verb);

  // The answer once the dialog closed; nullopt means cancelled.
  [[nodiscard]] const std::optional<SeriesScope>& choice() const { return _choice; }
  // The option buttons in display order (single, future, all, cancel).
  [[nodiscard]] QList<QPushButton*> optionButtons() const { return _buttons; }

 private:
  void choose(const std::optional<SeriesScope>& choice);

  std::optional<SeriesScope> _choice;
  QList<QPushButton*> _buttons;
};

class RecurrenceEditHelper final {
 public:
  // Shows the scope question without blocking; `done` runs once with the
  // answer when the dialog closes. Returns the dialog (it deletes itself).
  static RecurrenceScopeDialog* showScopeDialog(QWidget* parent, const QString& itemWord,
                                                std::function<void(std::optional<SeriesScope>)> done,
                                                const QString& verb = QStringLiteral("编辑"));
  using Answer = std::function<void(std::optional<SeriesScope>)>;
  // The scope question of a calendar grid's drag, in the form the entry
  // actions ask it (item word, verb, answer): `answers` when set (tests
  // script it), else the dialog over `parent` while it lives.
  static std::function<void(const QString& itemWord, const QString& verb, Answer answer)> scopePrompt(
      QWidget* parent, std::function<void(Answer)> answers);
};
