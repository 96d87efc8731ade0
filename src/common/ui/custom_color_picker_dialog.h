#pragma once

#include <QColor>

#include <functional>
#include <optional>

class Engine;
class OvModalDialog;
class QWidget;

// "选择自定义颜色": a free colour picker with "取消" and "确定". `done` gets the
// working colour on "确定" (the initial one when nothing changed) and none when
// the dialog is cancelled or dismissed.
OvModalDialog* showCustomColorPickerDialog(Engine& engine, QWidget* context, const QColor& initial,
                                           std::function<void(std::optional<QColor>)> done);
