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
file(REMOVE_RECURSE ${PREFIX})
