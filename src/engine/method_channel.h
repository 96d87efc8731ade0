#pragma once

#include "engine/call_result.h"

#include <QObject>
#include <QPointer>
#include <QString>

// One end of a named channel between App and the host. Two ends are linked by the
// host when it creates an engine; a call on one end runs the other end's handler
// on a later turn of the event loop and gets exactly one answer.
class MethodChannel final : public QObject {
  Q_OBJECT

 public:
  // The arguments are the handler's own: one that keeps a large value moves it out.
  using Handler = std::function<void(const QString& method, Json args, Reply reply)>;

  explicit MethodChannel(QString name, QObject* parent = nullptr);
  ~MethodChannel() override;

  [[nodiscard]] const QString& name() const { return _name; }
  void setMethodCallHandler(Handler handler) { _handler = std::move(handler); }
  void invokeMethod(const QString& method, Json args = nullptr, CallCallback callback = {});

  static void link(MethodChannel& a, MethodChannel& b);
  void unlink();

 private:
  void receive(const QString& method, Json args, Reply reply);

  QString _name;
  Handler _handler;
  QPointer<MethodChannel> _peer;
};
