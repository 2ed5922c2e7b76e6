# telok_embed_sql(<target> <files...>)
# Makes each statement file available to <target> as a C++ header console_sql/<Name>.h holding
#   inline constexpr const char* <Name> = R"SQL(<the file's text>)SQL";
# where <Name> is the file name without its extension (sql/Q_Principal.sql gives Q_Principal). The
# headers are written in the build tree at configure time and rewritten only when a text changed;
# editing a statement file re-runs the configuration. The statement keeps every character of the
# file, so what runs is exactly what is reviewed in sql/.
function(telok_embed_sql target)
  set(out_root ${CMAKE_CURRENT_BINARY_DIR}/embedded_sql)
  foreach(sql_file IN LISTS ARGN)
    get_filename_component(sql_path ${sql_file} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    get_filename_component(name ${sql_path} NAME_WE)
    if(NOT name MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
      message(FATAL_ERROR "telok_embed_sql: '${sql_file}' does not name a C++ identifier")
    endif()
    file(READ ${sql_path} text)
    string(FIND "${text}" ")SQL\"" clash)
    if(NOT clash EQUAL -1)
      message(FATAL_ERROR "telok_embed_sql: '${sql_file}' contains the raw-string delimiter )SQL\"")
    endif()
    file(RELATIVE_PATH shown ${CMAKE_SOURCE_DIR} ${sql_path})
    set(_telok_sql_header
        "#pragma once\n// Generated from ${shown}; edit that file, not this one.\n\ninline constexpr const char* ${name} = R\"SQL(${text})SQL\";\n")
    # @ONLY with the whole text in one variable: nothing inside the statement is substituted.
    file(CONFIGURE OUTPUT ${out_root}/console_sql/${name}.h CONTENT "@_telok_sql_header@" @ONLY)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${sql_path})
    target_sources(${target} PRIVATE ${sql_path})
  endforeach()
  target_include_directories(${target} PUBLIC ${out_root})
endfunction()
