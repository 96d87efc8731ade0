# Install step (src/CMakeLists.txt): writes the desktop entry with the launcher's
# path under the prefix of this install, which `cmake --install --prefix` may
# change after the configure step. DESTDIR is added by file(INSTALL) alone: the
# entry names the program where it will run, not where it is staged.
set(exec "${CMAKE_INSTALL_PREFIX}/${ORUVELIA_BINDIR}/oruvelia")
if(IS_ABSOLUTE "${ORUVELIA_BINDIR}")
  set(exec "${ORUVELIA_BINDIR}/oruvelia")
endif()
# A path with characters the Exec key reserves is quoted, as the format asks.
if(exec MATCHES "[^A-Za-z0-9_./+-]")
  string(REGEX REPLACE "([\\\"`$])" "\\\\\\1" exec "${exec}")
  string(REPLACE "%" "%%" exec "${exec}")
  set(exec "\"${exec}\"")
endif()
set(ORUVELIA_EXEC "${exec}")
configure_file("${ORUVELIA_DESKTOP_TEMPLATE}" "${ORUVELIA_STAGE_DIR}/cn.morvane.tavurion.desktop" @ONLY)
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${ORUVELIA_DATADIR}/applications" TYPE FILE
     FILES "${ORUVELIA_STAGE_DIR}/cn.morvane.tavurion.desktop")
