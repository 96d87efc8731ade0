#include "platform/pam_authenticator.h"

#include <security/pam_appl.h>

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Answers PAM's hidden-input prompts with the password; everything else gets nothing.
int conversation(int count, const pam_message** messages, pam_response** responses, void* data) {
  if (count <= 0) return PAM_CONV_ERR;
  auto* replies = static_cast<pam_response*>(std::calloc(size_t(count), sizeof(pam_response)));
  if (!replies) return PAM_BUF_ERR;
  const char* password = static_cast<const char*>(data);
  for (int i = 0; i < count; ++i) {
    if (messages[i]->msg_style == PAM_PROMPT_ECHO_OFF) replies[i].resp = strdup(password);
  }
  *responses = replies;  // PAM frees the replies and their texts
  return PAM_SUCCESS;
}

}  // namespace

QString PamAuthenticator::currentUserName() {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* result = nullptr;
  if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &result) != 0 || !result) return {};
  return QString::fromLocal8Bit(result->pw_name);
}

bool PamAuthenticator::isAvailable() const {
  const QByteArray user = currentUserName().toLocal8Bit();
  if (user.isEmpty()) return false;
  const pam_conv conv{conversation, nullptr};
  pam_handle_t* handle = nullptr;
  const int rc = pam_start(_service.toLocal8Bit().constData(), user.constData(), &conv, &handle);
  if (handle) pam_end(handle, rc);
  return rc == PAM_SUCCESS;
}

bool PamAuthenticator::checkPassword(const QString& user, const QString& password) const {
  QByteArray secret = password.toUtf8();
  const QByteArray name = user.toLocal8Bit();
  const pam_conv conv{conversation, secret.data()};
  pam_handle_t* handle = nullptr;
  int rc = pam_start(_service.toLocal8Bit().constData(), name.constData(), &conv, &handle);
  if (rc == PAM_SUCCESS) rc = pam_authenticate(handle, PAM_SILENT | PAM_DISALLOW_NULL_AUTHTOK);
  if (rc == PAM_SUCCESS) rc = pam_acct_mgmt(handle, PAM_SILENT);
  if (handle) pam_end(handle, rc);
  secret.fill('\0');  // leave no copy of the password behind
  return rc == PAM_SUCCESS;
}
