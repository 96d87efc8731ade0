#pragma once

#include <QString>

#include <functional>

class Engine;
class OvModalDialog;
class QWidget;

// "登录已过期": the session's problem and what it means for the user's data, with
// "稍后处理" and "重新登录". A click outside does not close it. `done` gets true
// for "重新登录".
OvModalDialog* showAuthIssueDialog(Engine& engine, QWidget* context, const QString& message,
                                   std::function<void(bool relogin)> done);
