# The browser build (emscripten): the page's program, built into
# KALVORIA_WEB_DIR with its page and the sample object, and the headless
# program for Node.js, which the browser test compares with the native one.
set(KALVORIA_WEB_DIR "${CMAKE_SOURCE_DIR}/build/web" CACHE PATH "Folder of the web page: index.html, kalvoria.js, kalvoria.wasm")
set(WEB_SOURCE_DIR "${CMAKE_SOURCE_DIR}/src/platform/web")

add_library(kalvoria_platform_web STATIC ${WEB_SOURCE_DIR}/web_backend.cpp ${WEB_SOURCE_DIR}/key_codes.cpp)
target_include_directories(kalvoria_platform_web PUBLIC src)
target_link_libraries(kalvoria_platform_web PUBLIC kalvoria_platform)

# The page's functions that the page's script calls.
set(WEB_EXPORTS _main _kalvoria_file_chosen _kalvoria_frame_dump _kalvoria_frame_dump_size _malloc _free)
list(JOIN WEB_EXPORTS "," WEB_EXPORT_LIST)
# The frame loop waits for the next animation frame in the back-end's sleep
# (web_backend.cpp); asyncify unwinds and rewinds only the functions on that
# path, so that the renderer runs as it is compiled (names as the wasm file
# spells them, with their parameter lists: hence the patterns; the optimiser
# folds some of them into main, and says so as "non-matching pattern").
set(WEB_ASYNC_FUNCTIONS
  main pageMain* runPageSession* runShell* webSleep* webPeekMessage* webGetMessage* pageWaitForRestart*)
list(JOIN WEB_ASYNC_FUNCTIONS "," WEB_ASYNC_LIST)

add_executable(kalvoria_web src/main_web.cpp)
target_link_libraries(kalvoria_web PRIVATE kalvoria_measure kalvoria_platform_web)
set_target_properties(kalvoria_web PROPERTIES OUTPUT_NAME kalvoria RUNTIME_OUTPUT_DIRECTORY ${KALVORIA_WEB_DIR})
target_link_options(kalvoria_web PRIVATE
  -sENVIRONMENT=web -sASYNCIFY "-sASYNCIFY_ONLY=[${WEB_ASYNC_LIST}]"
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=67108864 -sFORCE_FILESYSTEM=1
  "-sEXPORTED_FUNCTIONS=[${WEB_EXPORT_LIST}]" "-sEXPORTED_RUNTIME_METHODS=[FS]"
  "SHELL:--pre-js ${WEB_SOURCE_DIR}/page.js")
set_property(TARGET kalvoria_web APPEND PROPERTY LINK_DEPENDS ${WEB_SOURCE_DIR}/page.js)
add_custom_command(TARGET kalvoria_web POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${WEB_SOURCE_DIR}/index.html ${KALVORIA_WEB_DIR}/index.html
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CMAKE_SOURCE_DIR}/assets/sample.3ds ${KALVORIA_WEB_DIR}/sample.3ds)

# kalvoria.js in the build folder: the command-line program, headless, for
# Node.js with the host's files (node kalvoria.js --headless ...).
target_link_options(kalvoria PRIVATE -sENVIRONMENT=node -sNODERAWFS=1 -sEXIT_RUNTIME=1
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=67108864 -sWASM_ASYNC_COMPILATION=0)
