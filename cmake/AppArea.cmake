# One window area: every source under the area's folder becomes the library app_<name>,
# on the shared widgets and whatever else the area names after LINKS.
include(${CMAKE_CURRENT_LIST_DIR}/AutogenRefresh.cmake)

function(vellumbry_app_area name)
    cmake_parse_arguments(AREA "" "" "LINKS;EXCLUDE" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS
        ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
    foreach(excluded ${AREA_EXCLUDE})
        list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${excluded})
    endforeach()
    add_library(app_${name} ${VELLUMBRY_LIBRARY_TYPE} ${sources})
    vellumbry_refresh_autogen_on_new_sources(app_${name} ${sources})
    set_target_properties(app_${name} PROPERTIES AUTOMOC ON AUTORCC ON)
    target_link_libraries(app_${name} PUBLIC app_widgets ${AREA_LINKS})
    target_precompile_headers(app_${name} REUSE_FROM app_widgets)
endfunction()
