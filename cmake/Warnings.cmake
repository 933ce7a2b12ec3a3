# SPDX-License-Identifier: MIT
# wrenfield_set_warnings(<target>): the pedantic warning set, applied to our own targets only.
function(wrenfield_set_warnings target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 /permissive-)
    if(WARNINGS_AS_ERRORS)
      target_compile_options(${target} PRIVATE /WX)
    endif()
  else()
    target_compile_options(${target} PRIVATE
      -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow
      -Wold-style-cast -Wzero-as-null-pointer-constant -Wnon-virtual-dtor
      -Woverloaded-virtual -Wcast-qual -Wformat=2 -Wimplicit-fallthrough
      -Wundef -Wmissing-declarations)
    if(WARNINGS_AS_ERRORS)
      target_compile_options(${target} PRIVATE -Werror)
    endif()
  endif()
endfunction()

# wrenfield_qt_defaults(<target>): Qt hygiene for targets that use Qt.
function(wrenfield_qt_defaults target)
  target_compile_definitions(${target} PRIVATE
    QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
    QT_DISABLE_DEPRECATED_BEFORE=0x060000)
endfunction()
