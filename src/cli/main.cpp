#include "cli/cli.h"


#include <cstdio>

int main(int argc, char** argv) {
  QStringList args;
  for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
  cli::Cli tool;
  const int status = tool.run(args);
  std::fwrite(tool.out.constData(), 1, size_t(tool.out.size()), stdout);
  std::fwrite(tool.err.constData(), 1, size_t(tool.err.size()), stderr);
  return status;
}
