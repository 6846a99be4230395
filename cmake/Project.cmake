# Helpers shared by every folder's CMakeLists.txt.
#
# td_library(NAME [DIR dir] DEPS ...): one static library from every .cpp of a folder.
# td_tests(NAME LABEL label [SHARDS n] DEPS ...): one GoogleTest binary from every .cpp of a tests folder,
#   run whole by CTest (its tests one after another in one process, as a developer runs it by hand), or
#   in n CTest processes that each take every n-th test (GoogleTest's sharding), so that a long binary
#   does not hold up a parallel run. Carries the label of the area it tests.
# Every test binary and seed replayer also joins the target `tests_<label>` of its area, so that a build
# can make one area's tests alone (scripts/test builds the sanitizer tree of some areas only).

function(td_join_label_target label target)
    if(NOT TARGET tests_${label})
        add_custom_target(tests_${label})
    endif()
    add_dependencies(tests_${label} ${target})
endfunction()

function(td_library name)
    cmake_parse_arguments(A "" "DIR" "DEPS;PRIVATE_DEPS" ${ARGN})
    if(NOT A_DIR)
        set(A_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    endif()
    file(GLOB srcs CONFIGURE_DEPENDS ${A_DIR}/*.cpp ${A_DIR}/*.c)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${A_DEPS} PRIVATE ${A_PRIVATE_DEPS})
endfunction()

function(td_tests name)
    cmake_parse_arguments(A "" "LABEL;DIR;SHARDS" "DEPS" ${ARGN})
    if(NOT A_DIR)
        set(A_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    endif()
    if(NOT A_SHARDS)
        set(A_SHARDS 1)
    endif()
    file(GLOB srcs CONFIGURE_DEPENDS ${A_DIR}/*.cpp)
    if(NOT srcs)
        return()
    endif()
    add_executable(${name} ${srcs})
    target_link_libraries(${name} PRIVATE ${A_DEPS} td_test_support GTest::gtest GTest::gmock)
    target_precompile_headers(${name} REUSE_FROM td_test_support)
    if(A_SHARDS EQUAL 1)
        add_test(NAME ${name} COMMAND ${name})
        set_tests_properties(${name} PROPERTIES LABELS ${A_LABEL})
    else()
        math(EXPR last "${A_SHARDS} - 1")
        foreach(i RANGE ${last})
            add_test(NAME ${name}.${i} COMMAND ${name})
            set_tests_properties(${name}.${i} PROPERTIES LABELS ${A_LABEL}
                ENVIRONMENT "GTEST_TOTAL_SHARDS=${A_SHARDS};GTEST_SHARD_INDEX=${i}")
        endforeach()
    endif()
    td_join_label_target(${A_LABEL} ${name})
endfunction()

# A fuzz harness: a libFuzzer target under FUZZ=ON, otherwise a replayer of its seed corpus run by CTest.
function(td_fuzzer name)
    cmake_parse_arguments(A "" "LABEL;CORPUS" "SOURCES;DEPS" ${ARGN})
    if(FUZZ)
        add_executable(${name} ${A_SOURCES})
        target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
        target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
        target_link_libraries(${name} PRIVATE ${A_DEPS})
    else()
        add_executable(${name} ${A_SOURCES})
        target_link_libraries(${name} PRIVATE ${A_DEPS} td_fuzz_replay)
        if(TD_BUILD_TESTS)
            add_test(NAME ${name}.corpus COMMAND ${name} ${A_CORPUS})
            set_tests_properties(${name}.corpus PROPERTIES LABELS "${A_LABEL};fuzz")
            td_join_label_target(${A_LABEL} ${name})
            td_join_label_target(fuzz ${name})
        endif()
    endif()
endfunction()
