#pragma once

#include "desktop/desktop_list_geometry.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class Engine;
class SidebarResizeHandle;

// A list column beside a detail pane, the list's width chosen by the user with
// a handle on the boundary. The width belongs to the owner: it receives each new
// width through `onListWidthChanged` and hands it back with `setListWidth`.
// A collapsed list or a hidden detail stays alive (and keeps its state), only
// out of sight; the hidden detail keeps a sensible 400 px width.
class DesktopListDetail final : public QWidget {
  Q_OBJECT

 public:
  struct Config {
    double listWidth = 320;
    bool listCollapsed = false;
    std::function<void(double)> onListWidthChanged;
    double detailMinWidth = 400;
    bool detailHidden = false;
  };

  DesktopListDetail(Engine& engine, QWidget* list, QWidget* detail, Config config, QWidget* parent = nullptr);

  void setListWidth(double width);
  void setListCollapsed(bool collapsed);
  void setDetailHidden(bool hidden);
  [[nodiscard]] const Config& config() const { return _config; }
  [[nodiscard]] QWidget* list() const { return _list; }
  [[nodiscard]] QWidget* detail() const { return _detail; }
  // The handle, shown only while neither the list is collapsed nor the detail hidden.
  [[nodiscard]] SidebarResizeHandle* handle() const { return _handle; }
  [[nodiscard]] DesktopListWidthBounds bounds() const { return DesktopListWidthBounds::forWidth(width()); }

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  void layoutChildren();

  Config _config;
  QPointer<QWidget> _list;
  QPointer<QWidget> _detail;
  SidebarResizeHandle* _handle;
};
