#pragma once

#include <QList>
#include <QUrl>
#include <QWidget>

#include <functional>

class QMimeData;

// The main window's content: holds the main engine's root and takes .ics
// files dropped on it.
class IcsFileDropView final : public QWidget {
  Q_OBJECT

 public:
  explicit IcsFileDropView(QWidget* parent = nullptr);

  // Answers whether the drop was taken.
  std::function<bool(const QList<QUrl>& urls)> onIcsFileDrop;

  // The .ics file URLs a drag carries, in its order.
  [[nodiscard]] static QList<QUrl> icsFileUrls(const QMimeData* data);

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
};
