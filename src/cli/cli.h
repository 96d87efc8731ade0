#pragma once

#include "build_info.h"
#include "utils/json.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <variant>

namespace cli {

// The version of the build, as every program of it shows.
inline constexpr const char* kVersion = ORUVELIA_VERSION;

// Ends a run: thrown by fatal paths and failure replies, caught by Cli::run.
struct Exit {
  int status = 0;
};

// --- reading reply values ---
[[nodiscard]] QString strVal(const Json* value);
[[nodiscard]] qint64 intVal(const Json* value);
[[nodiscard]] bool boolVal(const Json* value);
[[nodiscard]] QString strOr(const QString& text, const QString& fallback);
[[nodiscard]] const Json* member(const Json& object, const char* key);  // null when absent
[[nodiscard]] bool isFailure(const Json& reply);
[[nodiscard]] QString errorMessage(const Json& reply);
// The plain one-line form of a value ("%v"): texts as they are, numbers of a
// reply (doubles) in the shortest %g form, lists "[a b]", objects "map[k:v]".
[[nodiscard]] QString plainForm(const Json* value);
// Indented JSON: two blanks a level, members in byte order of their keys,
// UTF-8 unescaped, numbers as ECMAScript writes them; a newline at the end.
[[nodiscard]] QByteArray prettyJson(const Json& value);
// Every number of a reply is held as a double, as it came over the wire.
[[nodiscard]] Json numbersAsDoubles(Json value);
// The printed text of a reply that is a list of events and nothing else
// ({"events": [flat objects]}), read straight from its bytes: a month lists
// thousands, and no tree of them is built. Absent for any other reply or
// shape (values of unexpected types included); the general path prints those.
[[nodiscard]] std::optional<QByteArray> eventListText(const QByteArray& reply);

// The request of a "timetables" or "courses" command line.
struct CourseRequest {
  QString method;
  Json params;
};
// The method and params of the words after the group word, or the refusal's message.
[[nodiscard]] std::variant<CourseRequest, QString> courseRequest(const QString& group, const QStringList& words);
[[nodiscard]] QString courseHelpText();

// The option parser of one subcommand.
class FlagSet final {
 public:
  FlagSet(class Cli& cli, QStringList args) : _cli(cli), _args(std::move(args)) {}
  // A value option (name without dashes) whose text starts empty.
  QString& String(const QString& name);
  // A switch that starts false.
  bool& Bool(const QString& name);
  // Fills the options; returns the positional arguments.
  QStringList parse();

 private:
  class Cli& _cli;
  QStringList _args;
  std::map<QString, std::unique_ptr<QString>> _values;
  std::map<QString, std::unique_ptr<bool>> _switches;
};

// The help text of a command group: its head lines, then paragraphs, each
// opened by a blank line and (unless told otherwise) a rule of 41 "─".
class HelpText final {
 public:
  explicit HelpText(QStringList head) : _lines(std::move(head)) {}
  HelpText& section(const QStringList& lines, bool rule = true);
  [[nodiscard]] QString text() const { return _lines.join(u'\n'); }

 private:
  QStringList _lines;
};

// One run of the tool: arguments in, text out, an exit status. Output is
// collected in `out` and `err` (the program writes them at the end).
class Cli final {
 public:
  // The exchange with the app; replaceable in tests. Answers the reply's
  // JSON text, or nothing with the error.
  struct CallError {
    bool noSocket = false;  // nothing at the socket path
    QString text;
  };
  std::function<std::optional<QByteArray>(const QString& method, const Json& params, CallError& error)> transport;

  Cli();
  int run(const QStringList& args);

  QByteArray out;
  QByteArray err;
  bool jsonMode = false;
  // The local clock, for "calendar now"; replaceable in tests.
  std::function<qint64()> nowMillis;

  // --- shared helpers of the command groups ---
  [[noreturn]] void fatal(const QString& message);
  void call(const QString& method, const Json& params);
  void output(const Json& reply);
  void printJSON(const Json& value);
  void print(const QString& text) { out += text.toUtf8(); }
  void requireArgs(const QStringList& args, int count, const QString& usage);
  void optParams(Json& params, const char* key, const QString& text);
  void optParamInt(Json& params, const char* key, const QString& text);
  void optParamBool(Json& params, const char* key, const QString& text);
  [[nodiscard]] qint64 parseInteger(const QString& key, const QString& text);
  // The values of a multi-value option and the remaining arguments.
  [[nodiscard]] static std::pair<QStringList, QStringList> parseSlice(const QStringList& args, const QString& name);

  // --- the subcommands the item groups share ---
  // No words, or "-h", "--help" or "help" first.
  [[nodiscard]] static bool isHelpRequest(const QStringList& args);
  // Sends {key: the first word} (required; `usage` names the command).
  void callWithId(const QStringList& rest, const QString& usage, const QString& method, const char* key);
  // The JSON array of "--data" (null counts as an empty batch).
  [[nodiscard]] Json batchData(const QStringList& rest);
  // Sends {key: the ids after "--ids"}.
  void callBatchDelete(const QStringList& rest, const QString& method, const char* key);

  // The socket exchange of the real program: the reply's bytes.
  static std::optional<QByteArray> ipcCall(const QString& method, const Json& params, CallError& error);
  // A reply's JSON object, its numbers as doubles; absent with the error when it is not one.
  static std::optional<Json> parseReply(const QByteArray& reply, CallError& error);

 private:
  void printUsage();
  void routeCalendar(const QStringList& args);
  void routeEvents(const QStringList& args);
  void routeTodos(const QStringList& args);
  void routeNotes(const QStringList& args);
  void routeRecords(const QStringList& args);
  void routeCourses(const QString& group, const QStringList& args);
};

}  // namespace cli
