# SPDX-License-Identifier: MIT
# With WRENFIELD_SANITIZE every target of ours is built with AddressSanitizer and
# UndefinedBehaviorSanitizer, and any report aborts the process so CTest sees it.
if(WRENFIELD_SANITIZE)
  if(MSVC)
    message(FATAL_ERROR "WRENFIELD_SANITIZE is for GCC and Clang")
  endif()
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
