# Warnings are errors in our own code only; Qt's and the test frameworks' headers are system headers.
function(kalmor_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()

# Headers most objects include and that never change (the standard library's, Qt's, the test
# frameworks') are parsed once for a group of targets built with the same flags: the first target
# of a group makes the precompiled header and the others reuse it.
option(KALMOR_PCH "Precompile the common third-party headers" ON)
set(KALMOR_PCH_core <algorithm> <array> <cstdint> <functional> <memory> <optional> <string>
    <vector> <QByteArray> <QCoreApplication> <QObject> <QString> <QStringList> <QTimer>)
set(KALMOR_PCH_gui ${KALMOR_PCH_core} <QApplication> <QDialog> <QHBoxLayout> <QLabel>
    <QPushButton> <QTreeView> <QVBoxLayout> <QWidget>)
set(KALMOR_PCH_core_tests ${KALMOR_PCH_core} <gtest/gtest.h> <gmock/gmock.h> <QDir> <QFile>
    <QTemporaryDir>)
set(KALMOR_PCH_gui_tests ${KALMOR_PCH_gui} ${KALMOR_PCH_core_tests} <QTest>)
function(kalmor_precompile target group)
    if(NOT KALMOR_PCH)
        return()
    endif()
    get_property(owner GLOBAL PROPERTY KALMOR_PCH_OWNER_${group})
    if(owner)
        target_precompile_headers(${target} REUSE_FROM ${owner})
    else()
        set_property(GLOBAL PROPERTY KALMOR_PCH_OWNER_${group} ${target})
        target_precompile_headers(${target} PRIVATE ${KALMOR_PCH_${group}})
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
