#include "common/ui/custom_color_picker_dialog.h"

#include "common/ui/common_dialog.h"
#include "common/ui/hsv_color_picker.h"
#include "common/ui/ov_buttons.h"

#include <QBoxLayout>

OvModalDialog* showCustomColorPickerDialog(Engine& engine, QWidget* context, const QColor& initial,
                                           std::function<void(std::optional<QColor>)> done) {
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  auto* picker = new HsvColorPicker(engine, initial, content);
  picker->setObjectName(QStringLiteral("custom_color_picker"));
  // As wide as the form allows (320 in the shared form), capped at 300; the square as high as wide.
  picker->setFixedSize(300, picker->heightForWidth(300));
  column->addWidget(picker, 0, Qt::AlignHCenter);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  buttons->addStretch(1);
  auto* cancel = new OvButton(engine, OvButton::Kind::text, QStringLiteral("取消"), content);
  auto* confirm = new OvButton(engine, OvButton::Kind::filled, QStringLiteral("确定"), content);
  confirm->setDefault(true);
  buttons->addWidget(cancel);
  buttons->addWidget(confirm);
  column->addLayout(buttons);
  // The working colour starts as the initial one, so "确定" without a change returns it unaltered.
  auto working = std::make_shared<QColor>(initial);
  QObject::connect(picker, &HsvColorPicker::colorChanged, content, [working](const QColor& c) { *working = c; });
  QObject::connect(cancel, &QPushButton::clicked, content, [content] {
    if (auto* d = OvModalDialog::of(content)) d->closeWith(std::nullopt);
  });
  QObject::connect(confirm, &QPushButton::clicked, content, [content, working] {
    if (auto* d = OvModalDialog::of(content)) d->closeWith(QVariant::fromValue(*working));
  });
  return CommonDialog::showForm(engine, context, QStringLiteral("选择自定义颜色"), content,
                                [done = std::move(done)](std::optional<QVariant> result) {
                                  if (!done) return;
                                  if (result && result->canConvert<QColor>()) done(result->value<QColor>());
                                  else done(std::nullopt);
                                });
}
