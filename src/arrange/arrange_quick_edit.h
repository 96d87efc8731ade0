#pragma once

#include "arrange/calendar_arrange_badge.h"
#include "time/date_time.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

// The shift store as the day cells need it; without a port every day answers
// "no plan".
class ArrangePlanPort {
 public:
  virtual ~ArrangePlanPort() = default;
  // A copy of the enabled plan, or none.
  [[nodiscard]] virtual std::optional<ArrangeItem> getEnableItem() const = 0;
  // Sets (a kind id) or clears one date's override on the plan as the store
  // holds it now (its sync and change notice are the store's); `done` gets
  // whether it was stored.
  virtual void setCustomDate(qint64 planId, const QString& dayKey, std::optional<qint64> workId,
                             std::function<void(bool ok)> done) = 0;
};

// Where a cell stands when it changes a day's shift: the main window writes
// the plan itself, the menu-bar popup window asks the main window.
struct ArrangeEditContext {
  bool isDesktopPopup = false;
  // Popup window only: opens a tool page in the main window.
  std::function<void(const QString& toolPage)> onNeedOpenToolPage;
  // Popup window only: asks the main window to set (or, without a kind id,
  // remove) a day's override; `done` gets whether it succeeded.
  std::function<void(qint64 arrangeId, int year, int month, int day, std::optional<qint64> workId,
                     std::function<void(bool)> done)>
      onNeedSetArrangeCustomDate;
};

// The rules of the quick shift menu of a day cell, without a screen.
class ArrangeQuickEdit final {
 public:
  // What a request for the menu comes to before anything is shown.
  enum class Request { nothing, outOfRange, noKinds, noPosition, menu };
  static inline const QString outOfRangeToast = QStringLiteral("该日期不在当前排班范围内");
  static inline const QString noKindsToast = QStringLiteral("当前排班还没有班次");
  static inline const QString popupOnlyToast = QStringLiteral("请在主窗口中编辑排班");
  static inline const QString failedToast = QStringLiteral("保存失败，请在主窗口中编辑排班");
  static inline const QString restoredToast = QStringLiteral("已恢复循环排班");
  static inline const QString restoreLabel = QStringLiteral("恢复循环排班");

  [[nodiscard]] static Request check(bool enableArrangeQuickEdit, bool isPreview, const std::optional<ArrangeItem>& plan,
                                     const QString& dayKey, bool hasPosition);
  // Start key ≤ day key ≤ end key, all of them non-empty.
  [[nodiscard]] static bool isDateInArrangeRange(const ArrangeItem& plan, const QString& dayKey);

  // One entry per kind in the plan's order, then the restore entry when the
  // day has an override above zero.
  struct Entry {
    std::optional<WorkItem> kind;  // none: restore the rotation
    QString label;
    bool checked = false;
  };
  [[nodiscard]] static QList<Entry> entries(const ArrangeItem& plan, const QString& dayKey);

  // The plan with the day's override set to the kind, or removed when there
  // is no kind or its id is below 1.
  [[nodiscard]] static ArrangeItem withCustomWork(const ArrangeItem& plan, const QString& dayKey,
                                                  const std::optional<WorkItem>& kind);
  [[nodiscard]] static QString resultToast(bool ok, const std::optional<WorkItem>& kind);

  // Sets or removes the override of one day and answers the toast to show
  // (through `done`, later when the main window is asked).
  static void setArrangeCustomWork(ArrangePlanPort* port, const ArrangeEditContext& context, const ArrangeItem& plan,
                                   int year, int month, int day, const std::optional<WorkItem>& kind,
                                   std::function<void(bool ok, QString toast)> done);
};
