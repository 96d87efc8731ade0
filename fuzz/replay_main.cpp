// Runs a fuzz target over kept inputs without exploring: every file given,
// or every file of every directory given. A fixed crash stays fixed.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerInitialize(int*, char***);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
  // The suite's device zone, unless the caller chose one.
  if (!qEnvironmentVariableIsSet("TZ")) qputenv("TZ", "Asia/Shanghai");
  QCoreApplication app(argc, argv);
  LLVMFuzzerInitialize(&argc, &argv);
  int count = 0;
  const auto run = [&](const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return;
    const QByteArray bytes = file.readAll();
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
    ++count;
  };
  for (int i = 1; i < argc; ++i) {
    const QFileInfo info(QString::fromLocal8Bit(argv[i]));
    if (info.isDir()) {
      for (const QString& f : QDir(info.filePath()).entryList(QDir::Files, QDir::Name)) run(info.filePath() + u'/' + f);
    } else {
      run(info.filePath());
    }
  }
  std::printf("replayed %d inputs\n", count);
  return count > 0 ? 0 : 1;
}
