#pragma once

#include <QImage>
#include <QList>
#include <QObject>
#include <QRect>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// One entry of the status item's menu. Ids come from the menu layer's own
// counter (`TrayMenuIds`), which reports choices by them.
struct TrayMenuItem {
  int id = 0;
  QString key;
  QString type = QStringLiteral("normal");  // "normal" or "separator"
  QString label;
  bool disabled = false;
  bool operator==(const TrayMenuItem&) const = default;
};

struct TrayMenu {
  QList<TrayMenuItem> items;
  [[nodiscard]] const TrayMenuItem* byId(int id) const;
};

// Hands out menu ids, one higher each time.
class TrayMenuIds final {
 public:
  int next() { return ++_last; }

 private:
  int _last = 0;
};

// The app's item in the desktop's status area: an icon, a tool tip, a short text
// beside the icon where the desktop shows one, and a menu. A click comes back as
// `mouseDown`/`mouseUp`, a menu choice as `menuItemClicked` with the item's id.
class TrayItem : public QObject {
  Q_OBJECT

 public:
  ~TrayItem() override = default;

  virtual void setIcon(const QImage& icon) = 0;
  virtual void setToolTip(const QString& text) = 0;
  virtual void setTitle(const QString& text) = 0;  // the text beside the icon
  // The font and look of that text. Desktop panels draw the label in their own
  // font and colour, so the desktop items only keep these.
  virtual void setTitleFont(const QString& weight, double size) {
    Q_UNUSED(weight);
    Q_UNUSED(size);
  }
  virtual void setTitleStyle(const QString& alignment, std::optional<quint32> argb, double lineSpacing) {
    Q_UNUSED(alignment);
    Q_UNUSED(argb);
    Q_UNUSED(lineSpacing);
  }
  virtual void setContextMenu(const TrayMenu& menu) = 0;
  // The item's rectangle on screen, when known.
  [[nodiscard]] virtual std::optional<QRect> bounds() const = 0;
  // Takes the item away; nothing shows afterwards.
  virtual void destroy() = 0;
  [[nodiscard]] virtual QString kindName() const = 0;
  // Whether the desktop took the item and shows it.
  [[nodiscard]] virtual bool isRegistered() const { return true; }

 Q_SIGNALS:
  void mouseDown();
  void mouseUp();
  void rightMouseDown();
  void rightMouseUp();
  void menuItemClicked(int id);
};
