#pragma once

#include "utils/json.h"

#include <QFile>
#include <QString>

#include <gtest/gtest.h>

// Compares a widget value with its golden file under tests/data/home_widgets/,
// as indented JSON text, so member order counts. ORUVELIA_UPDATE_GOLDEN=1
// rewrites the file instead (read the diff before committing it).
inline void expectWidgetGolden(const Json& value, const char* name) {
  const QString path = QStringLiteral(TEST_DATA_DIR "/home_widgets/") + QString::fromUtf8(name);
  const QByteArray actual = QByteArray::fromStdString(value.dump(2)) + '\n';
  if (qEnvironmentVariableIntValue("ORUVELIA_UPDATE_GOLDEN") == 1) {
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(actual);
    return;
  }
  QFile in(path);
  ASSERT_TRUE(in.open(QIODevice::ReadOnly)) << path.toStdString();
  EXPECT_EQ(in.readAll().toStdString(), actual.toStdString()) << "golden " << name;
}
