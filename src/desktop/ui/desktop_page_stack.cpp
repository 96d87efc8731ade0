#include "desktop/ui/desktop_page_stack.h"

#include <QResizeEvent>

DesktopPageStack::DesktopPageStack(QWidget* parent) : QWidget(parent) {}

void DesktopPageStack::addPage(QWidget* page) {
  page->setParent(this);
  // Laid out at the stack's size from the first frame on, shown only when active.
  page->setGeometry(rect());
  _pages.push_back(page);
  const bool active = count() - 1 == _index;
  page->setVisible(active);
}

QWidget* DesktopPageStack::activePage() const {
  if (_index < 0 || _index >= count()) return nullptr;
  return _pages[_index];
}

void DesktopPageStack::setIndex(int index) {
  if (index == _index) return;
  QWidget* old = activePage();
  _index = index;
  QWidget* now = activePage();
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
