#include "menutray/tray_manager.h"

#include "engine/engine.h"
#include "utils/log.h"

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

TrayManager::TrayManager(Engine& engine) : _engine(engine), _slot(std::make_shared<TrayItemSlot>()) {}

TrayManager::~TrayManager() {
  if (!ownsItem()) return;
  _slot->item->disconnect(this);
  _slot->item->destroy();
  _slot->item.reset();
}

void TrayManager::setItemFactory(std::function<std::unique_ptr<TrayItem>()> factory) {
  _slot->factory = std::move(factory);
}

void TrayManager::shareItemWith(TrayManager& other) {
  if (&other == this || _slot == other._slot) return;
  destroy();
  _slot = other._slot;
}

TrayItem* TrayManager::target(const char* operation, bool putUp) {
  if (ownsItem()) return _slot->item.get();
  if (_slot->item && _slot->owner) {
    // Another window drives the item; say so once, not every second.
    if (!_loggedForeign)
      logLine(QStringLiteral("[TrayManager] %1 ignored: the status item belongs to window %2")
                  .arg(QLatin1String(operation), _slot->owner->_engine.windowId()));
    _loggedForeign = true;
    return nullptr;
  }
  if (!putUp) return nullptr;
  if (_slot->item) {
    // Left behind by an engine that is gone: this one takes it over.
    _slot->item->disconnect();
  } else {
    _slot->item = _slot->factory ? _slot->factory() : nullptr;
    if (!_slot->item) return nullptr;
  }
  _slot->owner = this;
  _loggedForeign = false;
  connectItem(*_slot->item);
  return _slot->item.get();
}

void TrayManager::connectItem(TrayItem& item) {
  connect(&item, &TrayItem::mouseDown, this, [this] { notify([](TrayListener* l) { l->onTrayIconMouseDown(); }); });
  connect(&item, &TrayItem::mouseUp, this, [this] { notify([](TrayListener* l) { l->onTrayIconMouseUp(); }); });
  connect(&item, &TrayItem::rightMouseDown, this,
          [this] { notify([](TrayListener* l) { l->onTrayIconRightMouseDown(); }); });
  connect(&item, &TrayItem::rightMouseUp, this,
          [this] { notify([](TrayListener* l) { l->onTrayIconRightMouseUp(); }); });
  connect(&item, &TrayItem::menuItemClicked, this, [this](int id) {
    if (!_menu) return;
    const TrayMenuItem* clicked = _menu->byId(id);
    if (!clicked) return;  // an id of no kept item is dropped
    const TrayMenuItem copy = *clicked;
    notify([&copy](TrayListener* l) { l->onTrayMenuItemClick(copy); });
  });
}

template <class F>
void TrayManager::notify(F f) {
  // A listener may remove itself (or another) while being told.
  const QList<TrayListener*> listeners = _listeners;
  for (TrayListener* l : listeners)
    if (_listeners.contains(l)) f(l);
}

bool TrayManager::setTitle(const QString& title) {
  TrayItem* item = target("setTitle", false);
  if (!item) return false;
  // Desktop panels show the label on one line.
  item->setTitle(QString(title).replace(u'\n', u' '));
  return true;
}

bool TrayManager::setTitleFont(const QString& weight, double size) {
  TrayItem* item = target("setTitleFont", false);
  if (!item) return false;
  item->setTitleFont(weight, size);
  return true;
}

bool TrayManager::setTitleStyle(const QString& alignment, std::optional<quint32> argb, double lineSpacing) {
  TrayItem* item = target("setTitleStyle", false);
  if (!item) return false;
  item->setTitleStyle(alignment, argb, lineSpacing);
  return true;
}

bool TrayManager::setIcon() {
  TrayItem* item = target("setIcon", true);
  if (!item) return false;
  item->setIcon(logoIcon());
  return true;
}

bool TrayManager::setDateIcon(int day) {
  TrayItem* item = target("setDateIcon", true);
  if (!item) return false;
  item->setIcon(dateIcon(std::clamp(day, 1, 31)));
  return true;
}

bool TrayManager::setToolTip() {
  TrayItem* item = target("setToolTip", false);
  if (!item) return false;
  item->setToolTip(QStringLiteral("Oruvelia"));
  return true;
}

bool TrayManager::setContextMenu(const TrayMenu& menu) {
  _menu = menu;
  TrayItem* item = target("setContextMenu", false);
  if (!item) return false;
  item->setContextMenu(menu);
  return true;
}

std::optional<QRectF> TrayManager::getBounds() const {
  const TrayItem* item = _slot->item.get();
  if (!item) return std::nullopt;
  const auto r = item->bounds();
  if (!r) return std::nullopt;
  return QRectF(*r);
}

void TrayManager::destroy() {
  if (!ownsItem()) return;
  std::unique_ptr<TrayItem> item = std::move(_slot->item);
  _slot->owner = nullptr;
  item->disconnect(this);
  item->destroy();
  // The menu choice that ends the app arrives through the item itself (the
  // desktop's call is still on its stack): the item goes on a later turn.
  item.release()->deleteLater();
}

void TrayManager::addListener(TrayListener* listener) {
  if (listener && !_listeners.contains(listener)) _listeners.append(listener);
}

void TrayManager::removeListener(TrayListener* listener) { _listeners.removeAll(listener); }

QImage TrayManager::logoIcon() { return QImage(QStringLiteral(":/assets/images/logo_transparent.png")); }

QImage TrayManager::dateIcon(int day) {
  QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // A leaf of a day calendar: a red band over a white page with the day's number.
  const QRectF page(4, 6, 56, 54);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xFFFFFFFFu));
  p.drawRoundedRect(page, 10, 10);
  QPainterPath band;
  band.addRoundedRect(page, 10, 10);
  p.setClipPath(band);
  p.fillRect(QRectF(page.left(), page.top(), page.width(), 14), QColor(0xFFE53935u));
  p.setClipping(false);
  p.setPen(QPen(QColor(0xFF616161u), 1.5));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(page, 10, 10);
  p.setPen(QColor(0xFF212121u));
  QFont font;
  font.setPixelSize(30);
  font.setBold(true);
  p.setFont(font);
  p.drawText(QRectF(page.left(), page.top() + 14, page.width(), page.height() - 14), Qt::AlignCenter, QString::number(day));
  return image;
}
