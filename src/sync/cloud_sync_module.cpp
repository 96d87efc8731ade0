#include "sync/cloud_sync_module.h"

QString cloudSyncModuleName(CloudSyncModule module) {
  switch (module) {
    case CloudSyncModule::events: return QStringLiteral("events");
    case CloudSyncModule::todos: return QStringLiteral("todos");
    case CloudSyncModule::notes: return QStringLiteral("notes");
    case CloudSyncModule::records: return QStringLiteral("records");
    case CloudSyncModule::courses: return QStringLiteral("courses");
    case CloudSyncModule::arrange: return QStringLiteral("arrange");
    case CloudSyncModule::cycle: return QStringLiteral("cycle");
  }
  return {};
}

std::optional<CloudSyncModule> cloudSyncModuleFromName(const QString& name) {
  for (auto m : allCloudSyncModules)
    if (cloudSyncModuleName(m) == name) return m;
  return std::nullopt;
}

std::optional<CloudSyncModule> cloudSyncModuleOfDataType(int dataType) {
  switch (ServerDataType(dataType)) {
    case ServerDataType::event:
    case ServerDataType::category: return CloudSyncModule::events;
    case ServerDataType::todo:
    case ServerDataType::todoList:
    case ServerDataType::todoTag: return CloudSyncModule::todos;
    case ServerDataType::record:
    case ServerDataType::recordCategory: return CloudSyncModule::records;
    case ServerDataType::arrange: return CloudSyncModule::arrange;
    case ServerDataType::note:
    case ServerDataType::noteGroup: return CloudSyncModule::notes;
    case ServerDataType::course: return CloudSyncModule::courses;
    case ServerDataType::cycle: return CloudSyncModule::cycle;
  }
  return std::nullopt;
}
