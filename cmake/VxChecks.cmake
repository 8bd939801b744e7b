# The core builds and runs without a display: no headless library may reach Qt, directly or through
# another library.
set(VX_HEADLESS_TARGETS vx_resources vx_platform vx_settings vx_wave vx_dsp vx_filters vx_restoration vx_effects
    vx_document vx_devices vx_codecs vx_forensics vx_library vx_cd vx_views_model)

function(_vx_reaches_qt target out visited)
  if(NOT TARGET ${target} OR "${target}" IN_LIST ${visited})
    set(${out} "" PARENT_SCOPE)
    return()
  endif()
  list(APPEND ${visited} ${target})
  set(${visited} ${${visited}} PARENT_SCOPE)
  get_target_property(type ${target} TYPE)
  set(libs "")
  if(NOT type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(libs ${target} LINK_LIBRARIES)
  endif()
  get_target_property(ilibs ${target} INTERFACE_LINK_LIBRARIES)
  foreach(lib IN LISTS libs ilibs)
    if(lib MATCHES "^Qt[56]?::")
      set(${out} "${target} -> ${lib}" PARENT_SCOPE)
      return()
    endif()
    if(lib MATCHES "^vx_")
      _vx_reaches_qt(${lib} found ${visited})
      if(found)
        set(${out} "${target} -> ${found}" PARENT_SCOPE)
        return()
      endif()
    endif()
  endforeach()
  set(${out} "" PARENT_SCOPE)
endfunction()

function(vx_check_headless)
  foreach(target IN LISTS VX_HEADLESS_TARGETS)
    set(visited "")
    _vx_reaches_qt(${target} found visited)
    if(found)
      message(FATAL_ERROR "Headless library links Qt: ${found}")
    endif()
  endforeach()
endfunction()

# Layers point one way: a file of src/ includes only headers of its own layer, of the layers named
# side by side with it and of the layers below it. An interface that a lower layer calls is declared
# in that lower layer and implemented above it. Layers, lowest first (a gui/ folder of a headless
# subsystem belongs with the Qt widgets):
set(VX_LAYERS
    resources=0 platform=0
    settings=1
    dsp=2
    wave=3
    codecs=4 devices=4
    filters/framework=5 filters/restoration=5
    document=6
    views/model=7 filters/effects=7
    forensics=8 library=8 cd=8
    ui=9 views=9 filters/dialogs=9
    app=10)
set(VX_GUI_LAYER 9)
# Known exceptions, each "<folder> -> <folder>" with the reason (none at present).
set(VX_LAYER_EXCEPTIONS "")

# The layer rank and the folder (the longest match of VX_LAYERS) of a path below src/; -1 when the
# path is in no layer.
function(_vx_layer_of path out_rank out_folder)
  set(rank -1)
  set(best "")
  foreach(entry IN LISTS VX_LAYERS)
    string(REPLACE "=" ";" pair "${entry}")
    list(GET pair 0 folder)
    list(GET pair 1 value)
    string(LENGTH "${folder}" length)
    string(LENGTH "${best}" bestLength)
    if((path STREQUAL folder OR path MATCHES "^${folder}/") AND length GREATER bestLength)
      set(best "${folder}")
      set(rank ${value})
    endif()
  endforeach()
  if(path MATCHES "(^|/)gui/")
    set(rank ${VX_GUI_LAYER})
    string(REGEX REPLACE "^(.*gui)/.*$" "\\1" best "${path}")
  endif()
  set(${out_rank} ${rank} PARENT_SCOPE)
  set(${out_folder} "${best}" PARENT_SCOPE)
endfunction()

function(vx_check_layers)
  set(src ${CMAKE_SOURCE_DIR}/src)
  file(GLOB_RECURSE files RELATIVE ${src} ${src}/*.h ${src}/*.cpp)
  set(faults "")
  foreach(file IN LISTS files)
    _vx_layer_of("${file}" rank folder)
    if(rank LESS 0)
      continue()
    endif()
    file(STRINGS ${src}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"[^\"]+\"")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]+\"([^\"]+)\".*$" "\\1" header "${line}")
      _vx_layer_of("${header}" headerRank headerFolder)
      if(headerRank GREATER rank AND NOT "${folder} -> ${headerFolder}" IN_LIST VX_LAYER_EXCEPTIONS)
        string(APPEND faults "\n  src/${file} includes ${header} (${headerFolder} lies above ${folder})")
      endif()
    endforeach()
  endforeach()
  if(faults)
    message(FATAL_ERROR "Includes that point up a layer (declare the interface in the lower layer):${faults}")
  endif()
endfunction()
