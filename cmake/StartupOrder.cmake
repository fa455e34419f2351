# Release builds of the window place the functions it runs before its first frame together at
# the start of its code (app/window_startup.order, written by bench/window_startup_order.py).
# The kernel maps a program's code in runs of 64 KB around each page it touches; with the
# start-up code spread through the program, nearly all of it became resident at start. This
# needs each function in its own section and lld's --symbol-ordering-file; unused sections are
# dropped too. Without lld, or in other builds, the program links as before.
option(TOLVANE_STARTUP_ORDER "Place the window's start-up functions together in release builds" ON)

set(TOLVANE_ORDERED_LINK OFF)
if(TOLVANE_STARTUP_ORDER AND NOT WIN32 AND CMAKE_BUILD_TYPE STREQUAL "Release")
  include(CheckLinkerFlag)
  check_linker_flag(CXX "-fuse-ld=lld" TOLVANE_HAVE_LLD)
  if(TOLVANE_HAVE_LLD)
    set(TOLVANE_ORDERED_LINK ON)
    add_compile_options(-ffunction-sections -fdata-sections)
  endif()
endif()

function(tolvane_startup_order target order_file)
  if(NOT TOLVANE_ORDERED_LINK)
    return()
  endif()
  target_link_options(${target} PRIVATE -fuse-ld=lld LINKER:--symbol-ordering-file=${order_file}
                      LINKER:--no-warn-symbol-ordering LINKER:--gc-sections)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${order_file})
endfunction()
