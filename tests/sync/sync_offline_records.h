#pragma once

#include "course/course_manager.h"
#include "note/note_manager.h"
#include "record/record_manager.h"
#include "support/event_loop.h"

#include <gtest/gtest.h>

// Stores `count` records of the tracker `name`, made offline on 1 May 2026 at
// 08:01, 08:02… with the values 1, 2…, and answers them as stored.
inline QList<RecordItem> storeOfflineRecords(RecordManager& records, const QString& name, int count) {
  QList<RecordItem> input;
  for (int i = 1; i <= count; ++i) {
    RecordItem r;
    r.name = name;
    r.value = QString::number(i);
    r.year = 2026, r.month = 5, r.day = 1, r.hour = 8, r.minute = i % 60;
    input << r;
  }
  std::optional<QList<RecordItem>> made;
  records.createAll(input, false, [&](QList<RecordItem> stored, const QString& e) {
    EXPECT_TRUE(e.isEmpty()) << e.toStdString();
    made = std::move(stored);
  });
  EXPECT_TRUE(waitUntil([&] { return made.has_value(); }));
  return made.value_or(QList<RecordItem>());
}

// Creates or updates a note in its store and answers it as stored.
inline NoteItem storeNote(NoteManager& notes, const NoteItem& note, bool create) {
  std::optional<NoteItem> stored;
  const auto done = [&](std::optional<NoteItem> s, const QString& e) {
    EXPECT_TRUE(e.isEmpty()) << e.toStdString();
    stored = s.value_or(NoteItem());
  };
  if (create) notes.create(note, done);
  else notes.update(note, done);
  EXPECT_TRUE(waitUntil([&] { return stored.has_value(); }));
  return stored.value_or(NoteItem());
}

// Stores a spring term of 2026 (its upload waits for its first course) and
// answers it as stored.
inline TimetableEntity storeSpringTerm(CourseManager& courses) {
  TimetableEntity term;
  term.uuid = newCourseUuid();
  term.name = QStringLiteral("春季学期");
  term.termStart = QDate(2026, 3, 2);
  term.termEnd = QDate(2026, 7, 10);
  term.timezone = QStringLiteral("Asia/Shanghai");
  std::optional<TimetableEntity> saved;
  courses.saveTimetable(term, CourseManager::SaveTimetableOptions{.syncToServer = false},
                        [&](std::optional<TimetableEntity> result, const QString& e) {
                          EXPECT_TRUE(e.isEmpty()) << e.toStdString();
                          saved = result.value_or(term);
                        });
  EXPECT_TRUE(waitUntil([&] { return saved.has_value(); }));
  return saved.value_or(term);
}
