#pragma once

#include <QString>

#include <functional>

class Engine;

// The app's side of the host's file-association channel: whether this app opens ICS
// files by default, and making it do so. A host without the channel answers false;
// other failures reach the caller as an error text.
class IcsFileAssociationService final {
 public:
  // `error` is empty on success; `value` is false then for an empty answer.
  using Answer = std::function<void(bool value, const QString& error)>;

  static void isDefaultIcsHandler(Engine& engine, Answer answer);
  // True when the app was made (or already is) the default handler.
  static void setAsDefaultIcsHandler(Engine& engine, Answer answer);
};
