# Checks that the product folders keep their floors: a folder includes only
# its own headers and those of the folders below it,
#
#   common <- model <- input <- plot <- platform <- vok, zav, tools
#
# the three programs sharing the top floor. Includes are written
# "folder/file.h" from the top of the tree; product code never includes the
# tests, benchmarks or fuzz targets (which may include anything).
#
#   cmake -DSOURCE_DIR=<tree> -P tests/include_floors.cmake
#
# Prints one line per include that breaks the rule and fails when there is any.
cmake_minimum_required(VERSION 3.20)
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "include_floors.cmake: pass -DSOURCE_DIR=<top of the source tree>")
endif()

set(floor_common 0)
set(floor_model 1)
set(floor_input 2)
set(floor_plot 3)
set(floor_platform 4)
set(floor_vok 5)
set(floor_zav 5)
set(floor_tools 5)
set(product_folders common model input plot platform vok zav tools)
set(test_folders tests bench fuzz)

set(faults 0)
set(files_checked 0)
foreach(folder IN LISTS product_folders)
  file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR}
    ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.hpp
    ${SOURCE_DIR}/${folder}/*.cpp ${SOURCE_DIR}/${folder}/*.cc)
  foreach(source IN LISTS sources)
    math(EXPR files_checked "${files_checked} + 1")
    file(STRINGS ${SOURCE_DIR}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*([\"<])([^\">]*)[\">].*$" "\\1\\2" target "${line}")
      string(SUBSTRING "${target}" 0 1 quote)
      string(SUBSTRING "${target}" 1 -1 header)
      set(reached "")
      if(header MATCHES "^([^/]+)/")
        set(reached ${CMAKE_MATCH_1})
      endif()
      if(quote STREQUAL "<")
        # A system header, unless it names one of the tree's folders.
        if(NOT reached OR NOT (reached IN_LIST product_folders OR reached IN_LIST test_folders))
          continue()
        endif()
      endif()
      if(reached IN_LIST product_folders)
        if(floor_${reached} LESS_EQUAL floor_${folder})
          continue()
        endif()
        message("${source} includes \"${header}\": ${folder} is below ${reached}")
      elseif(reached IN_LIST test_folders)
        message("${source} includes \"${header}\": product code does not include ${reached}")
      else()
        message("${source} includes \"${header}\": includes are written \"folder/file.h\"")
      endif()
      math(EXPR faults "${faults} + 1")
    endforeach()
  endforeach()
endforeach()

if(files_checked EQUAL 0)
  message(FATAL_ERROR "include_floors.cmake: no sources found under ${SOURCE_DIR}")
endif()
if(faults GREATER 0)
  message(FATAL_ERROR "${faults} include(s) reach above their folder's floor")
endif()
message("${files_checked} files keep their floors")
