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

# The dynamic loader looks every symbol up in the program's libraries in the
# order the program names them, so a library named late costs each look-up a
# probe of every library before it. Most look-ups at start (Qt's own calls
# among its libraries, SQLite's calls to itself) end in Qt Core, the C++ and C
# runtimes, Qt Gui and Widgets, the session bus and SQLite: TARGET names those
# first. Without sanitizers only (their runtimes must come first), and only
# where ELF's look-up rules apply.
function(pelmo_name_busiest_libraries_first target)
  if(WIN32 OR APPLE OR pelmo_sanitize_flags)
    return()
  endif()
  set(first $<TARGET_LINKER_FILE:Qt6::Core> -lstdc++ -l:libc.so.6 $<TARGET_LINKER_FILE:Qt6::Gui>
      $<TARGET_LINKER_FILE:Qt6::Widgets> $<TARGET_LINKER_FILE:Qt6::DBus> ${SQLITE3_LINK_LIBRARIES})
  list(JOIN first " " first)
  target_link_options(${target} PRIVATE "SHELL:-Wl,--push-state,--no-as-needed ${first} -Wl,--pop-state")
endfunction()
