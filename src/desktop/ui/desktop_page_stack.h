#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

// Keeps pages alive side by side and shows one: switching never rebuilds a page,
// so scroll positions, selections and editors stay. While the window is resized
// only the visible page is laid out again; a hidden page keeps the size it had
// when last shown and takes the current size the moment it becomes active.
// Hidden pages are not painted, take no pointer and hold no focus.
class DesktopPageStack final : public QWidget {
  Q_OBJECT

 public:
  explicit DesktopPageStack(QWidget* parent = nullptr);

  // Takes ownership; pages keep their order.
  void addPage(QWidget* page);
  [[nodiscard]] const QList<QPointer<QWidget>>& pages() const { return _pages; }
  [[nodiscard]] int count() const { return static_cast<int>(_pages.size()); }

  void setIndex(int index);
  [[nodiscard]] int index() const { return _index; }
  [[nodiscard]] QWidget* activePage() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void layoutActive();

  QList<QPointer<QWidget>> _pages;
  int _index = 0;
};
