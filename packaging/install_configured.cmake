# Runs at install time, so the installed prefix (/usr in the package, /usr/local for a plain
# `cmake --install`) is the one written into the launcher, desktop entries and policies.
# In: SOURCE (a .in file), NAME (the installed name), DESTINATION (relative to the prefix), MODE.
set(TARNWELL_BINDIR "${CMAKE_INSTALL_PREFIX}/bin")
set(TARNWELL_LAUNCHER "${CMAKE_INSTALL_PREFIX}/libexec/tarnwell/tarnwell-launch")
set(staged "${CMAKE_CURRENT_BINARY_DIR}/configured-install/${NAME}")
configure_file("${SOURCE}" "${staged}" @ONLY)
if(MODE STREQUAL "PROGRAM")
  file(INSTALL "${staged}" DESTINATION "${CMAKE_INSTALL_PREFIX}/${DESTINATION}"
       FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
else()
  file(INSTALL "${staged}" DESTINATION "${CMAKE_INSTALL_PREFIX}/${DESTINATION}")
endif()
