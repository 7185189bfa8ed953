# Included into the cross build of Qt (CMAKE_PROJECT_INCLUDE, scripts/windows-build). QtCore, QtSql
# and the bundled PCRE2 and zlib run the jobs' work (texts, files, codecs, queries) and keep -O2;
# the rest (window system, widgets, text shaping, the test library) draws one small window and is
# compiled without optimisation, which roughly halves the first build on a shared machine.
# LEDORA_QT_FULL_OPTIMIZE=ON compiles all of Qt with -O2.
option(LEDORA_QT_FULL_OPTIMIZE "Compile all of the cross-built Qt with -O2" OFF)
if(NOT LEDORA_QT_FULL_OPTIMIZE)
  set(ledora_unoptimized Gui Widgets Test BundledHarfbuzz BundledLibpng BundledFreetype
      QWindowsIntegrationPlugin QWindowsVistaStylePlugin QMinimalIntegrationPlugin QOffscreenIntegrationPlugin
      QICOPlugin FbSupportPrivate DeviceDiscoverySupportPrivate)
  add_compile_options("$<$<IN_LIST:$<TARGET_PROPERTY:NAME>,${ledora_unoptimized}>:-O0>")
endif()
