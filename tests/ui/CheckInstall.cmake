# Installs the build into a fresh prefix and checks what lands where.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX}
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
include(GNUInstallDirs)
foreach(path
    ${CMAKE_INSTALL_BINDIR}/tovrel
    ${CMAKE_INSTALL_BINDIR}/tovrel-node
    ${CMAKE_INSTALL_DATADIR}/applications/org.tovrel.Tovrel.desktop
    ${CMAKE_INSTALL_DATADIR}/metainfo/org.tovrel.Tovrel.metainfo.xml
    ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps/tovrel.svg
    ${CMAKE_INSTALL_DATADIR}/icons/hicolor/16x16/apps/tovrel.png
    ${CMAKE_INSTALL_DATADIR}/icons/hicolor/48x48/apps/tovrel.png
    ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps/tovrel.png)
  if(NOT EXISTS ${PREFIX}/${path})
    message(FATAL_ERROR "not installed: ${path}")
  endif()
endforeach()
# The desktop finds the program for tovrel:// links: with the prefix as the
# only data folder and nothing of the machine's own configuration, the
# desktop's database names the entry as the handler of the scheme.
find_program(UPDATE_DESKTOP_DATABASE update-desktop-database)
find_program(XDG_MIME xdg-mime)
if(UPDATE_DESKTOP_DATABASE AND XDG_MIME)
  execute_process(COMMAND ${UPDATE_DESKTOP_DATABASE} ${PREFIX}/${CMAKE_INSTALL_DATADIR}/applications
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "update-desktop-database failed: ${result}")
  endif()
  file(MAKE_DIRECTORY ${PREFIX}/home)
  execute_process(COMMAND env -i PATH=/usr/bin:/bin HOME=${PREFIX}/home
                          XDG_DATA_DIRS=${PREFIX}/${CMAKE_INSTALL_DATADIR}
                          XDG_DATA_HOME=${PREFIX}/home/data XDG_CONFIG_HOME=${PREFIX}/home/config
                          XDG_CONFIG_DIRS=${PREFIX}/home/config
                          ${XDG_MIME} query default x-scheme-handler/tovrel
                  OUTPUT_VARIABLE handler OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE result)
  if(NOT result EQUAL 0 OR NOT handler STREQUAL "org.tovrel.Tovrel.desktop")
    message(FATAL_ERROR "tovrel:// is handled by '${handler}' (${result}), not Tovrel's entry")
  endif()
endif()
file(REMOVE_RECURSE ${PREFIX})
