# One place for the language level, warnings and Qt's strictness macros; every
# target of the project links pelmo_options.
set(CMAKE_AUTOMOC ON)
set(CMAKE_AUTORCC ON)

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
