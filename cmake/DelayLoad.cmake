# Import libraries whose DLL is loaded at the first call of one of its
# functions instead of before the program starts (MinGW-w64's delay loading:
# dlltool's --output-delaylib, with libdelayimp's helper). Under Wine every
# DLL loaded at start-up costs time before the first window, and some of them
# (the file dialog, the web client, OLE and its automation) pull in others
# and are used only once the window is up. Made when the build is set up,
# from the toolchain's own import library of each DLL, so that they name
# exactly what it exports.
#
# tesmora_delay_import_libraries(VAR dll...) sets VAR to the libraries made.
# For x86_64 only (see the top CMakeLists.txt for why not 32-bit x86).
function(tesmora_delay_import_libraries var)
  find_program(TESMORA_NM NAMES ${TOOLCHAIN_PREFIX}-nm REQUIRED)
  find_program(TESMORA_DLLTOOL NAMES ${TOOLCHAIN_PREFIX}-dlltool REQUIRED)
  set(dir ${CMAKE_BINARY_DIR}/delayload)
  file(MAKE_DIRECTORY ${dir})
  set(libs)
  foreach(dll ${ARGN})
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=lib${dll}.a
                    OUTPUT_VARIABLE implib OUTPUT_STRIP_TRAILING_WHITESPACE)
    execute_process(COMMAND ${TESMORA_NM} ${implib} OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
    if(NOT status EQUAL 0 OR NOT EXISTS "${implib}")
      message(FATAL_ERROR "no import library lib${dll}.a for delay loading (${implib})")
    endif()
    # "... I __imp_Name" for each function.
    string(REGEX MATCHALL " I __imp_[^\r\n]+" imports "${symbols}")
    set(names)
    foreach(import ${imports})
      string(REGEX REPLACE "^ I __imp_" "" name "${import}")
      list(APPEND names "${name}")
    endforeach()
    list(REMOVE_DUPLICATES names)
    list(JOIN names "\n" exports)
    file(WRITE ${dir}/${dll}.def "LIBRARY ${dll}.dll\nEXPORTS\n${exports}\n")
    execute_process(COMMAND ${TESMORA_DLLTOOL} --input-def ${dir}/${dll}.def
                            --dllname ${dll}.dll --output-delaylib ${dir}/lib${dll}_delay.a
                    RESULT_VARIABLE status ERROR_VARIABLE errors)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "dlltool could not make the delay-load library of ${dll}: ${errors}")
    endif()
    list(APPEND libs ${dir}/lib${dll}_delay.a)
  endforeach()
  set(${var} ${libs} PARENT_SCOPE)
endfunction()
