# The platform layer: one interface (src/platform/platform.h), one library per
# back-end, and kalvoria_platform, which bundles those of this platform.
file(GLOB PLATFORM_COMMON_SOURCES CONFIGURE_DEPENDS src/platform/*.cpp)
# The choice of back-end links them all: a library of its own, below.
list(FILTER PLATFORM_COMMON_SOURCES EXCLUDE REGEX "/backends\\.cpp$")
file(GLOB PLATFORM_HEADLESS_SOURCES CONFIGURE_DEPENDS src/platform/headless/*.cpp)

# (Not for the browser build: pkg-config there would name the host's libraries.)
if(NOT WIN32 AND NOT EMSCRIPTEN)
  find_package(PkgConfig)
  if(PkgConfig_FOUND)
    pkg_check_modules(SDL2 IMPORTED_TARGET sdl2)
    pkg_check_modules(SDL2TTF IMPORTED_TARGET SDL2_ttf)
    pkg_check_modules(FONTCONFIG IMPORTED_TARGET fontconfig)
    pkg_check_modules(GTK3 IMPORTED_TARGET gtk+-3.0)
  endif()
endif()

# The header band's text: FreeType through SDL2_ttf where it and fontconfig
# are found (it needs no display, so the headless back-end draws the same
# text as the SDL window), else the built-in bitmap font.
if(SDL2TTF_FOUND AND FONTCONFIG_FOUND AND SDL2_FOUND)
  set(PLATFORM_TEXT_SOURCES src/platform/text/band_text_ttf.cpp)
else()
  set(PLATFORM_TEXT_SOURCES src/platform/text/band_text_builtin.cpp)
endif()

add_library(kalvoria_platform_headless STATIC ${PLATFORM_COMMON_SOURCES} ${PLATFORM_HEADLESS_SOURCES}
  ${PLATFORM_TEXT_SOURCES})
target_include_directories(kalvoria_platform_headless PUBLIC src)
if(SDL2TTF_FOUND AND FONTCONFIG_FOUND AND SDL2_FOUND)
  target_link_libraries(kalvoria_platform_headless PUBLIC PkgConfig::SDL2 PkgConfig::SDL2TTF PkgConfig::FONTCONFIG)
endif()
find_package(PNG)
if(PNG_FOUND)
  target_link_libraries(kalvoria_platform_headless PUBLIC PNG::PNG)
  target_compile_definitions(kalvoria_platform_headless PRIVATE KALVORIA_HAVE_PNG=1)
endif()

add_library(kalvoria_platform INTERFACE)
target_link_libraries(kalvoria_platform INTERFACE kalvoria_platform_headless)

if(WIN32)
  file(GLOB PLATFORM_WIN32_SOURCES CONFIGURE_DEPENDS src/platform/win32/*.cpp)
  if(PLATFORM_WIN32_SOURCES)
    add_library(kalvoria_platform_win32 STATIC ${PLATFORM_WIN32_SOURCES})
    target_include_directories(kalvoria_platform_win32 PUBLIC src)
    target_link_libraries(kalvoria_platform_win32 PUBLIC gdi32 user32 comdlg32)
    target_link_libraries(kalvoria_platform INTERFACE kalvoria_platform_win32)
    target_compile_definitions(kalvoria_platform INTERFACE KALVORIA_HAVE_WIN32=1)
    # Run on Windows or under wine: the back-end against the real window system.
    add_executable(kalvoria_win32_check tests/win32_backend_check.cpp)
    target_link_libraries(kalvoria_win32_check PRIVATE kalvoria_platform_win32 kalvoria_platform_headless)
  endif()
elseif(KALVORIA_SDL)
  file(GLOB PLATFORM_SDL_SOURCES CONFIGURE_DEPENDS src/platform/sdl/*.cpp)
  if(SDL2_FOUND AND SDL2TTF_FOUND AND FONTCONFIG_FOUND AND PLATFORM_SDL_SOURCES)
    add_library(kalvoria_platform_sdl STATIC ${PLATFORM_SDL_SOURCES})
    target_include_directories(kalvoria_platform_sdl PUBLIC src)
    target_link_libraries(kalvoria_platform_sdl PUBLIC kalvoria_platform_headless
      PkgConfig::SDL2 PkgConfig::SDL2TTF PkgConfig::FONTCONFIG)
    if(GTK3_FOUND)
      target_link_libraries(kalvoria_platform_sdl PUBLIC PkgConfig::GTK3)
      target_compile_definitions(kalvoria_platform_sdl PRIVATE KALVORIA_HAVE_GTK=1)
    endif()
    target_link_libraries(kalvoria_platform INTERFACE kalvoria_platform_sdl)
    target_compile_definitions(kalvoria_platform INTERFACE KALVORIA_HAVE_SDL=1)
  else()
    message(STATUS "SDL2 back-end not built (needs libsdl2-dev, libsdl2-ttf-dev, libfontconfig-dev)")
  endif()
endif()

# Starting the back-end of a run (main.cpp's only way to them).
add_library(kalvoria_platform_backends STATIC src/platform/backends.cpp)
target_link_libraries(kalvoria_platform_backends PUBLIC kalvoria_platform)
