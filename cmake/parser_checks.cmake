# The file-format readers and writers alone, with their tests: a small build that
# runs under AddressSanitizer and UBSan (scripts/test passes the flags). Bad input
# reaches these first, so they get the memory checks; the rest of the app does not
# need to be built for it.
find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets Test)
find_package(ZLIB REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc i18n)
find_package(GTest REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(ICAL REQUIRED IMPORTED_TARGET libical)
find_library(MINIZIP_LIBRARY NAMES minizip REQUIRED)

set(src ${CMAKE_SOURCE_DIR}/src)
# The libraries' system headers precompiled once, as in the full build
# (cmake/precompiled_headers.cmake), for the libraries, the test program and the
# fuzz targets; made with the libraries' usage requirements.
set(parser_libraries Qt6::Core Qt6::Gui ZLIB::ZLIB ICU::uc ICU::i18n PkgConfig::ICAL)
oruvelia_add_pch(PchParsers HEADERS ${ORUVELIA_PCH_LOGIC} LIBRARIES ${parser_libraries})
add_library(ParserCore STATIC
  ${src}/engine/clock.cpp
  ${src}/time/date_time.cpp
  ${src}/time/time_zone_rules.cpp
  ${src}/time/tzif_reader.cpp
  ${src}/time/time_zone_database.cpp
  ${src}/time/ics_timezone.cpp
  ${src}/time/utils_zones.cpp
  ${src}/utils/ecma_regex.cpp
  ${src}/utils/utf8.cpp
  ${src}/utils/picked_file.cpp
  ${src}/common/encoding/gbk.cpp
  ${src}/common/export/image_pdf_encoder.cpp
  ${src}/common/export/png_resolution.cpp
  ${src}/calendar/event/ics_text.cpp)
target_include_directories(ParserCore PUBLIC ${src})

# The ICS event reader and the events CSV reader with the event model they
# build (rules, series expansion, lunar dates for lunar series).
file(GLOB LUNAR_SOURCES ${src}/lunar/calendar/*.cpp ${src}/lunar/calendar/util/*.cpp)
add_library(ParserEvents STATIC
  ${LUNAR_SOURCES}
  ${src}/calendar/event/calendar_csv.cpp
  ${src}/calendar/event/calendar_event.cpp
  ${src}/calendar/event/calendar_event_ics.cpp
  ${src}/calendar/event/calendar_event_ics_reader.cpp
  ${src}/calendar/event/calendar_event_milestones.cpp
  ${src}/calendar/event/ics_calendar_writer.cpp
  ${src}/calendar/event/calendar_item.cpp
  ${src}/calendar/event/calendar_item_occurrences.cpp
  ${src}/calendar/event/event_recurrence.cpp
  ${src}/calendar/event/event_recurrence_ics_rule.cpp
  ${src}/calendar/event/event_recurrence_rrule.cpp
  ${src}/calendar/event/event_reminder.cpp
  ${src}/calendar/event/event_reminder_ics.cpp
  ${src}/calendar/event/ics_component.cpp
  ${src}/calendar/event/ics_parser.cpp
  ${src}/calendar/event/ics_rule_expansion.cpp
  ${src}/calendar/event/lunar_helper.cpp
  ${src}/calendar/event/occurrence_date_filter.cpp
  ${src}/calendar/event/special_event_data.cpp
  ${src}/calendar/event/work_day_rules.cpp
  ${src}/common/hour_label.cpp
  ${src}/course/course_item.cpp
  ${src}/course/import/course_table_file_codec.cpp
  ${src}/course/import/course_table_xlsx.cpp
  ${src}/days_matter/birthday_csv.cpp
  ${src}/record/record_item.cpp
  ${src}/record/utils/record_csv.cpp
  ${src}/record/utils/record_stats.cpp
  ${src}/engine/call_result.cpp
  ${src}/engine/engine.cpp
  ${src}/engine/method_channel.cpp
  ${src}/engine/window_messenger.cpp
  ${src}/platform/memory_preferences_store.cpp
  ${src}/platform/preferences_store.cpp
  ${src}/sync/sync_item.cpp
  ${src}/sync/legacy/legacy_event_reader.cpp
  ${src}/sync/legacy/legacy_record_reading.cpp
  ${src}/utils/json.cpp
  ${src}/utils/json_text_writer.cpp
  ${src}/utils/log.cpp
  ${src}/time/time_zone_helper.cpp
  ${src}/time/utils_wall_clock.cpp)
target_link_libraries(ParserEvents PUBLIC ParserCore ${MINIZIP_LIBRARY})
target_link_libraries(ParserCore PUBLIC ${parser_libraries})

set(tests ${CMAKE_SOURCE_DIR}/tests)
add_executable(test_parsers
  ${tests}/support/test_main.cpp
  ${tests}/time/date_time_test.cpp
  ${tests}/time/time_zone_database_test.cpp
  ${tests}/time/ics_timezone_test.cpp
  ${tests}/time/utils_zones_test.cpp
  ${tests}/common/encoding/gbk_test.cpp
  ${tests}/common/export/image_pdf_encoder_test.cpp
  ${tests}/common/export/png_resolution_test.cpp
  ${tests}/calendar/event/ics_text_test.cpp
  ${tests}/calendar/event/ics_parser_test.cpp
  ${tests}/calendar/event/ics_golden_test.cpp
  ${tests}/calendar/event/ics_differential_test.cpp
  ${tests}/calendar/event/calendar_csv_test.cpp
  ${tests}/record/record_csv_test.cpp
  ${tests}/days_matter/birthday_csv_test.cpp
  ${tests}/record/record_stats_test.cpp
  ${tests}/calendar/event/occurrence_expansion_test.cpp)
target_include_directories(test_parsers PRIVATE ${tests})
target_link_libraries(test_parsers PRIVATE ParserEvents Qt6::Widgets Qt6::Test GTest::gtest GTest::gmock)
target_compile_definitions(test_parsers PRIVATE
  TEST_DATA_DIR="${tests}/data"
  SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots")

# Batches as in the full build (the sources keep their file-scope names apart there too).
include(${CMAKE_SOURCE_DIR}/cmake/log_categories.cmake)
oruvelia_log_categories(ParserEvents)
oruvelia_batch_sources(ParserCore ${src} ${ORUVELIA_BATCH_SIZE})
oruvelia_batch_sources(ParserEvents ${src} ${ORUVELIA_BATCH_SIZE})
oruvelia_batch_sources(test_parsers ${tests} ${ORUVELIA_TEST_BATCH_SIZE})
foreach(target ParserCore ParserEvents test_parsers)
  oruvelia_use_pch(${target} PchParsers)
endforeach()

# A few shards, each one process: under the sanitizers a process's start (Qt, the
# zone database) costs more than most of its tests.
enable_testing()
include(${CMAKE_SOURCE_DIR}/cmake/test_shards.cmake)
oruvelia_add_shards(test_parsers parsers 4 "")

# The fuzz targets over their kept inputs, with the same checks.
set(FUZZ_LIBRARY ParserEvents)
set(FUZZ_PCH PchParsers)
include(${CMAKE_SOURCE_DIR}/fuzz/CMakeLists.txt)
