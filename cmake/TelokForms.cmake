# A target whose classes are Qt objects built from Designer forms: moc for its headers, uic for the
# forms it names, which live in resources/.
function(telok_designer_forms target)
  set_target_properties(${target} PROPERTIES AUTOMOC ON AUTOUIC ON
    AUTOUIC_SEARCH_PATHS ${CMAKE_SOURCE_DIR}/resources)
endfunction()
