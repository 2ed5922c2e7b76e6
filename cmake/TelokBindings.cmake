# Typed SOAP client bindings: one description per binding, turned into C++ at build time.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(TELOK_BINDGEN ${CMAKE_SOURCE_DIR}/services/framework/bindgen.py CACHE INTERNAL "")
set(TELOK_BINDGEN_PYTHON /usr/bin/python3 CACHE INTERNAL "")
# The generator's command line and its parts: a change to any of them generates again.
file(GLOB _bindgen_parts ${CMAKE_SOURCE_DIR}/services/framework/generator/*.py)
set(TELOK_BINDGEN_SOURCES ${TELOK_BINDGEN} ${_bindgen_parts} CACHE INTERNAL "")

# telok_generate_binding(<out var> <description>)
# Generates the binding's header and sources into the build tree (one header, one source with the
# port types and the registration, one per group of namespaces). The generator names the files
# and the descriptions it reads at configure time, in one run per binding; a change to any of them
# configures again. The descriptions read are kept for the binding's clients.
function(telok_generate_binding out desc)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/generated)
  execute_process(
    COMMAND ${TELOK_BINDGEN_PYTHON} ${TELOK_BINDGEN} --plan ${desc}
    OUTPUT_VARIABLE _plan ERROR_VARIABLE _err RESULT_VARIABLE _rc OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "${_err}")
  endif()
  # two lines, each a list: the files generated, then the descriptions read
  string(FIND "${_plan}" "\n" _nl)
  string(SUBSTRING "${_plan}" 0 ${_nl} _outputs)
  math(EXPR _nl "${_nl} + 1")
  string(SUBSTRING "${_plan}" ${_nl} -1 _depends)
  set_property(GLOBAL PROPERTY TELOK_BINDING_DEPENDS_${desc} "${_depends}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_depends} ${TELOK_BINDGEN_SOURCES})
  list(TRANSFORM _outputs PREPEND ${dir}/)
  add_custom_command(
    OUTPUT ${_outputs}
    COMMAND ${TELOK_BINDGEN_PYTHON} ${TELOK_BINDGEN} ${desc} ${dir}
    DEPENDS ${_depends} ${TELOK_BINDGEN_SOURCES}
    COMMENT "Generating binding ${desc}"
    VERBATIM)
  list(FILTER _outputs INCLUDE REGEX "\\.cpp$")
  set(${out} ${_outputs} PARENT_SCOPE)
endfunction()

# telok_add_binding_client(<target> <description>)
# A static library of the binding's port-type clients (<binding>_client.h and .cpp, generated):
# callers that bring the HTTP transport link it; the module links none.
function(telok_add_binding_client target desc)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/generated)
  get_property(_depends GLOBAL PROPERTY TELOK_BINDING_DEPENDS_${desc})
  if(NOT _depends)
    message(FATAL_ERROR "telok_add_binding_client: ${desc} has no binding generated before it")
  endif()
  get_filename_component(b ${desc} NAME_WE)
  set(_outputs ${dir}/${b}_client.h ${dir}/${b}_client.cpp)
  add_custom_command(
    OUTPUT ${_outputs}
    COMMAND ${TELOK_BINDGEN_PYTHON} ${TELOK_BINDGEN} --client ${desc} ${dir}
    DEPENDS ${_depends} ${TELOK_BINDGEN_SOURCES}
    COMMENT "Generating the clients of binding ${desc}"
    VERBATIM)
  add_library(${target} STATIC ${dir}/${b}_client.cpp)
  target_include_directories(${target} PUBLIC ${dir})
endfunction()
