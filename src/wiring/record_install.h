#pragma once

#include <QString>

#include <functional>

class Engine;

// Plugs the tracking records into a main engine: their start-up load, the
// calendar's record entries and actions, and the automation methods.
void installRecords(Engine& engine);
// The cloud pushes of records (new ones in batches) and record categories,
// through the engine's sync queue. Part of installRecords.
void installRecordSyncProcessors(Engine& engine);

// How the calendar's views mark a record's entry: with its tracker's icon and
// colour where the engine holds the records, else with the default record icon.
void installRecordIcons(Engine& engine);

// The start-up step "RecordManager": makes the records join the calendar's
// range queries and loads both record files.
void loadRecords(Engine& engine, std::function<void(const QString& error)> done);
