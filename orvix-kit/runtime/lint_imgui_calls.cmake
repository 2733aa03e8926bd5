# Fails when code outside orvix-kit/runtime/ (tests aside) asks Dear ImGui
# for key state: widgets read keys through the runtime's consuming helpers.
file(GLOB_RECURSE sources
  ${ROOT}/orvix-kit/*.cpp ${ROOT}/orvix-kit/*.hpp
  ${ROOT}/orvix-studio-kit/*.cpp ${ROOT}/orvix-studio-kit/*.hpp
  ${ROOT}/rumble-kiln/*.cpp ${ROOT}/rumble-kiln/*.hpp
  ${ROOT}/raster-kit/*.cpp ${ROOT}/raster-kit/*.hpp
  ${ROOT}/update-kit/*.cpp ${ROOT}/update-kit/*.hpp)
set(offenders "")
foreach(f IN LISTS sources)
  if(f MATCHES "/orvix-kit/runtime/" OR f MATCHES "/tests/")
    continue()
  endif()
  file(STRINGS ${f} hits REGEX "ImGui::IsKey")
  if(hits)
    list(APPEND offenders ${f})
  endif()
endforeach()
if(offenders)
  list(JOIN offenders "\n  " text)
  message(FATAL_ERROR "ImGui key queries outside orvix-kit/runtime/:\n  ${text}")
endif()
