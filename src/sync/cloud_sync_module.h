#pragma once

#include <QString>

#include <array>
#include <optional>

// The kinds of data the user can include in or leave out of cloud sync, stored by name.
enum class CloudSyncModule { events, todos, notes, records, courses, arrange, cycle };

inline constexpr std::array<CloudSyncModule, 7> allCloudSyncModules = {
    CloudSyncModule::events,  CloudSyncModule::todos,   CloudSyncModule::notes, CloudSyncModule::records,
    CloudSyncModule::courses, CloudSyncModule::arrange, CloudSyncModule::cycle};

[[nodiscard]] QString cloudSyncModuleName(CloudSyncModule module);
[[nodiscard]] std::optional<CloudSyncModule> cloudSyncModuleFromName(const QString& name);

// The data-type numbers of the sync protocol.
enum class ServerDataType {
  event = 1,
  todo = 2,
  category = 4,
  record = 5,
  arrange = 6,
  note = 7,
  todoList = 9,
  todoTag = 10,
  recordCategory = 11,
  course = 12,
  cycle = 13,
  noteGroup = 14,
};

// The module a data type belongs to; nothing for types outside every module.
[[nodiscard]] std::optional<CloudSyncModule> cloudSyncModuleOfDataType(int dataType);
