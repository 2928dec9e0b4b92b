# Programs the flash image into a board through an ST-LINK probe with
# OpenOCD, verifies it and resets the board. Run by the `flash` target:
#   cmake -DOPENOCD=<openocd> -DIMAGE=<firmware.elf> -P flash.cmake

if(NOT OPENOCD)
  message(FATAL_ERROR "flash: openocd is not installed (scripts/setup installs it)")
endif()
if(NOT EXISTS "${IMAGE}")
  message(FATAL_ERROR "flash: no image at ${IMAGE}")
endif()

execute_process(
  COMMAND ${OPENOCD} -f interface/stlink.cfg -f target/stm32f4x.cfg
          -c "program ${IMAGE} verify reset exit"
  RESULT_VARIABLE result
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
message("${output}")

if(result EQUAL 0)
  message(STATUS "flash: ${IMAGE} programmed, verified, board reset")
  return()
endif()

if(output MATCHES "open failed|No ST-LINK|unable to open|LIBUSB_ERROR_ACCESS")
  message(FATAL_ERROR
    "flash: no ST-LINK probe found. Connect the board's ST-LINK USB port; on Linux the user needs "
    "access to the USB device (OpenOCD's udev rules, or run as root).")
elseif(output MATCHES "init mode failed|Error connecting DP|unable to connect to the target|target voltage")
  message(FATAL_ERROR
    "flash: the ST-LINK probe answers but the STM32F411 does not. Check that the board is powered "
    "and that the SWD lines (PA13, PA14) reach the chip.")
else()
  message(FATAL_ERROR "flash: OpenOCD failed (exit ${result}); its output is above.")
endif()
