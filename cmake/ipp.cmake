# Locates the static Intel IPP libraries from the ipp-static / ipp-include wheels
# (or from IPP_ROOT) and defines the imported target ipp::ipp.
if(IPP_ROOT)
  set(IPP_INCLUDE_DIR "${IPP_ROOT}/include")
  set(IPP_LIBRARY_DIR "${IPP_ROOT}/lib")
else()
  execute_process(
    COMMAND "${Python_EXECUTABLE}" "${CMAKE_CURRENT_LIST_DIR}/find_ipp.py"
    OUTPUT_VARIABLE _ipp_dirs
    RESULT_VARIABLE _ipp_rc
    ERROR_VARIABLE _ipp_err)
  if(NOT _ipp_rc EQUAL 0)
    message(FATAL_ERROR "${_ipp_err}")
  endif()
  list(GET _ipp_dirs 0 IPP_INCLUDE_DIR)
  list(GET _ipp_dirs 1 IPP_LIBRARY_DIR)
endif()

add_library(ipp::ipp INTERFACE IMPORTED)
target_include_directories(ipp::ipp INTERFACE "${IPP_INCLUDE_DIR}")
# Static link order: signal processing, vector math, then core.
foreach(_lib ipps ippvm ippcore)
  find_library(IPP_${_lib}_LIBRARY NAMES lib${_lib}.a PATHS "${IPP_LIBRARY_DIR}" NO_DEFAULT_PATH REQUIRED)
  target_link_libraries(ipp::ipp INTERFACE "${IPP_${_lib}_LIBRARY}")
endforeach()
message(STATUS "Intel IPP: ${IPP_INCLUDE_DIR}, ${IPP_LIBRARY_DIR}")
