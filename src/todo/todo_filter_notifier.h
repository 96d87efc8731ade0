#pragma once

#include <QObject>
#include <QString>

// The to-do page's filter: the view it shows ("all" at first). Listeners hear
// of every notifyListeners unless the notifier is silenced (while a saved
// filter is being restored).
class TodoFilterNotifier final : public QObject {
  Q_OBJECT

 public:
  explicit TodoFilterNotifier(QObject* parent = nullptr) : QObject(parent) {}

  QString value = QStringLiteral("all");
  bool silenced = false;

  void notifyListeners() {
    if (!silenced) Q_EMIT changed();
  }

 Q_SIGNALS:
  void changed();
};
