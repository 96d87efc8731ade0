#include "desktop/ui/desktop_page_stack.h"

#include <QResizeEvent>

#include <utility>

DesktopPageStack::DesktopPageStack(QWidget* parent) : QWidget(parent) {}

void DesktopPageStack::addPage(QWidget* page) {
  _pages.push_back(nullptr);
  _makers.emplace_back();
  adopt(page, count() - 1);
}

void DesktopPageStack::addPage(PageMaker make) {
  _pages.push_back(nullptr);
  _makers.push_back(std::move(make));
  // The active place is filled at once.
  if (count() - 1 == _index) page(_index);
}

void DesktopPageStack::adopt(QWidget* page, int index) {
  page->setParent(this);
  // Laid out at the stack's size from the first frame on, shown only when active.
  page->setGeometry(rect());
  _pages[index] = page;
  page->setVisible(index == _index);
}

QWidget* DesktopPageStack::page(int index) {
  if (index < 0 || index >= count()) return nullptr;
  if (!_pages[index] && _makers[index]) {
    PageMaker make = std::exchange(_makers[index], nullptr);
    if (QWidget* made = make()) adopt(made, index);
  }
  return _pages[index];
}

QWidget* DesktopPageStack::activePage() const {
  if (_index < 0 || _index >= count()) return nullptr;
  return _pages[_index];
}

void DesktopPageStack::setIndex(int index) {
  if (index == _index) return;
  QWidget* old = activePage();
  _index = index;
  QWidget* now = page(index);
  if (now) {
    if (now->geometry() != rect()) now->setGeometry(rect());
    now->show();
    now->raise();
  }
  if (old && old != now) {
    // No focus inside a hidden page.
    if (QWidget* f = old->focusWidget(); f && f->hasFocus()) f->clearFocus();
    old->hide();
  }
}

void DesktopPageStack::resizeEvent(QResizeEvent*) { layoutActive(); }

void DesktopPageStack::layoutActive() {
  if (QWidget* page = activePage()) page->setGeometry(rect());
}
