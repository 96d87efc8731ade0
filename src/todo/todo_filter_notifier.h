#pragma once

#include "todo/todo_filter.h"

#include <QObject>

class Engine;

// The to-do tab's current filter, owned by the to-do manager so that it
// outlives the page. Listeners hear of every new filter and of every data
// refresh (the manager calls notifyListeners), unless the notifier is
// silenced while a saved filter is restored.
class TodoFilterNotifier final : public QObject {
  Q_OBJECT

 public:
  explicit TodoFilterNotifier(Engine& engine, QObject* parent = nullptr);

  [[nodiscard]] const TodoFilter& value() const { return _value; }
  // Always notifies (unless silenced): a new filter object is a change.
  void setValue(TodoFilter filter);

  // The sidebar's entry point: "quick" (a view, keeping list and tags),
  // "list" (choosing the selected list again clears it), "tag" (additive:
  // toggles one tag; else selects just it, or clears the only one).
  void update(const QString& type, const QString& value, bool additive = false);
  // Stores the mode as the default of new filters when it changes anything.
  void updateTagMatchMode(TagMatchMode mode);
  // Sets a filter without telling anyone; the match mode from the setting.
  void restoreSilently(const QString& id, std::optional<QString> listId = std::nullopt, QStringList tagIds = {});
  // A filter with the setting's default match mode.
  [[nodiscard]] TodoFilter makeFilter(const QString& id, std::optional<QString> listId = std::nullopt,
                                      QStringList tagIds = {}) const;
  [[nodiscard]] TagMatchMode defaultTagMatchMode() const;

  void notifyListeners() {
    if (!silenced) Q_EMIT changed();
  }
  bool silenced = false;

 Q_SIGNALS:
  void changed();

 private:
  Engine& _engine;
  TodoFilter _value;
};
