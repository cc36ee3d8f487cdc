# Each folder is one static library of its .cpp files; a folder's tests are one
# GoogleTest binary of tests/<folder>/*_test.cpp. Globbing keeps the folders'
# owners from editing one shared list.
function(vok_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
  if(ARG_SOURCES)
    add_library(${name} STATIC ${ARG_SOURCES})
    target_link_libraries(${name} PUBLIC ${ARG_LINKS})
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${ARG_LINKS})
  endif()
endfunction()

function(vok_test_binary name)
  cmake_parse_arguments(ARG "" "" "LINKS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  if(TARGET test_support)
    target_link_libraries(${name} PRIVATE test_support)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LINKS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  target_compile_definitions(${name} PRIVATE
    VOK_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    VOK_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data"
    VOK_BINARY_DIR="${PROJECT_BINARY_DIR}")
  if(TARGET vok)
    target_compile_definitions(${name} PRIVATE VOK_PROGRAM="$<TARGET_FILE:vok>"
      VOK_PANEL_PROGRAM="$<TARGET_FILE:vok-panel>")
    add_dependencies(${name} vok)
  endif()
  if(TARGET zav)
    target_compile_definitions(${name} PRIVATE ZAV_PROGRAM="$<TARGET_FILE:zav>")
    add_dependencies(${name} zav)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()
