# With Ninja, CMake runs moc again only when a header it already knows changes: a header new to
# a globbed source list leaves its class without a meta-object ("undefined reference to vtable")
# until a clean build. When the list of a target's sources differs from the last configure,
# drop the target's autogen stamp so that moc runs again.
function(vellumbry_refresh_autogen_on_new_sources target)
    set(sources ${ARGN})
    list(SORT sources)
    string(JOIN "\n" listed ${sources})
    set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_sources.txt)
    set(previous "")
    if(EXISTS ${list_file})
        file(READ ${list_file} previous)
    endif()
    if(NOT previous STREQUAL listed)
        file(WRITE ${list_file} "${listed}")
        file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp)
    endif()
endfunction()
