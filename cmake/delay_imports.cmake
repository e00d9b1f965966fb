# System DLLs imported on first call instead of at program start. Wine runs the start-up code of every DLL a program
# imports before the program's first instruction: comctl32's waits for Wine's desktop process to start (and loads
# the theming engine), secur32's loads its authentication packages. Neither is needed before the MCP port listens.
# Each DLL gets a delay-import library built by dlltool from cmake/delayload/<name>.def; the helper that loads the
# DLL on the first call (__delayLoadHelper2) comes with the mingw-w64 runtime.
function(add_delay_import_library name)
    set(def ${CMAKE_SOURCE_DIR}/cmake/delayload/${name}.def)
    set(lib ${CMAKE_BINARY_DIR}/delayload/lib${name}_delay.a)
    add_custom_command(OUTPUT ${lib}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/delayload
        COMMAND ${CMAKE_DLLTOOL} --input-def ${def} --output-delaylib ${lib}
        DEPENDS ${def}
        VERBATIM)
    add_custom_target(${name}_delay_lib DEPENDS ${lib})
    add_library(${name}_delay STATIC IMPORTED GLOBAL)
    set_target_properties(${name}_delay PROPERTIES IMPORTED_LOCATION ${lib})
    add_dependencies(${name}_delay ${name}_delay_lib)
endfunction()

add_delay_import_library(comctl32)
add_delay_import_library(secur32)
