# Precompiled system headers: the C++ library, Qt, the JSON library and the test
# framework are most of what a batch parses. Each set of compile flags has one
# .gch, built by a small target of its own (`oruvelia_add_pch`) and reused by the
# targets with those flags (`oruvelia_use_pch`); GCC accepts a .gch only when the
# flags and definitions match, so a target uses the one made like itself.
# ccache hashes a .sum in place of each .gch (cmake/pch_launcher.sh), so a
# checkout in another folder still hits the cache. Only headers of installed
# libraries go in: our own headers change too often to be worth it.
option(ORUVELIA_PCH "Precompile the system headers" ON)

set(ORUVELIA_PCH_LOGIC
  <algorithm> <array> <chrono> <cmath> <functional> <limits> <map> <memory> <optional>
  <set> <string> <string_view> <unordered_map> <utility> <variant> <vector>
  <QByteArray> <QDate> <QDateTime> <QDir> <QFile> <QFileInfo> <QHash> <QList> <QObject>
  <QPointer> <QRegularExpression> <QSet> <QString> <QStringList> <QTimer> <QUrl> <QVariant>
  <QColor> <QFont> <QFontMetricsF> <QGuiApplication> <QImage> <QKeyEvent> <QMouseEvent>
  <QPainter> <QPainterPath> <QPixmap> <QPointF> <QRectF> <QTextLayout>
  <nlohmann/json.hpp>)
set(ORUVELIA_PCH_SCREENS ${ORUVELIA_PCH_LOGIC}
  <QAbstractButton> <QAbstractScrollArea> <QApplication> <QBoxLayout> <QHBoxLayout> <QLabel>
  <QLineEdit> <QPushButton> <QScrollArea> <QScrollBar> <QToolButton> <QVBoxLayout>
  <QVariantAnimation> <QWidget>)
set(ORUVELIA_PCH_TEST <gtest/gtest.h> <QSignalSpy> <QTemporaryDir> <QTest>)

# Creates `name`, whose .gch holds HEADERS compiled with the directory's options,
# the usage requirements of LIBRARIES and DEFINITIONS (those of the users).
function(oruvelia_add_pch name)
  if(NOT ORUVELIA_PCH)
    return()
  endif()
  cmake_parse_arguments(arg "" "" "HEADERS;LIBRARIES;DEFINITIONS" ${ARGN})
  set(source ${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "// The precompiled headers' own target compiles nothing else.\n")
  add_library(${name} OBJECT ${source})
  target_link_libraries(${name} PRIVATE ${arg_LIBRARIES})
  target_compile_definitions(${name} PRIVATE ${arg_DEFINITIONS})
  target_precompile_headers(${name} PRIVATE ${arg_HEADERS})
  set(launcher ${PROJECT_SOURCE_DIR}/cmake/pch_launcher.sh ${PROJECT_SOURCE_DIR} ${ORUVELIA_COMPILER_LAUNCHER})
  set_target_properties(${name} PROPERTIES CXX_COMPILER_LAUNCHER "${launcher}" AUTOMOC OFF AUTORCC OFF)
endfunction()

# `target` compiles with the .gch of `name`.
function(oruvelia_use_pch target name)
  if(ORUVELIA_PCH)
    target_precompile_headers(${target} REUSE_FROM ${name})
  endif()
endfunction()
