# Helpers that declare the engine's layers, test programs and benchmarks.
# Sources are gathered by folder so that a new file needs no edit here.

set(MARVANE_SANITIZE "none" CACHE STRING "none, address (with undefined) or thread")
set(MARVANE_WARNINGS -Wall -Wextra -Werror)

# Under either sanitizer's instrumentation the compiler's flow analysis takes members inside
# the standard library's own types (std::regex's automaton, a std::optional's payload) for
# maybe uninitialized; the plain build keeps that warning.
if(MARVANE_SANITIZE STREQUAL "address")
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                        -fno-sanitize-recover=undefined -Wno-maybe-uninitialized)
    add_link_options(-fsanitize=address,undefined)
elseif(MARVANE_SANITIZE STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer -Wno-maybe-uninitialized)
    add_link_options(-fsanitize=thread)
elseif(NOT MARVANE_SANITIZE STREQUAL "none")
    message(FATAL_ERROR "MARVANE_SANITIZE must be none, address or thread")
endif()

if(NOT MARVANE_SANITIZE STREQUAL "none")
    # A sanitizer report needs functions, files and lines, inlined frames included, and never
    # a local variable: line tables alone keep its stacks whole, and compile and link faster
    # than full debug information.
    add_compile_options(-g1)
endif()

# Under ThreadSanitizer only the threaded suites run (ctest -R Threaded), so each test
# program there holds only the files that name one, with the kits and fixtures of its
# folders; a program without a threaded suite is left out.
set(MARVANE_THREADED_TESTS_ONLY OFF)
if(MARVANE_SANITIZE STREQUAL "thread")
    set(MARVANE_THREADED_TESTS_ONLY ON)
endif()

set_property(GLOBAL PROPERTY MARVANE_LAYERS "")

# The .cpp files below each of DIRS and directly inside each of FLAT_DIRS (whose
# subfolders belong to other layers), into the variable named by out.
function(marvane_gather_sources out)
    cmake_parse_arguments(ARG "" "" "DIRS;FLAT_DIRS" ${ARGN})
    set(sources "")
    foreach(dir IN LISTS ARG_DIRS)
        file(GLOB_RECURSE found CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/${dir}/*.cpp")
        list(APPEND sources ${found})
    endforeach()
    foreach(dir IN LISTS ARG_FLAT_DIRS)
        file(GLOB found CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/${dir}/*.cpp")
        list(APPEND sources ${found})
    endforeach()
    set(${out} ${sources} PARENT_SCOPE)
endfunction()

# marvane_layer(<target> DIRS <folder>... [FLAT_DIRS <folder>...] [DEPS <target>...])
# A static library of the folders' .cpp files; includes are written from the root.
function(marvane_layer target)
    cmake_parse_arguments(ARG "" "" "DIRS;FLAT_DIRS;DEPS" ${ARGN})
    marvane_gather_sources(sources DIRS ${ARG_DIRS} FLAT_DIRS ${ARG_FLAT_DIRS})
    if(NOT sources)  # a layer of headers only is still an archive, linked like the others
        set(sources "${CMAKE_CURRENT_BINARY_DIR}/${target}_headers.cpp")
        file(WRITE "${sources}" "// The ${target} layer holds headers only.\n")
    endif()
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}")
    target_compile_options(${target} PRIVATE ${MARVANE_WARNINGS})
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
    set_property(GLOBAL APPEND PROPERTY MARVANE_LAYERS ${target})
    # One line per layer for the include check: name, folders, flat folders, dependencies.
    list(JOIN ARG_DIRS "," dirs)
    list(JOIN ARG_FLAT_DIRS "," flat_dirs)
    list(JOIN ARG_DEPS "," deps)
    set_property(GLOBAL APPEND_STRING PROPERTY MARVANE_LAYER_TABLE
                 "${target} ${dirs} ${flat_dirs} ${deps}\n")
endfunction()

# Of the test sources in the variable named by out, those that name a threaded suite and
# those that declare no test at all (the kits and fixtures that tests share); none when no
# file names a threaded suite. A file whose tests change reconfigures the build, so that the
# choice follows its contents.
function(marvane_keep_threaded_tests out)
    set(kept "")
    set(any_threaded FALSE)
    foreach(source IN LISTS ${out})
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${source}")
        file(READ "${source}" text)
        string(FIND "${text}" "Threaded" threaded_at)
        string(REGEX MATCH "(^|\n)[ \t]*(TYPED_)?TEST(_F|_P)?[ \t]*\\(" declares_tests "${text}")
        if(NOT threaded_at EQUAL -1)
            set(any_threaded TRUE)
            list(APPEND kept "${source}")
        elseif(NOT declares_tests)
            list(APPEND kept "${source}")
        endif()
    endforeach()
    if(NOT any_threaded)
        set(kept "")
    endif()
    set(${out} ${kept} PARENT_SCOPE)
endfunction()

# marvane_test_program(<target> DIRS <folder>... [FLAT_DIRS <folder>...] DEPS <target>...)
# One GoogleTest program for a group of folders. Suites whose name holds "Threaded"
# also run under ThreadSanitizer.
function(marvane_test_program target)
    cmake_parse_arguments(ARG "" "" "DIRS;FLAT_DIRS;DEPS" ${ARGN})
    marvane_gather_sources(sources DIRS ${ARG_DIRS} FLAT_DIRS ${ARG_FLAT_DIRS})
    if(MARVANE_THREADED_TESTS_ONLY)
        marvane_keep_threaded_tests(sources)
    endif()
    if(NOT sources)  # the layer has no tests yet, or none that runs in this build
        return()
    endif()
    add_executable(${target} ${sources})
    target_compile_options(${target} PRIVATE ${MARVANE_WARNINGS})
    if(NOT MARVANE_SANITIZE STREQUAL "none")
        # The libraries under test keep the optimisation they ship with; the tests' own code
        # is still instrumented, and compiles a third faster at this level.
        target_compile_options(${target} PRIVATE -O1)
    endif()
    target_link_libraries(${target} PRIVATE ${ARG_DEPS} GTest::gtest_main GTest::gmock)
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST
                         WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}"
                         PROPERTIES ENVIRONMENT "MARVANE_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()
