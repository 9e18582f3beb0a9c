# Turns one JavaScript file into a C++ source that holds its text, so the library carries the
# script without reading files at run time. Called as
#   cmake -DINPUT=<file.js> -DOUTPUT=<file.cpp> -DNAME=<identifier> -P EmbedScript.cmake
file(READ "${INPUT}" text)
set(delimiter "vjs")
string(FIND "${text}" ")${delimiter}\"" clash)
if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${INPUT} holds the raw-string delimiter )${delimiter}\"")
endif()
set(content "// Generated from ${INPUT}; edit that file instead.\n")
string(APPEND content "#include \"pipeline/ScriptSources.h\"\n\n")
string(APPEND content "namespace vellumbry::scriptsources {\n\n")
string(APPEND content "const std::string_view ${NAME} = R\"${delimiter}(${text})${delimiter}\";\n\n")
string(APPEND content "}  // namespace vellumbry::scriptsources\n")
# Only a changed text touches the output, so an unchanged script recompiles nothing.
if(EXISTS "${OUTPUT}")
    file(READ "${OUTPUT}" previous)
    if(previous STREQUAL content)
        return()
    endif()
endif()
file(WRITE "${OUTPUT}" "${content}")
