#pragma once

#include "engine/engine.h"
#include "wiring/arrange_install.h"
#include "wiring/calendar_accounts_install.h"
#include "wiring/calendar_install.h"
#include "wiring/course_install.h"
#include "wiring/note_install.h"
#include "wiring/record_install.h"
#include "wiring/todo_install.h"

// Registers the cloud push of every kind with the engine's sync queue, as the
// features' install functions do in the app.
inline void installAppSyncProcessors(Engine& engine) {
  installEventSyncProcessors(engine);
  installTodoSyncProcessors(engine);
  installNoteSyncProcessors(engine);
  installRecordSyncProcessors(engine);
  installCourseSyncProcessors(engine);
  installArrangeSyncProcessors(engine);
  installCategorySyncProcessors(engine);
}
