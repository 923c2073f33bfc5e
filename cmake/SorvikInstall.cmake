# cmake --install: the programs and the libraries the game loads from its own folder in
# <libdir>/sorvik (the game finds its rasterisers beside itself), links to them in <bindir>,
# the data kit's sources in <datadir>/sorvik/data, the launcher sorvik-play that makes the
# player's home folder and starts the game there, its desktop entry and icon.
include(GNUInstallDirs)
set(SORVIK_GAME_DIR ${CMAKE_INSTALL_LIBDIR}/sorvik)
set(SORVIK_DATA_DIR ${CMAKE_INSTALL_DATADIR}/sorvik/data)
# Paths between the installed folders, so that an install can be moved as a whole.
file(RELATIVE_PATH SORVIK_GAME_TO_DATA /${SORVIK_GAME_DIR} /${SORVIK_DATA_DIR})
file(RELATIVE_PATH SORVIK_BIN_TO_GAME /${CMAKE_INSTALL_BINDIR} /${SORVIK_GAME_DIR})

# The game and the data kit find the installed data from their own folder.
foreach(t app datakit)
  if(TARGET ${t})
    target_compile_definitions(${t} PRIVATE SORVIK_INSTALLED_DATA="${SORVIK_GAME_TO_DATA}")
  endif()
endforeach()

set(SORVIK_INSTALLED vexcore vexos vexsoft vexd3d vexglide vexddraw vexfx sorvik datakit lobbyd)
foreach(t ${SORVIK_INSTALLED})
  if(TARGET ${t})
    install(TARGETS ${t} RUNTIME DESTINATION ${SORVIK_GAME_DIR} LIBRARY DESTINATION ${SORVIK_GAME_DIR})
  endif()
endforeach()
install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/ DESTINATION ${SORVIK_DATA_DIR})

set(BIN_TO_GAME ${SORVIK_BIN_TO_GAME})
configure_file(${PROJECT_SOURCE_DIR}/tools/install/sorvik-play.in ${CMAKE_BINARY_DIR}/install/sorvik-play
               @ONLY)
install(PROGRAMS ${CMAKE_BINARY_DIR}/install/sorvik-play DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/tools/install/sorvik.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

# At install time, under the prefix the install is made for: the links in <bindir> and the
# desktop entry, which names the launcher by its full path (a prefix off the PATH works too).
install(CODE "
  set(bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  file(MAKE_DIRECTORY \"\${bin}\")
  foreach(link sorvik:sorvik sorvik-datakit:datakit lobbyd:lobbyd)
    string(REPLACE \":\" \";\" parts \${link})
    list(GET parts 0 name)
    list(GET parts 1 target)
    file(CREATE_LINK \"${SORVIK_BIN_TO_GAME}/\${target}\" \"\${bin}/\${name}\" SYMBOLIC)
    message(STATUS \"Installing: \${bin}/\${name} -> ${SORVIK_BIN_TO_GAME}/\${target}\")
  endforeach()
  set(PLAY \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/sorvik-play\")
  configure_file(\"${PROJECT_SOURCE_DIR}/tools/install/sorvik.desktop.in\"
                 \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications/sorvik.desktop\" @ONLY)
  message(STATUS \"Installing: \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications/sorvik.desktop\")
")
