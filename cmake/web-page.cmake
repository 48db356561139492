# The page: index.html (web/shell.html), index.js, index.wasm and index.data (the assets the
# game reads, and its font) at the top of the build folder.
set_target_properties(zigbeat PROPERTIES OUTPUT_NAME index SUFFIX ".html"
                                         RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
set(zigbeat_font /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf)
target_link_options(zigbeat PRIVATE
  -fexceptions
  -sALLOW_MEMORY_GROWTH=1
  -sINITIAL_MEMORY=134217728
  # The frame loop waits for the browser's next frame inside itself (run_browser.cpp). Only
  # the run functions between main and that wait are instrumented (web_asyncify_only.json;
  # their calls that may throw go through the invoke_ trampolines, hence those imports):
  # instrumenting every function that might reach it made the code 2.8 MB larger.
  -sASYNCIFY=1 -sASYNCIFY_STACK_SIZE=65536
  "SHELL:-sASYNCIFY_ONLY=@${CMAKE_SOURCE_DIR}/cmake/web_asyncify_only.json"
  "SHELL:-sASYNCIFY_IMPORTS=[invoke_*]"
  -sFORCE_FILESYSTEM=1 -lidbfs.js -lopenal
  # FS: the shell writes each song into place as it arrives.
  -sEXPORTED_RUNTIME_METHODS=[FS,ccall,UTF8ToString]
  -sEXPORTED_FUNCTIONS=[_main,_zb_page_probe,_zb_page_drop_file,_malloc,_free]
  -sMINIFY_HTML=0
  # The canvas's pixels per CSS pixel: the screen's density, capped (render_scale.js).
  "SHELL:--js-library ${CMAKE_SOURCE_DIR}/src/platform/web/render_scale.js"
  # The store's folder kept in the page's storage (src/platform/store/browser_storage.h).
  "SHELL:--js-library ${CMAKE_SOURCE_DIR}/src/platform/store/browser_storage.js"
  # The player's levels in the page's storage, the song picker, the import worker as a child.
  "SHELL:--js-library ${CMAKE_SOURCE_DIR}/src/platform/web/page_import.js"
  "SHELL:--shell-file ${CMAKE_SOURCE_DIR}/web/shell.html"
  # The pipeline's song descriptors and tap lists stay behind, as in an installed game.
  "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/assets@/assets"
  "SHELL:--exclude-file ${CMAKE_SOURCE_DIR}/assets/songs"
  "SHELL:--exclude-file ${CMAKE_SOURCE_DIR}/assets/taps"
  # The songs come after the first screen, each a file of its own (web/finish_page.py).
  "SHELL:--exclude-file ${CMAKE_SOURCE_DIR}/assets/Musics"
  "SHELL:--exclude-file *.md"
  "SHELL:--preload-file ${zigbeat_font}@${zigbeat_font}")
set_property(TARGET zigbeat APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/web/shell.html
                                                        ${CMAKE_SOURCE_DIR}/src/platform/web/render_scale.js
                                                        ${CMAKE_SOURCE_DIR}/src/platform/store/browser_storage.js
                                                        ${CMAKE_SOURCE_DIR}/src/platform/web/page_import.js
                                                        ${CMAKE_SOURCE_DIR}/cmake/web_asyncify_only.json
                                                        ${CMAKE_SOURCE_DIR}/web/service_worker.js
                                                        ${CMAKE_SOURCE_DIR}/web/finish_page.py)
# The import worker (import.js, import.wasm, import.data): the same game run with `--import` in
# a Web Worker (web/import_worker_pre.js), with the assets the laying and the check read, and
# the sprites and the font an export's map picture is drawn with.
add_executable(zigbeat_import_worker ${CMAKE_SOURCE_DIR}/src/app/main.cpp)
target_compile_definitions(zigbeat_import_worker PRIVATE ZIGBEAT_VERSION="${PROJECT_VERSION}")
target_link_libraries(zigbeat_import_worker PRIVATE zigbeat_app)
set_target_properties(zigbeat_import_worker PROPERTIES OUTPUT_NAME import SUFFIX ".js"
                                                       RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
target_link_options(zigbeat_import_worker PRIVATE
  -fexceptions
  -sENVIRONMENT=worker
  -sALLOW_MEMORY_GROWTH=1
  -sINITIAL_MEMORY=134217728
  -sASYNCIFY=1 -sASYNCIFY_STACK_SIZE=65536
  -sEXIT_RUNTIME=1
  -sFORCE_FILESYSTEM=1 -lopenal
  -sEXPORTED_RUNTIME_METHODS=[FS,callMain,ccall]
  # The check's games, played by the import's own check workers.
  -sEXPORTED_FUNCTIONS=[_main,_zb_check_game,_malloc,_free]
  "SHELL:--pre-js ${CMAKE_SOURCE_DIR}/web/import_worker_pre.js"
  "SHELL:--js-library ${CMAKE_SOURCE_DIR}/web/import_worker_lib.js"
  "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/assets@/assets"
  "SHELL:--exclude-file ${CMAKE_SOURCE_DIR}/assets/songs"
  "SHELL:--exclude-file ${CMAKE_SOURCE_DIR}/assets/taps"
  "SHELL:--exclude-file ${CMAKE_SOURCE_DIR}/assets/Musics"
  "SHELL:--exclude-file *.md"
  "SHELL:--preload-file ${zigbeat_font}@${zigbeat_font}")
set_property(TARGET zigbeat_import_worker APPEND PROPERTY LINK_DEPENDS
             ${CMAKE_SOURCE_DIR}/web/import_worker_pre.js ${CMAKE_SOURCE_DIR}/web/import_worker_lib.js)

# The songs beside the page, the icons, the manifest, the service worker, and the page's
# list of its files.
add_custom_target(web_page ALL
  COMMAND python3 ${CMAKE_SOURCE_DIR}/web/finish_page.py ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR}
  VERBATIM)
add_dependencies(web_page zigbeat zigbeat_import_worker)
