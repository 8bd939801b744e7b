# What `cmake --install` puts where: the data the program reads under share/vexor, the desktop entry
# and icon where desktops look for them, and nothing but programs in bin.
#   cmake -DBUILD_DIR=<build> -DPREFIX=<empty folder> -P InstallLayout.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}" --component data
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install of the data failed: ${status}")
endif()
set(failures "")
foreach(expected share/vexor/VXForensics11tips.txt share/vexor/presets share/applications/vexor.desktop
                 share/icons/hicolor/scalable/apps/vexor.svg)
  if(NOT EXISTS "${PREFIX}/${expected}")
    string(APPEND failures "\n  missing: ${expected}")
  endif()
endforeach()
file(GLOB_RECURSE in_bin RELATIVE "${PREFIX}" "${PREFIX}/bin/*")
foreach(file IN LISTS in_bin)
  string(APPEND failures "\n  a data file in bin: ${file}")
endforeach()
find_program(VALIDATE desktop-file-validate)
if(VALIDATE)
  execute_process(COMMAND "${VALIDATE}" "${PREFIX}/share/applications/vexor.desktop" RESULT_VARIABLE valid
                  OUTPUT_VARIABLE said ERROR_VARIABLE said)
  if(NOT valid EQUAL 0)
    string(APPEND failures "\n  desktop-file-validate: ${said}")
  endif()
endif()
file(REMOVE_RECURSE "${PREFIX}")
if(failures)
  message(FATAL_ERROR "install layout:${failures}")
endif()
