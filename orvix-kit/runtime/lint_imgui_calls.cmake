# Fails when code reaches Dear ImGui past the kit's runtime:
# - outside orvix-kit/runtime/, no code asks Dear ImGui for key state
#   (widgets read keys through the runtime's consuming helpers);
# - the application's views (rumble-kiln/views/) call no ImGui:: function
#   at all: they draw through the kit.
# Tests are exempt. ROOT is the tree to check.
file(GLOB_RECURSE sources
  ${ROOT}/orvix-kit/*.cpp ${ROOT}/orvix-kit/*.hpp
  ${ROOT}/orvix-studio-kit/*.cpp ${ROOT}/orvix-studio-kit/*.hpp
  ${ROOT}/rumble-kiln/*.cpp ${ROOT}/rumble-kiln/*.hpp
  ${ROOT}/raster-kit/*.cpp ${ROOT}/raster-kit/*.hpp
  ${ROOT}/update-kit/*.cpp ${ROOT}/update-kit/*.hpp)
set(offenders "")
foreach(f IN LISTS sources)
  file(RELATIVE_PATH rel ${ROOT} ${f})
  if(rel MATCHES "(^|/)tests/")
    continue()
  endif()
  if(rel MATCHES "^rumble-kiln/views/")
    file(STRINGS ${f} hits REGEX "ImGui::")
    if(hits)
      list(APPEND offenders "${rel} (Dear ImGui called from a view)")
    endif()
  elseif(NOT rel MATCHES "^orvix-kit/runtime/")
    file(STRINGS ${f} hits REGEX "ImGui::IsKey")
    if(hits)
      list(APPEND offenders "${rel} (key state asked outside the runtime)")
    endif()
  endif()
endforeach()
if(offenders)
  list(JOIN offenders "\n  " text)
  message(FATAL_ERROR "Dear ImGui reached past the kit:\n  ${text}")
endif()
