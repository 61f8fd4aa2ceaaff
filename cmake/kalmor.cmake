# Warnings are errors in our own code only; Qt's and the test frameworks' headers are system headers.
function(kalmor_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()

# Headers most objects of a target include and that never change (the standard library's, Qt's,
# the test frameworks') are parsed once per target instead of once per object.
option(KALMOR_PCH "Precompile the common third-party headers of each target" ON)
function(kalmor_precompile target)
    if(KALMOR_PCH AND ARGN)
        target_precompile_headers(${target} PRIVATE ${ARGN})
    endif()
endfunction()

# One static library per layer, built from every source of its folder (the folder is the unit).
function(kalmor_layer name)
    cmake_parse_arguments(ARG "" "" "DIRS;DEPS" ${ARGN})
    set(sources)
    foreach(dir ${ARG_DIRS})
        file(GLOB dir_sources CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
        list(APPEND sources ${dir_sources})
    endforeach()
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src ${CMAKE_BINARY_DIR}/generated)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    kalmor_warnings(${name})
endfunction()
