# Installing and the Debian package: `cmake --install` puts the programs in
# bin/, the manual pages in share/man/man1/, the README and docs/ in
# share/doc/veln/ and the demo address book in share/veln/demo/; `cpack -G DEB`
# (scripts/package) packs the same tree under /usr.
include(GNUInstallDirs)

set(VELN_DEB_RELEASE 1)
set(VELN_PACKAGE_MAINTAINER "Veln maintainers <veln@example.org>"
    CACHE STRING "The Maintainer field of the Debian package")
# The programs of the package, each with its page man/<program>.1; those not
# built in this tree are left out.
set(VELN_PROGRAMS veln veln-window veln-shot veln-card)

find_program(VELN_GZIP gzip)
set(veln_pack_dir ${CMAKE_BINARY_DIR}/packaging)
set(veln_gzipped)
# Debian wants manual pages and the changelog compressed with gzip -9n (no
# name or time stamp inside, so the package is the same from build to build).
function(veln_gzip source target)
  add_custom_command(OUTPUT ${target}
    COMMAND ${VELN_GZIP} -9n -c ${source} > ${target}
    DEPENDS ${source} VERBATIM)
  set(veln_gzipped ${veln_gzipped} ${target} PARENT_SCOPE)
endfunction()

file(MAKE_DIRECTORY ${veln_pack_dir})
foreach(program ${VELN_PROGRAMS})
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    # A stripped install (cpack, cmake --install --strip) also drops the
    # compilers' .comment notes, as Debian's own packages do.
    install(CODE "if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\")
    endif()")
    veln_gzip(${CMAKE_SOURCE_DIR}/man/${program}.1 ${veln_pack_dir}/${program}.1.gz)
    install(FILES ${veln_pack_dir}/${program}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
endforeach()
veln_gzip(${CMAKE_SOURCE_DIR}/packaging/changelog ${veln_pack_dir}/changelog.Debian.gz)
add_custom_target(veln_pack_files ALL DEPENDS ${veln_gzipped})

set(veln_docdir ${CMAKE_INSTALL_DATAROOTDIR}/doc/veln)
install(FILES README.md packaging/copyright ${veln_pack_dir}/changelog.Debian.gz
        DESTINATION ${veln_docdir})
install(DIRECTORY docs/ DESTINATION ${veln_docdir}/docs)
install(FILES packaging/veln.lintian-overrides DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
        RENAME veln)
install(DIRECTORY demo/ DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/veln/demo)

# Every page must format without a warning (it is what Debian's lintian runs).
if(VELN_TESTS)
  foreach(program ${VELN_PROGRAMS})
    add_test(NAME ManPage.${program}
             COMMAND ${CMAKE_SOURCE_DIR}/tests/check_man_page ${CMAKE_SOURCE_DIR}/man/${program}.1)
    set_tests_properties(ManPage.${program} PROPERTIES SKIP_RETURN_CODE 77)
  endforeach()
  # The package installed into a scratch root and run there by a user.
  add_test(NAME Package.InstalledProgramRunsForAUser
           COMMAND ${CMAKE_SOURCE_DIR}/tests/package_test.sh ${CMAKE_BINARY_DIR})
  set_tests_properties(Package.InstalledProgramRunsForAUser PROPERTIES
    SKIP_RETURN_CODE 77 TIMEOUT 120)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME veln)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${VELN_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Japanese address book for the terminal")
set(CPACK_PACKAGE_DESCRIPTION [=[
Veln keeps names, telephone and fax numbers, postal codes and addresses
on 64 cards in each of nine index files (Shift-JIS text) and shows them
as boxed cards on an 80x25 terminal screen, key for key as the address
book of the Japanese 80x25 text-mode PCs did, keeping every file
byte-compatible with it.

It searches all index files (kana, width and case insensitive), exports
list text and CSV files, sets its data directory from a menu and can
obfuscate the index files under a password. Any UTF-8, EUC-JP or
Shift-JIS terminal of 80 columns and 25 rows will do.]=])
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${VELN_DEB_RELEASE})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# veln-window and veln-shot read their glyphs from Unifont at run time;
# veln itself does without them.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS unifont)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)
