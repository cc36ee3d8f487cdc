# Each folder is one static library of its .cpp files; a folder's tests are one
# GoogleTest binary of tests/<folder>/*_test.cpp. Globbing keeps the folders'
# owners from editing one shared list.
#
# Sources include each other as "model/fit.h", "input/sweep.h", ... from the
# top of the tree: every library declares that as its include directory, and
# whatever links a library gets it with the library. Which folder may include
# which is checked by tests/include_floors.cmake.
function(vok_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
  if(ARG_SOURCES)
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_LINKS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_LINKS})
  endif()
endfunction()

function(vok_test_binary name)
  cmake_parse_arguments(ARG "" "" "LINKS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(NOT sources)
    return()
  endif()
  # Each test process keeps vok's settings in a folder of its own.
  add_executable(${name} ${sources} ${PROJECT_SOURCE_DIR}/tests/support/private_settings.cpp)
  target_link_libraries(${name} PRIVATE test_support ${ARG_LINKS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  target_compile_definitions(${name} PRIVATE
    VOK_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    VOK_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data"
    VOK_BINARY_DIR="${PROJECT_BINARY_DIR}")
  target_compile_definitions(${name} PRIVATE VOK_PROGRAM="$<TARGET_FILE:vok>"
    VOK_PANEL_PROGRAM="$<TARGET_FILE:vok-panel>" ZAV_PROGRAM="$<TARGET_FILE:zav>")
  add_dependencies(${name} vok zav)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()
