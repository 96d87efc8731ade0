#pragma once

#include <QString>

#include <functional>
#include <memory>

// Whether the app starts when the user logs in.
class LoginItem {
 public:
  virtual ~LoginItem() = default;
  // `done` gets an error text, empty on success.
  virtual void setEnabled(bool enabled, std::function<void(const QString& error)> done) = 0;
  [[nodiscard]] virtual bool isEnabled() const = 0;

  [[nodiscard]] static std::unique_ptr<LoginItem> create();
};

// The freedesktop way: a desktop entry in $XDG_CONFIG_HOME/autostart.
class XdgAutostartLoginItem final : public LoginItem {
 public:
  // `program` is the command to start; `entryPath` where the entry lives.
  XdgAutostartLoginItem(QString program, QString entryPath);
  void setEnabled(bool enabled, std::function<void(const QString& error)> done) override;
  [[nodiscard]] bool isEnabled() const override;
  [[nodiscard]] static QString defaultEntryPath();

 private:
  QString _program;
  QString _entryPath;
};
