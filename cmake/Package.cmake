# cpack: a Debian package of calcsim and what it loads (cmake --install's
# files), its dependencies found by dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME calcsim)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Programmer's calculator firmware on a virtual board")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "calcsim runs the firmware of a four-digit programmer's calculator board on a model of the "
       "board, live in the terminal or through scenario files that check what it shows and sounds. "
       "With the chip emulator it also runs the flash image.")
set(CPACK_PACKAGE_CONTACT "calculator firmware developers <calc@localhost>")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The chip library ships inside the package, in calcsim's own directory, and
# so does Unicorn when it is not the system's.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/Sim/Native)
if(CALC_BUNDLED_UNICORN)
  get_filename_component(unicorn_dir ${CALC_BUNDLED_UNICORN} DIRECTORY)
  list(APPEND CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${unicorn_dir})
endif()
# Not stripped: halt reports name the host firmware image's functions from its symbol table.
include(CPack)
