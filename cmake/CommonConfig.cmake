# One place for the language level, warnings, Qt's strictness macros and the
# sanitizers; every target of the project links pelmo_options, privately, so
# none of it reaches a project that embeds this one.
set(CMAKE_AUTOMOC ON)

add_library(pelmo_options INTERFACE)
target_compile_features(pelmo_options INTERFACE cxx_std_20)
target_compile_options(pelmo_options INTERFACE -Wall -Wextra -Wpedantic)
target_compile_definitions(pelmo_options INTERFACE
  QT_NO_CAST_FROM_ASCII
  QT_NO_CAST_TO_ASCII
  QT_NO_CONTEXTLESS_CONNECT
  QT_NO_URL_CAST_FROM_STRING
  QT_USE_QSTRINGBUILDER)

if(DEFINED ENV{CI})
  target_compile_definitions(pelmo_options INTERFACE _GLIBCXX_ASSERTIONS QT_FORCE_ASSERTS)
endif()

# Sanitizer builds for CI: "address" (AddressSanitizer with UndefinedBehavior-
# Sanitizer, stopping at the first report) or "thread".
set(PELMO_SANITIZE "" CACHE STRING "Sanitizer build: empty, address or thread")
if(PELMO_SANITIZE STREQUAL "address")
  set(pelmo_sanitize_flags -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
elseif(PELMO_SANITIZE STREQUAL "thread")
  set(pelmo_sanitize_flags -fsanitize=thread -fno-omit-frame-pointer)
elseif(NOT PELMO_SANITIZE STREQUAL "")
  message(FATAL_ERROR "PELMO_SANITIZE must be empty, address or thread")
endif()
if(PELMO_BUILD_FUZZERS)
  list(APPEND pelmo_sanitize_flags -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all)
endif()
if(pelmo_sanitize_flags)
  target_compile_options(pelmo_options INTERFACE ${pelmo_sanitize_flags})
  target_link_options(pelmo_options INTERFACE ${pelmo_sanitize_flags})
endif()
