# Installation beyond the two executables (whose rules sit beside their targets), and the
# Debian package made from it with `cpack -G DEB`.

# Man pages go in compressed, as Debian has them; gzip -n keeps the archive reproducible.
set(cobaltine_man_pages cobaltine.1 cobaltine-box.1)
set(cobaltine_man_outputs)
foreach(page ${cobaltine_man_pages})
  set(source ${PROJECT_SOURCE_DIR}/docs/man/${page})
  set(copy ${CMAKE_BINARY_DIR}/man/${page})
  add_custom_command(OUTPUT ${copy}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${copy}
    COMMAND gzip -9 -n -f ${copy}
    DEPENDS ${source}
    COMMENT "Compressing man page ${page}"
    VERBATIM)
  list(APPEND cobaltine_man_outputs ${copy}.gz)
endforeach()
add_custom_target(man-pages ALL DEPENDS ${cobaltine_man_outputs})
install(FILES ${cobaltine_man_outputs} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The README and its pages, laid out as in the source (README.md beside docs/), so that the
# README's links hold in /usr/share/doc/cobaltine too.
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
file(GLOB cobaltine_doc_pages CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/*.md)
install(FILES ${cobaltine_doc_pages} DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
# The licence statement, where Debian keeps every package's: /usr/share/doc/cobaltine/copyright.
install(FILES ${PROJECT_SOURCE_DIR}/docs/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The udev rule that lets the people at the seat, and the group plugdev, open a CH341A.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/60-cobaltine-ch341a.rules DESTINATION lib/udev/rules.d)
# The box firmware for flashing, when this build has the AVR toolchain to make it:
# /usr/share/cobaltine/firmware/cobaltine-firmware.hex.
if(TARGET cobaltine-firmware)
  get_target_property(cobaltine_firmware_dir cobaltine-firmware BINARY_DIR)
  install(FILES ${cobaltine_firmware_dir}/cobaltine-firmware.hex
          DESTINATION ${CMAKE_INSTALL_DATADIR}/${PROJECT_NAME}/firmware)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME cobaltine)
set(CPACK_PACKAGE_VENDOR "Cobaltine team")
set(CPACK_PACKAGE_CONTACT "Cobaltine team")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "programmer for 24Cxx I2C EEPROMs: serial box, i2c-dev, CH341A")
# One paragraph, in lines short enough for the package's control file.
set(CPACK_PACKAGE_DESCRIPTION [=[
Cobaltine turns a terminal into a programmer for 24C00 to 24CM02 I2C
serial EEPROMs. It draws an 80x25 menu screen and has a command line for
scripts and production benches. It drives an external programmer box over
a serial line (COM1 or COM2, each mapped to a serial device), or an I2C
adapter directly: a Linux i2c-dev adapter (a Raspberry Pi's header, an
MCP2221A USB-I2C bridge) or a CH341A USB programmer through libusb.
cobaltine-box emulates the box on a pseudo-terminal, for trying the
program out without one, or serves the box on an I2C adapter.]=])
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Cobaltine team")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
# The run-time libraries, as dpkg-shlibdeps (dpkg-dev) finds them in the executables. Without
# it CPack would leave Depends out silently, so the libraries of a plain build are named.
find_program(COBALTINE_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(COBALTINE_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  message(STATUS "dpkg-shlibdeps not found (dpkg-dev): the package names its libraries by hand")
  set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libc6 (>= 2.34), libgcc-s1 (>= 3.0), libncursesw6 (>= 6), libstdc++6 (>= 12), libtinfo6 (>= 6), libusb-1.0-0 (>= 2:1.0.16)")
endif()
include(CPack)
