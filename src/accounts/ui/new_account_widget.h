#pragma once

#include "calendar/event/calendar_account.h"
#include "common/ui/ov_widget.h"

#include <optional>

class EventManager;
class OvButton;
class QLabel;
class QLineEdit;

// The form of a CalDAV account: added from a provider preset or edited. Saving
// validates the connection (discovery, the calendar list, the first pull); only
// an account that validates is stored, and the dialog around the form closes
// once the store has taken it. A refusal stays in the form with the server's
// (or the store's) message. A local, desktop or subscription account is
// edited without a server: its name, and a subscription's ICS link.
class NewAccountWidget final : public OvWidget {
  Q_OBJECT

 public:
  struct Options {
    CalendarAccountType type = CalendarAccountType::caldav;
    std::optional<CalendarAccount> account;  // the account edited; none when adding
    EventManager* eventManager = nullptr;    // the engine's store when none
    QString defaultName, nameHint;
    QString defaultServerUrl, serverUrlHint;
    QString defaultUsername, usernameHint;
    QString defaultPassword, passwordHint;
  };
  NewAccountWidget(Engine& engine, Options options, QWidget* parent = nullptr);

  [[nodiscard]] QLineEdit* nameField() const { return _name; }
  [[nodiscard]] QLineEdit* serverField() const { return _server; }
  [[nodiscard]] QLineEdit* usernameField() const { return _username; }
  [[nodiscard]] QLineEdit* passwordField() const { return _password; }
  [[nodiscard]] QLineEdit* icsUrlField() const { return _icsUrl; }
  [[nodiscard]] OvButton* saveButton() const { return _save; }
  [[nodiscard]] QString errorText() const;
  [[nodiscard]] bool isLoading() const { return _loading; }
  void save();

 protected:
  // In its dialog, the form's height follows what it shows (a message under a
  // field, the error above the button) over 300 ms.
  void showEvent(QShowEvent* event) override;

 private:
  void showError(const QString& text);
  void setLoading(bool loading);

  Options _options;
  bool _editing = false;
  bool _loading = false;
  QLineEdit* _name = nullptr;
  QLineEdit* _server = nullptr;
  QLineEdit* _username = nullptr;
  QLineEdit* _password = nullptr;
  QLineEdit* _icsUrl = nullptr;  // subscriptions only
  QList<QLabel*> _fieldErrors;
  QLabel* _error = nullptr;
  OvButton* _save = nullptr;
};
