#pragma once

#include "sharing/calendar_share_service.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class CalendarItem;
class CalendarSharePreviewList;
class Engine;
class OvAppBarActionButton;
class OvBoolControl;
class OvButton;
class OvChoiceChipGroup;
class OvModalDialog;
class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;
class CalendarShareCodeBox;
class CalendarShareIconTile;

// The share dialog: choose among the collected items, name the share, set how
// long it lasts and what the recipient sees and may do, create it, then hand it
// on by its scannable code or its link. Of the app's data it changes only the
// share basket: what is chosen stays collected unless the share was created or
// the draft was discarded.
class CalendarShareDialog final : public QWidget {
  Q_OBJECT

 public:
  using ItemPtr = std::shared_ptr<const CalendarItem>;
  using Action = std::function<void()>;

  // Opens the dialog on `events` (all chosen) and `candidates` (offered too) once the
  // session may share, asking the user to sign in first; `closed` runs when the
  // dialog has gone or was not opened.
  static void show(Engine& engine, QWidget* context, const QList<ItemPtr>& events, const QList<ItemPtr>& candidates,
                   Action onContinueAdding, Action closed);
  // A real, signed-in account: a token and a user, not the demo, not expired.
  [[nodiscard]] static bool sessionCanShare(Engine& engine);

  CalendarShareDialog(Engine& engine, const QList<ItemPtr>& events, const QList<ItemPtr>& candidates,
                      Action onContinueAdding, bool narrow, QWidget* parent = nullptr);
  ~CalendarShareDialog() override;

  // ---- the state, as the views and the tests read it
  [[nodiscard]] QList<ItemPtr> selectedEvents() const;
  [[nodiscard]] const QList<ItemPtr>& selectableEvents() const { return _selectableEvents; }
  [[nodiscard]] const CalendarSharePermissions& permissions() const { return _permissions; }
  [[nodiscard]] int expireDays() const { return _expireDays; }
  [[nodiscard]] bool creating() const { return _creating; }
  [[nodiscard]] bool loadingAssets() const { return _loadingAssets; }
  [[nodiscard]] const std::optional<CalendarShareResult>& shareResult() const { return _shareResult; }
  [[nodiscard]] const std::optional<QString>& createError() const { return _createError; }
  [[nodiscard]] const std::optional<QString>& urlLink() const { return _urlLink; }
  [[nodiscard]] const std::optional<QString>& miniProgramCodeError() const { return _miniProgramCodeError; }
  [[nodiscard]] bool hasMiniProgramCode() const { return !_miniProgramCode.isEmpty(); }
  [[nodiscard]] QString summaryTitle() const;
  [[nodiscard]] QString summaryLine() const;
  [[nodiscard]] QLineEdit* titleField() const { return _titleField; }
  [[nodiscard]] CalendarSharePreviewList* selectionList() const { return _selectionList; }
  [[nodiscard]] CalendarSharePreviewList* successPreviews() const { return _successPreviews; }
  [[nodiscard]] QLabel* selectionCount() const { return _selectionCount; }
  [[nodiscard]] OvButton* createButton() const { return _createButton; }
  [[nodiscard]] OvButton* cancelButton() const { return _cancelButton; }
  [[nodiscard]] OvButton* continueButton() const { return _continueButton; }
  [[nodiscard]] OvAppBarActionButton* closeButton() const { return _closeButton; }
  [[nodiscard]] OvButton* copyLinkButton() const { return _copyLinkButton; }
  [[nodiscard]] OvButton* shareCenterButton() const { return _shareCenterButton; }
  [[nodiscard]] OvButton* openMiniProgramButton() const { return _openMiniProgramButton; }
  [[nodiscard]] OvChoiceChipGroup* expiryChips() const { return _expiryChips; }
  [[nodiscard]] OvBoolControl* permissionSwitch(const QString& rowTitle) const;
  [[nodiscard]] QLabel* validityLabel() const { return _validityLabel; }

  // ---- what the buttons run
  void toggleEvent(const ItemPtr& item, bool selected);
  void updatePermissions(const CalendarSharePermissions& permissions);
  void setExpireDays(int days);
  void createShare();
  void copyLink();
  void openMiniProgram();
  void openShareCenter();
  void continueAdding();
  void closeDraftShare();
  void cancelDraftShare();

  // The modal dialog around it; called once when it has closed, whichever way.
  void attach(OvModalDialog* dialog, Action closed);

 protected:
  void paintEvent(QPaintEvent*) override;

 public:
  QSize sizeHint() const override { return {540, 2000}; }

 private:
  void buildCreateView();
  void buildSuccessView();
  void refresh();
  void loadShareAssets(const CalendarShareResult& result);
  void preserveDraftSelection();
  void onDialogClosed();
  void report(const QString& action, const Json& params = Json::object()) const;
  [[nodiscard]] Json shareConfigParams() const;
  void toast(const QString& message, bool success = false);
  void finish();
  [[nodiscard]] QWidget* sectionCard(QWidget* child, QMargins padding = {16, 14, 16, 14});
  // The card of the permission rows firstRow … firstRow + rows - 1.
  [[nodiscard]] QWidget* permissionCard(const QString& icon, const QString& title, int firstRow, int rows);

  Engine& _engine;
  const bool _narrow;
  Action _onContinueAdding;
  Action _closed;
  QPointer<OvModalDialog> _dialog;
  bool _open = true;

  // The dialog's state.
  CalendarSharePermissions _permissions;
  int _expireDays = 7;
  QList<ItemPtr> _selectableEvents;
  QSet<QString> _selectedKeys;
  bool _titleEdited = false;
  bool _creating = false;
  bool _loadingAssets = false;
  bool _openingMiniProgram = false;
  bool _openingShareCenter = false;
  bool _miniProgramAvailable = false;
  bool _draftHandled = false;
  bool _continueAfterClose = false;
  std::optional<CalendarShareResult> _shareResult;
  QByteArray _miniProgramCode;
  std::optional<QString> _urlLink;
  std::optional<QString> _miniProgramCodeError;
  std::optional<QString> _createError;

  // The views.
  QLabel* _headerTitle = nullptr;
  CalendarShareIconTile* _headerIcon = nullptr;
  OvButton* _continueButton = nullptr;
  OvAppBarActionButton* _closeButton = nullptr;
  QScrollArea* _scroll = nullptr;
  QWidget* _body = nullptr;
  QWidget* _actionBar = nullptr;
  QLabel* _summaryTitle = nullptr;
  QLabel* _summaryPill = nullptr;
  QLabel* _summaryLine = nullptr;
  QLineEdit* _titleField = nullptr;
  OvChoiceChipGroup* _expiryChips = nullptr;
  QLabel* _errorCard = nullptr;
  CalendarSharePreviewList* _selectionList = nullptr;
  QLabel* _selectionCount = nullptr;
  QList<std::pair<QString, OvBoolControl*>> _switches;
  QLabel* _actionCount = nullptr;
  OvButton* _cancelButton = nullptr;
  OvButton* _createButton = nullptr;
  CalendarSharePreviewList* _successPreviews = nullptr;
  CalendarShareCodeBox* _codeBox = nullptr;
  QLabel* _codeError = nullptr;
  QLabel* _validityLabel = nullptr;
  OvButton* _openMiniProgramButton = nullptr;
  OvButton* _copyLinkButton = nullptr;
  OvButton* _shareCenterButton = nullptr;
};
