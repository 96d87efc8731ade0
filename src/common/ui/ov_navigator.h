#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

class QStackedLayout;

// A stack of full pages: the root page at the bottom, pages pushed over it shown
// one at a time. The home page's workspace and every tool dialog hold one, so a
// screen opens a further page with `OvNavigator::of(this)->push(page)` and the
// page closes itself with `OvNavigator::of(this)->pop()` (its back control).
class OvNavigator final : public QWidget {
  Q_OBJECT

 public:
  explicit OvNavigator(QWidget* root, QWidget* parent = nullptr);
  ~OvNavigator() override;

  // The nearest navigator holding `widget`, or null.
  [[nodiscard]] static OvNavigator* of(const QWidget* widget);

  // Shows `page` over the current one and takes ownership of it.
  void push(QWidget* page);
  // Closes the top page (never the root) and deletes it later.
  void pop();
  // Closes every page over the root.
  void popToRoot();

  [[nodiscard]] int depth() const { return int(_pages.size()); }
  [[nodiscard]] bool canPop() const { return depth() > 1; }
  [[nodiscard]] QWidget* top() const;
  [[nodiscard]] QWidget* root() const { return _pages.isEmpty() ? nullptr : _pages.first().data(); }

 Q_SIGNALS:
  void pushed(QWidget* page);
  // After `page` left the stack; it is deleted on a later turn.
  void popped(QWidget* page);

 private:
  void forget(QObject* page);

  QStackedLayout* _layout;
  QList<QPointer<QWidget>> _pages;
};
