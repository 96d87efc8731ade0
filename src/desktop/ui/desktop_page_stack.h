#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

// Keeps pages alive side by side and shows one: switching never rebuilds a page,
// so scroll positions, selections and editors stay. While the window is resized
// only the visible page is laid out again; a hidden page keeps the size it had
// when last shown and takes the current size the moment it becomes active.
// Hidden pages are not painted, take no pointer and hold no focus.
//
// A page may be given as its maker: it is made the first time it is shown or
// asked for, so a page never opened costs neither memory nor its data's loading.
class DesktopPageStack final : public QWidget {
  Q_OBJECT

 public:
  using PageMaker = std::function<QWidget*()>;

  explicit DesktopPageStack(QWidget* parent = nullptr);

  // Takes ownership; pages keep their order.
  void addPage(QWidget* page);
  void addPage(PageMaker make);
  // Made or not, every page has its place: a page not made yet is null here.
  [[nodiscard]] const QList<QPointer<QWidget>>& pages() const { return _pages; }
  [[nodiscard]] int count() const { return static_cast<int>(_pages.size()); }
  // The page at `index`, made now if it was not yet; null outside the stack.
  QWidget* page(int index);

  void setIndex(int index);
  [[nodiscard]] int index() const { return _index; }
  [[nodiscard]] QWidget* activePage() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void adopt(QWidget* page, int index);
  void layoutActive();

  QList<QPointer<QWidget>> _pages;
  std::vector<PageMaker> _makers;
  int _index = 0;
};
