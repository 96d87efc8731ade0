#pragma once

#include <QObject>
#include <QString>

#include <functional>

class Engine;

// The theme the user chose, as the settings store keeps it.
struct ThemeChoice {
  int themeMode = 0;  // 1 light, 2 dark, anything else follows the system
  QString colorPresetKey = QStringLiteral("default");
  QString imageThemeKey = QStringLiteral("none");
};

// Where the theme reads the user's choice: the settings store attaches itself when
// it is made and announces each change with `changed`, so the theme, below the
// store, knows no store. Until a store attaches, the choice is the defaults.
class ThemeChoiceSource final : public QObject {
  Q_OBJECT

 public:
  explicit ThemeChoiceSource(Engine&) {}

  [[nodiscard]] ThemeChoice current() const { return _read ? _read() : ThemeChoice{}; }
  // An empty reader detaches the store.
  void attach(std::function<ThemeChoice()> read) { _read = std::move(read); }

 Q_SIGNALS:
  void changed();

 private:
  std::function<ThemeChoice()> _read;
};
