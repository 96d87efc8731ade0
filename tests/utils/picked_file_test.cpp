// One size rule for every file the user picks to import.

#include "course/import/course_table_file_codec.h"
#include "engine/engine.h"
#include "record/ui/record_csv_import.h"
#include "reminders/reminder_preferences.h"
#include "reminders/reminder_sound.h"
#include "todo/list/todo_list_item.h"
#include "todo/tag/todo_tag.h"
#include "todo/todo_csv_transfer.h"
#include "utils/picked_file.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

// A file of `size` bytes (sparse: nothing is written but its length).
QString fileOfSize(const QTemporaryDir& dir, const QString& name, qint64 size) {
  QFile f(dir.filePath(name));
  EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  EXPECT_TRUE(f.resize(size));
  return f.fileName();
}

TEST(PickedFile, SizeIsCheckedBeforeReadingAndTheRefusalNamesTheLimit) {
  QTemporaryDir dir;
  const PickedFileLimit limit{1000, picked_file::tooLargeText(1000, QStringLiteral("CSV"))};
  struct Case {
    qint64 size;
    PickedFileBytes::Failure failure;
  };
  const Case cases[] = {{0, PickedFileBytes::Failure::none},
                        {999, PickedFileBytes::Failure::none},
                        {1000, PickedFileBytes::Failure::none},  // exactly the limit is read
                        {1001, PickedFileBytes::Failure::tooLarge}};
  for (const Case& c : cases) {
    const PickedFileBytes read = picked_file::read(fileOfSize(dir, QString::number(c.size), c.size), limit);
    EXPECT_EQ(read.failure, c.failure) << c.size;
    EXPECT_EQ(read.bytes.size(), c.failure == PickedFileBytes::Failure::none ? c.size : 0) << c.size;
  }
  EXPECT_EQ(picked_file::read(fileOfSize(dir, "big", 5000), limit).error,
            QStringLiteral("文件过大，请选择不超过 1000 字节 的 CSV 文件。"));
  EXPECT_EQ(picked_file::tooLargeText(10 * 1024 * 1024, QStringLiteral("CSV")),
            QStringLiteral("文件过大，请选择不超过 10 MB 的 CSV 文件。"));
}

TEST(PickedFile, AFolderAPipeAndAMissingFileAreRefusedWithoutWaiting) {
  QTemporaryDir dir;
  const PickedFileLimit limit{1000, QStringLiteral("too large")};
  const QString fifo = dir.filePath("pipe");
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  for (const QString& path : {dir.path(), fifo, dir.filePath("missing.csv")}) {
    const PickedFileBytes read = picked_file::read(path, limit);
    EXPECT_EQ(read.failure, PickedFileBytes::Failure::unreadable) << path.toStdString();
    EXPECT_FALSE(read.error.isEmpty());
  }
}

// Every import reader takes the one rule, each with its own named limit.
TEST(PickedFile, EveryImportRefusesAFileJustOverItsLimit) {
  QTemporaryDir dir;
  {
    const QString path = fileOfSize(dir, "todos.csv", TodoCsvTransfer::maxFileBytes + 1);
    const auto read = TodoCsvTransfer::readFile(path, {}, {});
    EXPECT_EQ(read.outcome, TodoCsvTransfer::ReadOutcome::tooLarge);
    EXPECT_EQ(read.error, QStringLiteral("文件过大，请选择不超过 10 MB 的 CSV 文件。"));
  }
  {
    const QString path = fileOfSize(dir, "records.csv", RecordCsvImportFile::maxBytes + 1);
    EXPECT_EQ(RecordCsvImportFile::read(path).error, QStringLiteral("文件过大，请选择不超过 10 MB 的 CSV。"));
  }
  {
    QString readError;
    const auto csv = CourseTableFileCodec::readFile(
        fileOfSize(dir, "timetable.csv", CourseTableFileCodec::maxCsvFileBytes + 1), &readError);
    EXPECT_EQ(csv.error, QStringLiteral("文件过大，请选择不超过 10 MB 的 CSV 文件。"));
    const auto xlsx = CourseTableFileCodec::readFile(
        fileOfSize(dir, "timetable.xlsx", CourseTableFileCodec::maxXlsxFileBytes + 1), &readError);
    EXPECT_EQ(xlsx.error, QStringLiteral("Excel 文件损坏或格式不受支持：文件超过 32 MB"));
    EXPECT_TRUE(readError.isEmpty());  // refused for its size, not as unreadable
    // At the limit the file is read and decoded (and found not to be a timetable).
    const auto atLimit = CourseTableFileCodec::readFile(
        fileOfSize(dir, "full.csv", CourseTableFileCodec::maxCsvFileBytes), &readError);
    EXPECT_FALSE(atLimit.ok());
    EXPECT_NE(atLimit.error, csv.error);
  }
  {
    QTemporaryDir data;
    Engine engine(Engine::Options{.kind = EngineKind::main, .dataDir = data.path()});
    std::optional<QString> error;
    engine.get<ReminderPreferences>().importFile(fileOfSize(dir, "ring.wav", ReminderSound::maxFileBytes + 1),
                                                 QStringLiteral("铃声"), [&](const QString& e, bool) { error = e; });
    EXPECT_EQ(error.value_or(QStringLiteral("<no answer>")), QStringLiteral("文件不能超过 8 MB"));
  }
}

}  // namespace
