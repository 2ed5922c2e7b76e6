# The whole build under AddressSanitizer and UndefinedBehaviorSanitizer (scripts/test --sanitize);
# with TELOK_FUZZ (clang, scripts/fuzz) also instrumented for libFuzzer, and the fuzz/ targets built.
option(TELOK_SANITIZE "Build everything with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(TELOK_FUZZ "Build the libFuzzer targets of fuzz/ (clang); implies TELOK_SANITIZE" OFF)
if(TELOK_FUZZ)
  set(TELOK_SANITIZE ON)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
if(TELOK_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
