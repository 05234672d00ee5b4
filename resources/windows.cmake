# Windows programs carry the application icon (group icon 1, made of the committed PNG images),
# the manifest (identity, common controls 6, per-monitor DPI awareness) and the version block.
# The icon directory is written into the resource script, so no .ico file has to be generated.
if(NOT WIN32)
  return()
endif()

set(TVR_RC_ICON_IMAGES "")
set(TVR_RC_ICON_ENTRIES "")
set(TVR_RC_ICON_COUNT 0)
set(image_id 101)
foreach(size 16 24 32 48 72 128 256)
  set(png ${CMAKE_CURRENT_LIST_DIR}/icon_${size}.png)
  file(SIZE ${png} bytes)
  math(EXPR side "${size} % 256")  # a side of 256 is written as 0
  math(EXPR sides "${side} | (${side} << 8)" OUTPUT_FORMAT HEXADECIMAL)
  string(APPEND TVR_RC_ICON_IMAGES "${image_id} 3 \"${png}\"\n")
  # width and height, colour count and reserved byte, planes, bits per pixel, image bytes, image ID
  string(APPEND TVR_RC_ICON_ENTRIES ",\n  ${sides}, 0, 1, 32, ${bytes}L, ${image_id}")
  math(EXPR image_id "${image_id} + 1")
  math(EXPR TVR_RC_ICON_COUNT "${TVR_RC_ICON_COUNT} + 1")
endforeach()
set(TVR_RC_MANIFEST ${CMAKE_CURRENT_LIST_DIR}/windows/tracelet.manifest)

function(tvr_windows_resources target description)
  if(NOT TARGET ${target})
    return()
  endif()
  set(TVR_RC_DESCRIPTION ${description})
  set(TVR_RC_FILE_NAME ${target}.exe)
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/windows/program.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
  if(MSVC)
    target_link_options(${target} PRIVATE /MANIFEST:NO)  # the script brings the manifest
  endif()
endfunction()

tvr_windows_resources(nelvar-tracelet "Nelvar Tracelet V2 Viewer")
tvr_windows_resources(tracelet-record "Nelvar Tracelet V2 Recorder")
