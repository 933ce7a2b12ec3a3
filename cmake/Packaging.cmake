# SPDX-License-Identifier: MIT
# The Debian package, made by `cpack -G DEB` in a build folder: everything `cmake --install`
# installs, under /usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME wrenfield)
set(CPACK_PACKAGE_VENDOR Kestrova)
set(CPACK_PACKAGE_CONTACT "Kestrova <wrenfield@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop converter from TIFF pages to Windows BMP files")
set(CPACK_PACKAGE_DESCRIPTION [[
Wrenfield converts TIFF files, single-page or multi-page, into Windows
bitmap (BMP) files, one BMP per page: a three-page scan.tif gives
scan_1.bmp, scan_2.bmp and scan_3.bmp.

The files are collected in a list: through a file dialog, by scanning a
folder and its subfolders, by dragging files and folders onto it, or from a
file manager's Open With menu. The results go into one folder or beside each
original, in full colour, with 256 or 16 colours, or as a black-and-white
halftone.

The package also provides wrenfield-convert, the command-line converter
that the program runs for each page.]])
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# Arial, the window's designed font, resolves to its metric-compatible Liberation Sans; the
# desktop's opener shows the samples folder and the home page.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-liberation2, xdg-utils")
# The dependencies are computed by dpkg-shlibdeps when cpack runs (see
# CPackProjectConfig.cmake.in), from the two installed programs and from the tiffsplit and
# converter that the app carries inside its resources and runs from its temporary folder:
# those copies need the system's libtiff6 and liblcms2-2 at run time, and no tool can see
# them inside the resource.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
configure_file(${PROJECT_SOURCE_DIR}/cmake/CPackProjectConfig.cmake.in
  ${PROJECT_BINARY_DIR}/CPackProjectConfig.cmake.gen @ONLY)
file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/CPackProjectConfig.cmake
  INPUT ${PROJECT_BINARY_DIR}/CPackProjectConfig.cmake.gen)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/CPackProjectConfig.cmake)

include(CPack)
