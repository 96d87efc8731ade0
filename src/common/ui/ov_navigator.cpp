#include "common/ui/ov_navigator.h"

#include <QStackedLayout>

OvNavigator::OvNavigator(QWidget* root, QWidget* parent) : QWidget(parent), _layout(new QStackedLayout(this)) {
  _layout->setContentsMargins(0, 0, 0, 0);
  if (root) push(root);
}

// The pages die with it: they no longer report to a navigator being destroyed.
OvNavigator::~OvNavigator() {
  for (const QPointer<QWidget>& page : std::as_const(_pages))
    if (page) disconnect(page, &QObject::destroyed, this, &OvNavigator::forget);
}

OvNavigator* OvNavigator::of(const QWidget* widget) {
  for (QWidget* w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget())
    if (auto* nav = qobject_cast<OvNavigator*>(w)) return nav;
  return nullptr;
}

QWidget* OvNavigator::top() const { return _pages.isEmpty() ? nullptr : _pages.last().data(); }

void OvNavigator::push(QWidget* page) {
  if (!page || _pages.contains(page)) return;
  _pages.append(page);
  _layout->addWidget(page);
  _layout->setCurrentWidget(page);
  // A page that deletes itself leaves the stack as if popped.
  connect(page, &QObject::destroyed, this, &OvNavigator::forget);
  if (depth() > 1) page->setFocus(Qt::OtherFocusReason);
  Q_EMIT pushed(page);
}

void OvNavigator::pop() {
  if (!canPop()) return;
  QWidget* page = _pages.takeLast();
  disconnect(page, &QObject::destroyed, this, &OvNavigator::forget);
  _layout->removeWidget(page);
  page->hide();
  if (QWidget* now = top()) _layout->setCurrentWidget(now);
  Q_EMIT popped(page);
  page->deleteLater();
}

void OvNavigator::popToRoot() {
  while (canPop()) pop();
}

void OvNavigator::forget(QObject* page) {
  // Guards may already read null here.
  const bool wasTop = !_pages.isEmpty() && (_pages.last().isNull() || _pages.last() == page);
  _pages.removeIf([page](const QPointer<QWidget>& p) { return p.isNull() || p.data() == page; });
  if (wasTop)
    if (QWidget* now = top()) _layout->setCurrentWidget(now);
}
