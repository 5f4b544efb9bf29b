# The tests that need no desktop, built for Windows and run under Wine with
# Qt's minimal platform plugin (Qt's offscreen one needs FreeType). The
# DLLs they load come from the folders on WINEPATH: the build's, the
# libraries built for Windows and the compiler's runtime.
set(pelmo_wine_dlls
  ${PROJECT_BINARY_DIR}
  ${PELMO_WINDOWS_PREFIX}/bin
  ${PELMO_WINDOWS_RUNTIME})
list(TRANSFORM pelmo_wine_dlls PREPEND "Z:")
list(JOIN pelmo_wine_dlls "\\;" pelmo_winepath)
set(pelmo_wine_environment
  "QT_PLUGIN_PATH=Z:${PELMO_WINDOWS_PREFIX}/plugins"
  "WINEPATH=${pelmo_winepath}"
  "WINEDEBUG=-all")

function(pelmo_add_test name)
  add_executable(${name} ${ARGN})
  # A test with a GUI application is told its platform plugin on the command
  # line; the others would refuse the option.
  file(STRINGS ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp gui REGEX "^QTEST_MAIN")
  set(platform)
  if(gui)
    set(platform minimal)
  endif()
  target_link_libraries(${name} PRIVATE pelmo pelmo_sample_site pelmo_options Qt6::Test)
  add_test(NAME ${name}
           COMMAND ${CMAKE_COMMAND} -DTEST=$<TARGET_FILE:${name}>
                   -DLOG=${CMAKE_CURRENT_BINARY_DIR}/${name}.log "-DPLATFORM=${platform}"
                   -P ${CMAKE_CURRENT_SOURCE_DIR}/windows-run.cmake)
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${pelmo_wine_environment}" TIMEOUT 600)
endfunction()

# Search: decoding, extraction, the address, the site's faults.
pelmo_add_test(tst_page_decoding tst_page_decoding.cpp)
add_executable(cp936_tables helpers/Cp936Tables.cpp)
target_link_libraries(cp936_tables PRIVATE pelmo_platform pelmo_options)
pelmo_add_test(tst_navigate_url tst_navigate_url.cpp)
pelmo_add_test(tst_listing_extraction tst_listing_extraction.cpp)
pelmo_add_test(tst_search_faults tst_search_faults.cpp)
pelmo_add_test(tst_sample_site tst_sample_site.cpp)
target_compile_definitions(tst_sample_site PRIVATE SAMPLE_SITE="$<TARGET_FILE:sample-site>")
add_dependencies(tst_sample_site sample-site)
# Watching, politeness and the store.
pelmo_add_test(tst_watch_list tst_watch_list.cpp TestClock.h)
pelmo_add_test(tst_polite_watch tst_polite_watch.cpp TestClock.h)
pelmo_add_test(tst_watch_stats tst_watch_stats.cpp)
pelmo_add_test(tst_offer_store tst_offer_store.cpp)
target_link_libraries(tst_offer_store PRIVATE PkgConfig::SQLITE3)
# Formats and the command line's options and settings.
pelmo_add_test(tst_listing_formats tst_listing_formats.cpp)
pelmo_add_test(tst_watch_options tst_watch_options.cpp)
pelmo_add_test(tst_site_settings tst_site_settings.cpp)
# The window searching the sample site: without a display here, and again with Qt's
# Windows platform plugin on a virtual display (scripts/windows-window-check.sh).
pelmo_add_test(tst_search_window tst_search_window.cpp SearchWindowHarness.h)
pelmo_add_test(tst_window_addresses tst_window_addresses.cpp)
# What is done the platform's own way on Windows: the credential store, the
# Run key, the tray's messages, the local socket of one window program.
pelmo_add_test(tst_windows_platform tst_windows_platform.cpp)
