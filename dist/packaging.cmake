# The Debian package, built by CPack's DEB generator from what `cmake --install` lays out (scripts/package.sh runs
# it). Depends is computed from the binaries by dpkg-shlibdeps; what the program needs only at run time, and finds
# without linking, is named here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tavrin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${TAVRIN_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TAVRIN_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "search spreadsheet workbooks for text")
# The long description, in the lines that the package's control file shows (no line longer than 80 columns).
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Tavrin searches spreadsheet workbooks for text with the spreadsheet"
  "application's own find rules: a main keyword, sub keywords that a cell must"
  "also contain, a column range and four matching options. It lists one row per"
  "matching cell and shows the workbook at that cell in a read-only window. Its"
  "windows and messages are Japanese, for Japanese-speaking office users."
  ""
  "It reads .xls (also Excel 5/95 and older), .xlsx, .xlsm, .xlsb, OpenDocument"
  "spreadsheets and XML Spreadsheet 2003 itself, without the spreadsheet"
  "application. The command tavrin-find searches in the same way from scripts.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://tavrin.example/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libpq is opened when a team index's server is first used, not linked (engine/pgindex/libpq_loader.cpp), so
# dpkg-shlibdeps cannot see it; the version is the oldest whose symbols file has every function the loader takes.
# CPack puts what dpkg-shlibdeps finds before it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libpq5 (>= 9.3~)")
# The window's fonts (gui/window_fonts.cpp: IPA first, Noto CJK after it) and xdg-open, through which the workbook
# window opens a file in the spreadsheet application or its folder in the file manager.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-ipafont-gothic | fonts-noto-cjk, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                                WORLD_READ WORLD_EXECUTE)
include(CPack)
