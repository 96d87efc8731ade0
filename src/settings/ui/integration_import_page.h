#pragma once

#include "common/ui/ov_widget.h"

#include <QStringList>

#include <functional>

#include <optional>

class OvButton;
class OvTabController;
class QStackedWidget;
class QVBoxLayout;

// The section "关联与导入": subscribing to a calendar by its address and importing an
// ICS file once, the switch that makes this app the desktop's default for ICS files,
// and, from the header, the list of subscribed calendars. The tab "关联账号" shows the
// external calendar clients' provider list, or says that it comes later.
class IntegrationImportPage final : public OvWidget {
  Q_OBJECT

 public:
  // `linkedAccountsPage` makes the provider list of the tab "关联账号"; empty until
  // the external calendar clients are installed.
  explicit IntegrationImportPage(Engine& engine, std::function<QWidget*()> linkedAccountsPage = {},
                                 QWidget* parent = nullptr);
  ~IntegrationImportPage() override;

  // The tabs offered, in order.
  [[nodiscard]] const QStringList& tabs() const { return _tabs; }
  [[nodiscard]] OvTabController* tabController() const { return _tabController; }
  // The tab bar's widest width in a header `headerWidth` wide.
  [[nodiscard]] static double tabBarMaxWidth(double headerWidth);

  [[nodiscard]] bool importing() const { return _importing; }
  [[nodiscard]] bool settingDefault() const { return _settingDefault; }
  [[nodiscard]] std::optional<bool> isDefaultIcsHandler() const { return _isDefaultIcsHandler; }
  [[nodiscard]] OvButton* defaultHandlerButton() const { return _defaultButton; }
  [[nodiscard]] OvButton* importButton() const { return _importButton; }
  [[nodiscard]] QString defaultHandlerSubtitle() const;

  void _openSubscribedCalendars();
  void _importFromFile();
  void _setDefaultIcsHandler();
  void _refreshIcsDefaultHandler();
  void _scheduleIcsDefaultHandlerRefresh();
  // The delays of the re-checks after a successful set (milliseconds).
  static constexpr int kRecheckDelaysMs[] = {1000, 3000, 6000};

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  void rebuild();
  QWidget* buildFileImportTab();
  QWidget* buildSubscribeTab();
  QWidget* buildLinkedAccountsTab();
  void _handleSubscribeSave();
  void openNotificationSettings();
  void endImport();

  std::function<QWidget*()> _linkedAccountsPage;
  QStringList _tabs;
  OvTabController* _tabController;
  QVBoxLayout* _body = nullptr;
  QWidget* _tabBar = nullptr;
  OvButton* _defaultButton = nullptr;
  OvButton* _importButton = nullptr;
  bool _importing = false;
  bool _settingDefault = false;
  bool _phone = false;
  std::optional<bool> _isDefaultIcsHandler;
};
