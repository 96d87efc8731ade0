#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>

// A CalDAV server of the test's own: Radicale (over TLS with the test
// certificate, users from an htpasswd file) or Xandikos (plain http, no
// accounts of its own), on a free port of 127.0.0.1 with its own folder. The
// constructor starts it and waits until it answers; the destructor stops it, and
// it dies with the test program should that crash.
class CalDavPeer final {
 public:
  enum class Kind { radicale, xandikos };
  // Radicale's sign-in: its own users, or whoever the X-Remote-User header names
  // (behind a front server that signs users in, as the tests' Digest proxy).
  enum class Auth { passwords, remoteUser };

  explicit CalDavPeer(Kind kind, Auth auth = Auth::passwords);
  ~CalDavPeer();
  CalDavPeer(const CalDavPeer&) = delete;
  CalDavPeer& operator=(const CalDavPeer&) = delete;

  // Why the server is not answering; empty when it is.
  [[nodiscard]] const QString& problem() const { return _problem; }
  [[nodiscard]] bool ok() const { return _problem.isEmpty(); }

  // The server's root ("https://127.0.0.1:P/").
  [[nodiscard]] QUrl root() const { return _root; }
  [[nodiscard]] QUrl url(const QString& path) const { return _root.resolved(QUrl(path)); }
  // The account the server knows (Radicale), made for this run.
  [[nodiscard]] const QString& user() const { return _user; }
  [[nodiscard]] const QString& password() const { return _password; }
  // Radicale: the account's password changed on the server (read at each sign-in).
  [[nodiscard]] bool setPassword(const QString& password);
  // The CA that signed Radicale's certificate (for ORUVELIA_EXTRA_CA_FILE).
  [[nodiscard]] static QString caFile();
  // What the server wrote so far, for a failing test's message.
  [[nodiscard]] QString output();

 private:
  enum class Start { up, ended, failed };  // `ended`: it could not listen (another program took its port)
  Start start(Kind kind, quint16 port);

  Auth _auth = Auth::passwords;
  void stop();

  QTemporaryDir _dir;
  QProcess _process;
  QUrl _root;
  QString _user;
  QString _password;
  QString _problem;
  QString _output;
};
