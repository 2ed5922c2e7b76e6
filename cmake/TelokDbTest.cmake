# Registers a GoogleTest executable whose tests need the test databases.
function(telok_db_test target)
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 30
    PROPERTIES FIXTURES_REQUIRED telok_db TIMEOUT 300)
endfunction()
