#pragma once

#include "sync/server_data_type.h"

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

// The module a data type belongs to; nothing for types outside every module.
[[nodiscard]] std::optional<CloudSyncModule> cloudSyncModuleOfDataType(int dataType);
