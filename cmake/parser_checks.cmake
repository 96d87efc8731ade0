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

set(src ${CMAKE_SOURCE_DIR}/src)
add_library(ParserCore STATIC
  ${src}/engine/clock.cpp
  ${src}/utils/date_time.cpp
  ${src}/utils/time_zone_rules.cpp
  ${src}/utils/tzif_reader.cpp
  ${src}/utils/time_zone_database.cpp
  ${src}/utils/ics_timezone.cpp
  ${src}/utils/utils_zones.cpp
  ${src}/common/encoding/gbk.cpp
  ${src}/common/export/image_pdf_encoder.cpp
  ${src}/common/export/png_resolution.cpp
  ${src}/calendar/event/ics_text.cpp)
target_include_directories(ParserCore PUBLIC ${src})
target_link_libraries(ParserCore PUBLIC Qt6::Core Qt6::Gui ZLIB::ZLIB ICU::uc ICU::i18n PkgConfig::ICAL)

set(tests ${CMAKE_SOURCE_DIR}/tests)
add_executable(test_parsers
  ${tests}/support/test_main.cpp
  ${tests}/utils/date_time_test.cpp
  ${tests}/utils/time_zone_database_test.cpp
  ${tests}/utils/ics_timezone_test.cpp
  ${tests}/utils/utils_zones_test.cpp
  ${tests}/common/encoding/gbk_test.cpp
  ${tests}/common/export/image_pdf_encoder_test.cpp
  ${tests}/common/export/png_resolution_test.cpp
  ${tests}/calendar/event/ics_text_test.cpp)
target_include_directories(test_parsers PRIVATE ${tests})
target_link_libraries(test_parsers PRIVATE ParserCore Qt6::Widgets Qt6::Test GTest::gtest GTest::gmock)
target_compile_definitions(test_parsers PRIVATE
  TEST_DATA_DIR="${tests}/data"
  SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots")

enable_testing()
include(GoogleTest)
gtest_discover_tests(test_parsers
  DISCOVERY_MODE PRE_TEST
  PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
  DISCOVERY_TIMEOUT 120)
