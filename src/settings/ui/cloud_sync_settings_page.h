#pragma once

#include "common/ui/ov_widget.h"
#include "settings/cloud_sync_status_port.h"

#include <QString>

#include <optional>

class OvButton;
class QWidget;
class QVBoxLayout;

// What the status card of the cloud-sync settings says.
struct CloudSyncStatusCard {
  QString title;
  QString description;
  QString icon;             // Material name; "cloud_done" and "error" are drawn here
  bool errorAccent = false;  // the error colour instead of the primary one
  bool operator==(const CloudSyncStatusCard&) const = default;
};

// The cloud-sync settings: the status card with its sync (or sign-in) button, the
// device switch and the seven module switches. Everything is read from the stores
// on every change, so the page follows the session and the sync engine. Without a
// sync engine the card never says the data is synced.
class CloudSyncSettingsPage final : public OvWidget {
  Q_OBJECT

 public:
  // `embedded`: the content alone (a section of the desktop settings); otherwise a
  // page titled "云同步", with a close button in place of the back one when asked.
  CloudSyncSettingsPage(Engine& engine, bool showCloseButton, bool embedded, QWidget* parent = nullptr);

  // The card for the device switch, any module selected, a real signed-in account
  // and the engine's status (none: no sync engine).
  [[nodiscard]] static CloudSyncStatusCard statusCard(bool deviceOn, bool anyModule, bool signedIn,
                                                      std::optional<SyncStatusGlobal> status);
  // The seven modules' row titles and subtitles, in order.
  [[nodiscard]] static QList<std::pair<QString, QString>> moduleRows();

  [[nodiscard]] const CloudSyncStatusCard& card() const { return _card; }
  [[nodiscard]] OvButton* actionButton() const { return _action; }
  [[nodiscard]] bool syncing() const { return _syncing; }
  // The action button's press.
  void _sync();

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void rebuild();
  void _persist(const std::function<void()>& change);
  QWidget* _statusCard();

  bool _embedded;
  bool _syncing = false;
  CloudSyncStatusCard _card;
  QVBoxLayout* _rows = nullptr;
  OvButton* _action = nullptr;
};

// Opens the cloud-sync settings from outside the settings dialog: in the phone layout
// (window under 640 wide) a page pushed on the nearest navigator, otherwise a dialog
// 560 wide and as high as the window less 48, at most 700, with a close button.
// `closed` runs when the page or dialog has gone.
void openCloudSyncSettings(Engine& engine, QWidget* context, std::function<void()> closed = {});
// The dialog's size for a window of `windowHeight`.
[[nodiscard]] QSize cloudSyncSettingsDialogSize(int windowHeight);
