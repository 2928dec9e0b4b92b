# Checks that the linker script's memories are the chip's (f411_memory.h):
#   cmake -DLINKER_SCRIPT=... -DFLASH_ORIGIN=... -DFLASH_LENGTH=...
#         -DSRAM_ORIGIN=... -DSRAM_LENGTH=... -DSTAMP=... -P CheckLinkerScript.cmake
file(READ ${LINKER_SCRIPT} script)

function(check_memory region origin length)
  if(NOT script MATCHES "${region}[ \t]+\\([a-z]+\\)[ \t]*:[ \t]*ORIGIN[ \t]*=[ \t]*(0x[0-9A-Fa-f]+)[ \t]*,[ \t]*LENGTH[ \t]*=[ \t]*([0-9]+)([KM]?)")
    message(FATAL_ERROR "${LINKER_SCRIPT}: no MEMORY line for ${region}")
  endif()
  math(EXPR got_origin "${CMAKE_MATCH_1}")
  set(got_length ${CMAKE_MATCH_2})
  if(CMAKE_MATCH_3 STREQUAL "K")
    math(EXPR got_length "${got_length} * 1024")
  elseif(CMAKE_MATCH_3 STREQUAL "M")
    math(EXPR got_length "${got_length} * 1024 * 1024")
  endif()
  math(EXPR want_origin "${origin}")
  math(EXPR want_length "${length}")
  if(NOT got_origin EQUAL want_origin OR NOT got_length EQUAL want_length)
    foreach(value got_origin got_length want_origin want_length)
      math(EXPR ${value} "${${value}}" OUTPUT_FORMAT HEXADECIMAL)
    endforeach()
    message(FATAL_ERROR "${LINKER_SCRIPT}: ${region} is ORIGIN ${got_origin}, LENGTH ${got_length}; "
                        "the chip's (Chip/F411/Inc/f411_memory.h) is ORIGIN ${want_origin}, LENGTH ${want_length}")
  endif()
endfunction()

check_memory(FLASH ${FLASH_ORIGIN} ${FLASH_LENGTH})
check_memory(RAM ${SRAM_ORIGIN} ${SRAM_LENGTH})
file(TOUCH ${STAMP})
