#pragma once

#include "note/note_assistant.h"

#include <functional>

class AIStream;
class Engine;
class OvModalDialog;
class QWidget;

// The assistant's menu: the actions as entries; `chosen` gets the picked one.
OvModalDialog* showNoteAssistantMenu(Engine& engine, QWidget* context, std::function<void(NoteAssistant::Action)> chosen);

// The result panel of a rewriting action: the answer as it streams, then a
// preview of the final note HTML with "复制文本" and "替换原文". `replace` gets
// the final HTML; `closed` follows when the panel goes, however it closes
// (the request itself runs on unheard).
struct NoteAssistantPanelHooks {
  std::function<void(const QString& html)> copy;
  std::function<void(const QString& html)> replace;
  std::function<void()> closed;
};
OvModalDialog* showNoteAssistantResult(Engine& engine, QWidget* context, const NoteAssistant::ActionConfig& config,
                                       AIStream* stream, NoteAssistantPanelHooks hooks);
