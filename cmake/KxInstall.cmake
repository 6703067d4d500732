# `cmake --install <build> --prefix <dir>`: the programs in <dir>/bin, their
# libraries (with the data-source setup library and the Jet extension) in
# <dir>/lib/kestrin, the help document and the empty containers and reference
# database in <dir>/share/kestrin. Nothing installed points into the build tree.
set(KX_INSTALL_LIBRARY_DIR ${CMAKE_INSTALL_LIBDIR}/kestrin)
set(KX_INSTALL_DATA_DIR ${CMAKE_INSTALL_DATADIR}/kestrin)

install(TARGETS kestrin kx_layoutgen kx_pellorin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS
  kx_platform_win moxley moxley_ui quorvat lantry7 lantry7_ui lantry6 lantry6_ui corrow corrow_ui
  dunmire dunmire_ui kx_odbc_setup
  LIBRARY DESTINATION ${KX_INSTALL_LIBRARY_DIR})
install(TARGETS kx_jet_ext LIBRARY DESTINATION ${KX_INSTALL_LIBRARY_DIR})
install(FILES ${CMAKE_BINARY_DIR}/convert/Kestrin.pdf DESTINATION ${KX_INSTALL_DATA_DIR})
install(DIRECTORY ${CMAKE_BINARY_DIR}/refdata/ DESTINATION ${KX_INSTALL_DATA_DIR}/refdata
  FILES_MATCHING PATTERN "*.mdb" PATTERN "sample_*" EXCLUDE)

# The installed program converts a generated database from its prefix alone.
add_test(NAME Install.TheInstalledProgramConvertsFromItsPrefixAlone
         COMMAND ${PROJECT_SOURCE_DIR}/scripts/install-check.sh ${CMAKE_BINARY_DIR})
