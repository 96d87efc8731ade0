#pragma once

#include <QString>

// Where this build's programs lie, seen from the running host program. Installed,
// the host sits in libexec/oruvelia/ and the programs a user runs (the
// "oruvelia" launcher, tavuri-cli) in bin/; in the build tree the launcher lies
// beside the host and tavuri-cli in the cli/ folder below it.
namespace program_paths {

// The first of `candidates` (paths relative to `hostDir`, or absolute) that is an
// executable file, as a clean absolute path; empty when none is.
[[nodiscard]] QString firstProgram(const QString& hostDir, const QStringList& candidates);

// The launcher the desktop should start; empty when there is none.
[[nodiscard]] QString launcher(const QString& hostDir);
// tavuri-cli: the installed or built one, else the one on PATH; when there is
// none at all, where an install puts it.
[[nodiscard]] QString cli(const QString& hostDir);
// The MCP server program is not part of this system: it is expected beside
// tavuri-cli, as the app's bundle places it. The path may not exist.
[[nodiscard]] QString mcpServer(const QString& hostDir);

}  // namespace program_paths
