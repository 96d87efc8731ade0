#include "host/ics_file_drop_view.h"

#include "host/app_delegate.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QVBoxLayout>

IcsFileDropView::IcsFileDropView(QWidget* parent) : QWidget(parent) {
  setAcceptDrops(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
}

QList<QUrl> IcsFileDropView::icsFileUrls(const QMimeData* data) {
  QList<QUrl> urls;
  if (!data || !data->hasUrls()) return urls;  // text/uri-list
  for (const QUrl& url : data->urls()) {
    if (AppDelegate::isIcsFileUrl(url)) urls << url;
  }
  return urls;
}

void IcsFileDropView::dragEnterEvent(QDragEnterEvent* event) {
  if (icsFileUrls(event->mimeData()).isEmpty()) {
    event->ignore();
    return;
  }
  event->setDropAction(Qt::CopyAction);
  event->accept();
}

void IcsFileDropView::dragMoveEvent(QDragMoveEvent* event) {
  if (icsFileUrls(event->mimeData()).isEmpty()) {
    event->ignore();
    return;
  }
  event->setDropAction(Qt::CopyAction);
  event->accept();
}

void IcsFileDropView::dropEvent(QDropEvent* event) {
  const QList<QUrl> urls = icsFileUrls(event->mimeData());
  if (!urls.isEmpty() && onIcsFileDrop && onIcsFileDrop(urls)) {
    event->setDropAction(Qt::CopyAction);
    event->accept();
  } else {
    event->ignore();
  }
}
