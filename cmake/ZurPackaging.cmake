# Installation and the Debian package.
#
#   bin/                           plecavun, zurprint, zurdata, zurtext, plecavun-demo
#   share/man/man1/                plecavun, plecavun-demo, zurprint, zurdata, zurtext (.1.gz)
#   share/man/man5/                zurtemplate (.5.gz), the letter templates
#   share/plecavun/demo/root/      the demo installation as the programs read it (code
#                                  page 850, CR LF), laid out at build time
#   share/plecavun/demo/data/      its records as CSV, loaded by plecavun-demo
#   share/doc/plecavun/            copyright (machine-readable), changelog.gz
#
# `cpack -G DEB` in the build tree makes plecavun_<version>_<arch>.deb. Nothing
# installed refers to the source or the build tree: plecavun-demo finds the demo files
# and the programs from its own location, and zurprint its fonts in the system's
# font folder.

include(GNUInstallDirs)

find_package(Python3 REQUIRED COMPONENTS Interpreter)
find_program(ZUR_GZIP gzip REQUIRED)

# The demo installation, laid out from demo/root once per change of its sources: the
# sources are UTF-8 with symbols for control bytes, the programs read code page 850
# with CR LF line ends and help files of 80-byte records. Its CSV files go beside it
# (demo/data), so that the build tree holds the demo as the package installs it.
set(ZUR_DEMO_LAYOUT ${PROJECT_BINARY_DIR}/demo/root)
set(ZUR_DEMO_STAMP ${PROJECT_BINARY_DIR}/demo/root.stamp)
set(ZUR_DEMO_CSV ${PROJECT_SOURCE_DIR}/demo/data/texts.csv
                 ${PROJECT_SOURCE_DIR}/demo/data/properties.csv
                 ${PROJECT_SOURCE_DIR}/demo/data/owners.csv
                 ${PROJECT_SOURCE_DIR}/demo/data/receipts.csv)
file(GLOB_RECURSE zur_demo_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/demo/root/*)
add_custom_command(
  OUTPUT ${ZUR_DEMO_STAMP}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${ZUR_DEMO_LAYOUT}
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/demo/layout.py ${ZUR_DEMO_LAYOUT}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/demo/data
  COMMAND ${CMAKE_COMMAND} -E copy ${ZUR_DEMO_CSV} ${PROJECT_BINARY_DIR}/demo/data
  COMMAND ${CMAKE_COMMAND} -E touch ${ZUR_DEMO_STAMP}
  DEPENDS ${PROJECT_SOURCE_DIR}/demo/layout.py ${PROJECT_SOURCE_DIR}/tools/zurtext/readable_symbols.txt
          ${zur_demo_sources} ${ZUR_DEMO_CSV}
  COMMENT "Laying the demo installation out"
  VERBATIM)
add_custom_target(demo_layout ALL DEPENDS ${ZUR_DEMO_STAMP})

# Who the package names as its maintainer (the control file, the copyright file and
# the changelog's entry). A packager sets it, or DEBFULLNAME and DEBEMAIL as for
# Debian's own tools.
set(zur_maintainer "PLECAVUN developers <plecavun@example.org>")
if(DEFINED ENV{DEBFULLNAME} AND DEFINED ENV{DEBEMAIL})
  set(zur_maintainer "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
endif()
set(ZUR_PACKAGE_MAINTAINER "${zur_maintainer}"
    CACHE STRING "Maintainer of the Debian package, as \"Name <address>\"")

# /usr/share/doc/plecavun: the copyright file and the changelog, compressed as the
# manual pages below.
set(ZUR_DOC_DIR ${PROJECT_BINARY_DIR}/doc)
configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright.in ${ZUR_DOC_DIR}/copyright @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${ZUR_DOC_DIR}/changelog @ONLY)
add_custom_command(
  OUTPUT ${ZUR_DOC_DIR}/changelog.gz
  COMMAND ${ZUR_GZIP} -9n -c ${ZUR_DOC_DIR}/changelog > ${ZUR_DOC_DIR}/changelog.gz
  DEPENDS ${ZUR_DOC_DIR}/changelog
  COMMENT "Compressing the changelog")
add_custom_target(package_doc ALL DEPENDS ${ZUR_DOC_DIR}/changelog.gz)

# The manual pages, with the project's version in their title line, compressed as
# Debian keeps them (gzip -9n: no name, no time, so the same page always gives the
# same bytes).
set(ZUR_MAN_PAGES plecavun.1 plecavun-demo.1 zurprint.1 zurdata.1 zurtext.1 zurtemplate.5)
set(zur_man_outputs)
foreach(page ${ZUR_MAN_PAGES})
  set(source ${PROJECT_BINARY_DIR}/man/${page})
  set(output ${PROJECT_BINARY_DIR}/man/${page}.gz)
  configure_file(${PROJECT_SOURCE_DIR}/man/${page} ${source} @ONLY)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${ZUR_GZIP} -9n -c ${source} > ${output}
    DEPENDS ${source}
    COMMENT "Compressing the manual page ${page}")
  string(REGEX REPLACE ".*\\." "" section ${page})
  list(APPEND zur_man_outputs_${section} ${output})
  list(APPEND zur_man_outputs ${output})
endforeach()
add_custom_target(man_pages ALL DEPENDS ${zur_man_outputs})

# plecavun-demo reaches the demo files through this path, relative to its own folder,
# so that the installed tree can be moved (or unpacked anywhere) as a whole.
set(ZUR_DEMO_DATADIR ${CMAKE_INSTALL_DATADIR}/plecavun/demo)
file(RELATIVE_PATH ZUR_DEMO_FROM_BINDIR /prefix/${CMAKE_INSTALL_BINDIR}
     /prefix/${ZUR_DEMO_DATADIR})
configure_file(${PROJECT_SOURCE_DIR}/demo/plecavun-demo.in
               ${PROJECT_BINARY_DIR}/demo/plecavun-demo @ONLY)
# zurdata makes new installations from the same files, found the same way.
target_compile_definitions(zurdata PRIVATE ZUR_DEMO_FROM_BINDIR="${ZUR_DEMO_FROM_BINDIR}")

install(TARGETS plecavun zurprint zurdata zurtext RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(PROGRAMS ${PROJECT_BINARY_DIR}/demo/plecavun-demo DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${zur_man_outputs_1} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${zur_man_outputs_5} DESTINATION ${CMAKE_INSTALL_MANDIR}/man5)
install(DIRECTORY ${ZUR_DEMO_LAYOUT}/ DESTINATION ${ZUR_DEMO_DATADIR}/root)
install(FILES ${ZUR_DEMO_CSV} DESTINATION ${ZUR_DEMO_DATADIR}/data)
install(FILES ${ZUR_DOC_DIR}/copyright ${ZUR_DOC_DIR}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The Debian package.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME plecavun)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${ZUR_PACKAGE_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "circular letters and address labels for the owners of administered buildings")
# The long description, its lines kept under 80 characters as Debian asks.
set(CPACK_PACKAGE_DESCRIPTION
    "The letter module of a property-administration suite. In an 80x25
terminal the operator chooses a letter template, a range of owners and
the receipts that count as pending; the module merges the template with
each selected owner's data, or lays out address labels, and hands the
result to the print program, which makes a PDF, a text file or a print
job.

Programs: plecavun (the module), zurprint (the print program), zurdata
(makes an office's installation and its terminal folders, creates the
record files and moves their records to and from CSV) and zurtext
(letter templates in a readable form, their checker and a preview of
one owner's letter). plecavun-demo lays out a demo installation and
opens the module on it.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# zurprint loads DejaVu Sans Mono by path at run time, and reads the label sheets of
# glabels-data (only its data files), which dpkg-shlibdeps cannot see.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core, glabels-data")
# The print program sends a print job with lp when the device names a printer queue, and
# shows a batch as text with pdftotext (zurprint --view).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "cups-client, poppler-utils")
include(CPack)
