#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Sets environment variables for one test (a service origin, a folder) and puts
// the old values back when it goes.
class EnvironmentScope final {
 public:
  EnvironmentScope() = default;
  EnvironmentScope(const char* name, const QString& value) { set(name, value.toUtf8()); }
  EnvironmentScope(const EnvironmentScope&) = delete;
  EnvironmentScope& operator=(const EnvironmentScope&) = delete;

  void set(const char* name, const QByteArray& value) {
    save(name);
    qputenv(name, value);
  }
  void unset(const char* name) {
    save(name);
    qunsetenv(name);
  }
  ~EnvironmentScope() {
    for (auto it = _saved.rbegin(); it != _saved.rend(); ++it) {
      if (it->wasSet) qputenv(it->name, it->value);
      else qunsetenv(it->name);
    }
  }

 private:
  void save(const char* name) { _saved.append({name, qEnvironmentVariableIsSet(name), qgetenv(name)}); }
  struct Saved {
    const char* name;
    bool wasSet;
    QByteArray value;
  };
  QList<Saved> _saved;
};
