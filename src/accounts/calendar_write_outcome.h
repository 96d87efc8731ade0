#pragma once

#include <QString>

// What one write of an event to a calendar server came to. It is decided from
// the answer's status alone, never from a text, so the sync queue books each
// kind its own way: a conflict waits for the user, a later try may mend
// `retryLater`, the others need the user or a new sign-in.
enum class WriteOutcome {
  ok,          // stored (or, for a delete, gone)
  conflict,    // the server holds another version than the one the write was based on
  retryLater,  // no answer, a cut one, a time-out, or a server that is busy or failing
  auth,        // the server did not take the credentials
  gone,        // the resource (or its calendar) is not on the server
  invalid,     // the server refused this write as such (read-only, malformed, not allowed)
};

// The outcome of an HTTP status of a PUT or DELETE; 0 stands for no (complete) answer.
[[nodiscard]] inline WriteOutcome writeOutcomeOfStatus(int status) {
  if (status >= 200 && status < 300 && status != 207) return WriteOutcome::ok;
  if (status == 412) return WriteOutcome::conflict;
  if (status == 0 || status == 408 || status == 425 || status == 429 || (status >= 500 && status < 600))
    return WriteOutcome::retryLater;
  if (status == 401) return WriteOutcome::auth;
  if (status == 404 || status == 410) return WriteOutcome::gone;
  return WriteOutcome::invalid;
}

// "ok", "conflict", … (logs only).
[[nodiscard]] inline QString writeOutcomeName(WriteOutcome outcome) {
  switch (outcome) {
    case WriteOutcome::ok: return QStringLiteral("ok");
    case WriteOutcome::conflict: return QStringLiteral("conflict");
    case WriteOutcome::retryLater: return QStringLiteral("retryLater");
    case WriteOutcome::auth: return QStringLiteral("auth");
    case WriteOutcome::gone: return QStringLiteral("gone");
    case WriteOutcome::invalid: break;
  }
  return QStringLiteral("invalid");
}
