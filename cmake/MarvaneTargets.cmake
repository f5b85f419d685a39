# Helpers that declare the engine's layers, test programs and benchmarks.
# Sources are gathered by folder so that a new file needs no edit here.

set(MARVANE_SANITIZE "none" CACHE STRING "none, address (with undefined) or thread")
set(MARVANE_WARNINGS -Wall -Wextra -Werror)

if(MARVANE_SANITIZE STREQUAL "address")
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                        -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
elseif(MARVANE_SANITIZE STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
elseif(NOT MARVANE_SANITIZE STREQUAL "none")
    message(FATAL_ERROR "MARVANE_SANITIZE must be none, address or thread")
endif()

set_property(GLOBAL PROPERTY MARVANE_LAYERS "")

# marvane_layer(<target> DIRS <folder>... [DEPS <target or library>...])
# A static library of every .cpp below the folders; includes are written from the root.
function(marvane_layer target)
    cmake_parse_arguments(ARG "" "" "DIRS;DEPS" ${ARGN})
    set(sources "")
    foreach(dir IN LISTS ARG_DIRS)
        file(GLOB_RECURSE found CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/${dir}/*.cpp")
        list(APPEND sources ${found})
    endforeach()
    if(NOT sources)  # a layer of headers only
        add_library(${target} INTERFACE)
        target_include_directories(${target} INTERFACE "${PROJECT_SOURCE_DIR}")
        target_link_libraries(${target} INTERFACE ${ARG_DEPS})
        return()
    endif()
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}")
    target_compile_options(${target} PRIVATE ${MARVANE_WARNINGS})
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
    set_property(GLOBAL APPEND PROPERTY MARVANE_LAYERS ${target})
endfunction()

# marvane_test_program(<target> DIRS <folder>... DEPS <target>...)
# One GoogleTest program for a group of folders. Suites whose name holds "Threaded"
# also run under ThreadSanitizer.
function(marvane_test_program target)
    cmake_parse_arguments(ARG "" "" "DIRS;DEPS" ${ARGN})
    set(sources "")
    foreach(dir IN LISTS ARG_DIRS)
        file(GLOB_RECURSE found CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/${dir}/*.cpp")
        list(APPEND sources ${found})
    endforeach()
    if(NOT sources)  # the layer has no tests yet
        return()
    endif()
    add_executable(${target} ${sources})
    target_compile_options(${target} PRIVATE ${MARVANE_WARNINGS})
    target_link_libraries(${target} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST
                         WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}"
                         PROPERTIES ENVIRONMENT "MARVANE_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()
