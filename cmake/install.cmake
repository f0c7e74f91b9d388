# Installation (cmake --install, make install): the programs, the man pages,
# the service unit and its wrapper, the examples, in the FHS places under
# CMAKE_INSTALL_PREFIX (DESTDIR for a staged install); and the checks of the
# man pages and the unit under CTest.
include(GNUInstallDirs)

# The stations' home: one working directory per service instance.
set(KVT_STATE_DIR "/var/lib/kvt" CACHE PATH "Home of the stations run as services")
# Units go to /lib/systemd/system for a system install, else under the prefix.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(kvt_default_unit_dir "/lib/systemd/system")
else()
  set(kvt_default_unit_dir "${CMAKE_INSTALL_PREFIX}/lib/systemd/system")
endif()
set(KVT_SYSTEMD_UNIT_DIR "${kvt_default_unit_dir}" CACHE PATH "Where the systemd unit is installed")
set(KVT_BIN_DIR "${CMAKE_INSTALL_FULL_BINDIR}")
set(KVT_LIBEXEC_DIR "${CMAKE_INSTALL_FULL_LIBEXECDIR}/kvt")
configure_file(${CMAKE_SOURCE_DIR}/tools/systemd/kvt@.service.in ${CMAKE_BINARY_DIR}/kvt@.service @ONLY)

install(TARGETS kvt RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(PROGRAMS $<TARGET_FILE:tncsim> DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME kvt-tncsim)
install(PROGRAMS tools/systemd/kvt-in-tmux.sh DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/kvt RENAME kvt-in-tmux)
install(FILES ${CMAKE_BINARY_DIR}/kvt@.service DESTINATION ${KVT_SYSTEMD_UNIT_DIR})
install(FILES doc/kvt.1 doc/kvt-tncsim.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES doc/kvt.cnf.5 DESTINATION ${CMAKE_INSTALL_MANDIR}/man5)
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
# Every ready working directory under examples/.
if(EXISTS ${CMAKE_SOURCE_DIR}/examples)
  install(DIRECTORY examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
endif()

if(BUILD_TESTING)
  # How the scripts run a program of this build: through the emulator of a
  # cross build (KVT_RUN, split at blanks).
  string(JOIN " " kvt_run ${CMAKE_CROSSCOMPILING_EMULATOR})
  # The man pages without a warning from groff (-ww all warnings, -z no output).
  find_program(GROFF_PROGRAM groff)
  foreach(page doc/kvt.1 doc/kvt.cnf.5 doc/kvt-tncsim.1)
    get_filename_component(name ${page} NAME)
    if(GROFF_PROGRAM)
      add_test(NAME ManPage.${name}
               COMMAND sh ${CMAKE_SOURCE_DIR}/tools/install/check_man_page.sh ${GROFF_PROGRAM} ${CMAKE_SOURCE_DIR}/${page})
    else()
      add_test(NAME ManPage.${name} COMMAND sh -c "echo 'groff is missing (make deps installs it)'; exit 77")
      set_tests_properties(ManPage.${name} PROPERTIES SKIP_RETURN_CODE 77)
    endif()
  endforeach()
  # The unit as systemd reads it, with the programs it names.
  add_test(NAME ServiceUnit.Verify
           COMMAND sh ${CMAKE_SOURCE_DIR}/tools/install/verify_unit.sh ${CMAKE_BINARY_DIR}/kvt@.service
                   $<TARGET_FILE:kvt> ${CMAKE_SOURCE_DIR}/tools/systemd/kvt-in-tmux.sh ${CMAKE_SOURCE_DIR}/doc)
  set_tests_properties(ServiceUnit.Verify PROPERTIES SKIP_RETURN_CODE 77)
  # The wrapper: kvt's exit status, and the notification socket handed on.
  add_test(NAME ServiceUnit.WrapperPassesStatusAndNotifySocket
           COMMAND sh ${CMAKE_SOURCE_DIR}/tools/install/wrapper_test.sh ${CMAKE_SOURCE_DIR}/tools/systemd/kvt-in-tmux.sh)
  set_tests_properties(ServiceUnit.WrapperPassesStatusAndNotifySocket PROPERTIES SKIP_RETURN_CODE 77)
  # --version and --help print and exit, an unknown argument is refused.
  add_test(NAME Kvt.VersionAndHelp COMMAND sh ${CMAKE_SOURCE_DIR}/tools/install/cli_test.sh $<TARGET_FILE:kvt>)
  set_tests_properties(Kvt.VersionAndHelp PROPERTIES ENVIRONMENT "KVT_RUN=${kvt_run}")
  # A staged install puts every file in its place.
  add_test(NAME Install.StagedFilesInPlace
           COMMAND sh ${CMAKE_SOURCE_DIR}/tools/install/staged_install_test.sh ${CMAKE_BINARY_DIR} ${CMAKE_INSTALL_PREFIX}
                   ${KVT_SYSTEMD_UNIT_DIR} ${CMAKE_SOURCE_DIR})
  set_tests_properties(Install.StagedFilesInPlace PROPERTIES ENVIRONMENT "KVT_RUN=${kvt_run}")
endif()
