// The almanac family of the widget previews: the almanac paper for today.
#include "home_widgets/ui/home_widget_preview_painter.h"

namespace home_widget_preview {

void PreviewPainter::almanacPreview(const QRectF& box) {
  if (_in.almanac) _in.almanac(_p, box);
}

}  // namespace home_widget_preview
