# SPDX-License-Identifier: GPL-3.0-or-later
# The layers of the program, each its own library, and the rule that keeps
# them apart: a layer includes only the layers below it. quilmo_layer() makes
# the library and refuses, at configure time, an include of a project header
# that the layer may not reach ("store/...", "windows/..."), and for the layers
# without widgets any Qt Gui or Widgets header.
#
#   quilmo_layer(NAME SOURCES files... MAY_INCLUDE prefixes... [NO_WIDGETS | GUI_NO_WIDGETS]
#                LINK targets...)
#
# MAY_INCLUDE lists what the layer's sources may include, as path prefixes
# ("store/", or a single header like "convert/engine/Converter.h"); the layer's own
# sources are always allowed.

add_library(quilmo_options INTERFACE)
target_compile_options(quilmo_options INTERFACE -Wall -Wextra)
if(QUILMO_WERROR)
  target_compile_options(quilmo_options INTERFACE -Werror)
endif()
target_include_directories(quilmo_options INTERFACE ${PROJECT_SOURCE_DIR})
if(QUILMO_SANITIZE)
  target_compile_options(quilmo_options INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(quilmo_options INTERFACE -fsanitize=address,undefined)
endif()
if(QUILMO_FUZZ)
  # Everything is instrumented for coverage; only the fuzz targets link the driver.
  target_compile_options(quilmo_options INTERFACE
    -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  target_link_options(quilmo_options INTERFACE -fsanitize=address,undefined)
endif()

function(quilmo_check_includes what)
  cmake_parse_arguments(C "NO_WIDGETS;GUI_NO_WIDGETS" "" "SOURCES;MAY_INCLUDE" ${ARGN})
  set(allowed ${C_MAY_INCLUDE} ${C_SOURCES})
  foreach(source IN LISTS C_SOURCES)
    file(STRINGS ${PROJECT_SOURCE_DIR}/${source} includes REGEX "^#[ \t]*include[ \t]*[<\"]")
    foreach(line IN LISTS includes)
      if(C_NO_WIDGETS AND line MATCHES "[<\"](QtWidgets|QtGui|QtPrintSupport|QWidget|QApplication|QGuiApplication|QMessageBox)")
        message(FATAL_ERROR "${source} (${what}) includes a window header, but this layer has no widgets: ${line}")
      endif()
      if(C_GUI_NO_WIDGETS AND line MATCHES "[<\"](QtWidgets|QtPrintSupport|QWidget|QApplication|QMessageBox)")
        message(FATAL_ERROR "${source} (${what}) includes a widget header, but this layer has no widgets: ${line}")
      endif()
      if(NOT line MATCHES "^#[ \t]*include[ \t]*\"((store|convert|platform|windows|app)/[^\"]+)\"")
        continue()
      endif()
      set(header ${CMAKE_MATCH_1})
      set(ok FALSE)
      foreach(prefix IN LISTS allowed)
        string(FIND "${header}" "${prefix}" at)
        if(at EQUAL 0)
          set(ok TRUE)
        endif()
      endforeach()
      if(NOT ok)
        message(FATAL_ERROR "${source} (${what}) includes ${header}, which is not in a layer below it")
      endif()
    endforeach()
  endforeach()
endfunction()

function(quilmo_layer name)
  cmake_parse_arguments(L "NO_WIDGETS;GUI_NO_WIDGETS" "" "SOURCES;MAY_INCLUDE;LINK" ${ARGN})
  set(flag)
  if(L_NO_WIDGETS)
    set(flag NO_WIDGETS)
  elseif(L_GUI_NO_WIDGETS)
    set(flag GUI_NO_WIDGETS)
  endif()
  quilmo_check_includes(${name} ${flag} SOURCES ${L_SOURCES} MAY_INCLUDE ${L_MAY_INCLUDE})
  list(TRANSFORM L_SOURCES PREPEND ${PROJECT_SOURCE_DIR}/)
  add_library(${name} STATIC ${L_SOURCES})
  target_link_libraries(${name} PUBLIC quilmo_options ${L_LINK})
  if(L_NO_WIDGETS)
    target_compile_definitions(${name} PRIVATE QT_NO_GUI_LIB)
  endif()
endfunction()
