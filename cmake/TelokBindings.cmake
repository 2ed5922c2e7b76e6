# Typed SOAP client bindings: one description per binding, turned into C++ at build time.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(TELOK_BINDGEN ${CMAKE_SOURCE_DIR}/services/framework/bindgen.py CACHE INTERNAL "")
set(TELOK_BINDGEN_PYTHON /usr/bin/python3 CACHE INTERNAL "")

# telok_generate_binding(<out var> <description>)
# Generates the binding's header and sources into the build tree (one header, one source with the
# port types and the registration, one per group of namespaces). The generator names the files
# and the descriptions it reads at configure time; a change to any of them configures again.
function(telok_generate_binding out desc)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/generated)
  foreach(what outputs depends)
    execute_process(
      COMMAND ${TELOK_BINDGEN_PYTHON} ${TELOK_BINDGEN} --${what} ${desc}
      OUTPUT_VARIABLE _${what} ERROR_VARIABLE _err RESULT_VARIABLE _rc OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT _rc EQUAL 0)
      message(FATAL_ERROR "${_err}")
    endif()
  endforeach()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_depends} ${TELOK_BINDGEN})
  list(TRANSFORM _outputs PREPEND ${dir}/)
  add_custom_command(
    OUTPUT ${_outputs}
    COMMAND ${TELOK_BINDGEN_PYTHON} ${TELOK_BINDGEN} ${desc} ${dir}
    DEPENDS ${_depends} ${TELOK_BINDGEN}
    COMMENT "Generating binding ${desc}"
    VERBATIM)
  list(FILTER _outputs INCLUDE REGEX "\\.cpp$")
  set(${out} ${_outputs} PARENT_SCOPE)
endfunction()
