#pragma once

#include <QMargins>

#include "common/ui/common_dialog.h"

class Engine;
class QWidget;

// How the pickers open: a bottom sheet in the phone layout, a centred dialog otherwise.
class PickerPresenter final {
 public:
  // The calling window is narrower than the phone layout's limit.
  [[nodiscard]] static bool isPhoneLayout(QWidget* context);
  // A modal sheet on the window's bottom edge, its top corners rounded.
  static OvModalDialog* showSheet(Engine& engine, QWidget* context, QWidget* content, int contentHeight,
                                  double radius = 16, OvModalDialog::Done done = {});
  // A modal centred card `width` wide holding the content as it is (no title row),
  // `padding` inside its edge.
  static OvModalDialog* showCard(Engine& engine, QWidget* context, QWidget* content, int width, double radius = 16,
                                 OvModalDialog::Done done = {}, QMargins padding = QMargins(20, 16, 20, 16));
};
