#pragma once

#include "overview/overview_item.h"
#include "overview/overview_options.h"
#include "overview/overview_snapshot.h"

#include <QList>
#include <QPixmap>
#include <QWidget>

#include <functional>
#include <optional>

class Engine;
class OverviewWidgetCard;

// The card gallery: every kind (that this build offers) in each of its sizes
// with a live preview; "添加组件" asks the page to add a card and the dialog
// stays open; "定位组件" closes it with that card.
class OverviewGallery final : public QWidget {
  Q_OBJECT

 public:
  OverviewGallery(Engine& engine, OverviewSnapshot snapshot, const QList<OverviewItem>& items,
                  std::function<void(const OverviewItem&)> onAdd, std::function<void(std::optional<OverviewItem>)> close,
                  QWidget* parent = nullptr);
  ~OverviewGallery() override;

  void select(OverviewKind kind);
  void selectSize(OverviewSize size);
  void setQuery(const QString& text);
  void add();
  void locate();
  [[nodiscard]] OverviewItem previewed() const { return {_kind, _size}; }
  [[nodiscard]] QList<OverviewKind> listedKinds() const;
  [[nodiscard]] bool isAdded(const QString& id) const { return _addedIds.contains(id); }
  [[nodiscard]] QString footerText() const;
  [[nodiscard]] QString addButtonText() const;
  [[nodiscard]] QStringList sizeLabels() const;
  [[nodiscard]] OverviewWidgetCard* preview() const { return _preview; }

 protected:
  void resizeEvent(QResizeEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void refresh();
  void fitPreviewShot();

  Engine& _engine;
  OverviewSnapshot _snapshot;
  std::function<void(const OverviewItem&)> _onAdd;
  std::function<void(std::optional<OverviewItem>)> _close;
  OverviewKind _kind = OverviewKind::calendar;
  OverviewSize _size = OverviewSize::large;
  QString _query;
  QSet<QString> _addedIds;
  struct Parts;
  std::unique_ptr<Parts> _parts;
  OverviewWidgetCard* _preview = nullptr;  // a picture source, outside the widget tree
  QPixmap _previewShot;                     // its picture at full size
  bool _refreshing = false;
};

// Opens the gallery in a dialog; `closed` gets the card to locate, or none.
void showOverviewGallery(Engine& engine, QWidget* context, const OverviewSnapshot& snapshot,
                         const QList<OverviewItem>& items, std::function<void(const OverviewItem&)> onAdd,
                         std::function<void(std::optional<OverviewItem>)> closed);

// The settings of one card (the clocks, the festival and shift cards): every
// change is reported at once. Returns the dialog, so that the page can close
// it when the shift account changes underneath it.
QWidget* showOverviewSettings(Engine& engine, QWidget* context, const OverviewItem& item, const OverviewOptions& options,
                              const QList<ArrangeItem>& plans, const QString& account,
                              std::function<void(const OverviewOptions&)> onChanged);
