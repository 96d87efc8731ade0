#pragma once

#include <QString>
#include <QtGlobal>

// The priority of a to-do; stored and sent by position.
enum class TodoPriority { none = 0, low = 1, medium = 2, high = 3 };

// Colours and labels of the priorities.
namespace TodoPriorityExt {

// ARGB.
[[nodiscard]] inline quint32 color(TodoPriority p) {
  switch (p) {
    case TodoPriority::low: return 0xFF03A9F4;
    case TodoPriority::medium: return 0xFF2196F3;
    case TodoPriority::high: return 0xFFF44336;
    case TodoPriority::none: break;
  }
  return 0xFFBDBDBD;
}

[[nodiscard]] inline QString toDescription(TodoPriority p) {
  switch (p) {
    case TodoPriority::low: return QStringLiteral("低优先级");
    case TodoPriority::medium: return QStringLiteral("中优先级");
    case TodoPriority::high: return QStringLiteral("高优先级");
    case TodoPriority::none: break;
  }
  return QStringLiteral("无优先级");
}

// "none", "low", "medium", "high".
[[nodiscard]] inline QString name(TodoPriority p) {
  switch (p) {
    case TodoPriority::low: return QStringLiteral("low");
    case TodoPriority::medium: return QStringLiteral("medium");
    case TodoPriority::high: return QStringLiteral("high");
    case TodoPriority::none: break;
  }
  return QStringLiteral("none");
}

// "TodoPriority.high".
[[nodiscard]] inline QString toText(TodoPriority p) { return QStringLiteral("TodoPriority.") + name(p); }

}  // namespace TodoPriorityExt
