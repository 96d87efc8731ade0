#include "settings/ics_file_association_service.h"

#include "engine/host_call.h"

namespace {

const QString kFileAssociationChannel = QStringLiteral("tavuri/file_association");

void callFileAssociation(Engine& engine, const QString& method, IcsFileAssociationService::Answer answer) {
  invokeHost(engine, kFileAssociationChannel, method, nullptr, [answer = std::move(answer)](const CallResult& result) {
    switch (result.status) {
      case CallResult::Status::success:
        answer(result.value.is_boolean() && result.value.get<bool>(), {});
        return;
      case CallResult::Status::notImplemented:  // no handler in the host
        answer(false, {});
        return;
      case CallResult::Status::error:
        answer(false, result.error.isEmpty() ? QStringLiteral("error") : result.error);
        return;
    }
  });
}

}  // namespace

void IcsFileAssociationService::isDefaultIcsHandler(Engine& engine, Answer answer) {
  callFileAssociation(engine, QStringLiteral("isDefaultIcsHandler"), std::move(answer));
}

void IcsFileAssociationService::setAsDefaultIcsHandler(Engine& engine, Answer answer) {
  callFileAssociation(engine, QStringLiteral("setDefaultIcsHandler"), std::move(answer));
}
