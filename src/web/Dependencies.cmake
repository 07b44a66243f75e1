# The web build's libraries: the ones scripts/setup-web builds for WebAssembly under
# build-web/deps (Bullet, Lua, SQLite, Dear ImGui), and the
# desktop's header-only libraries, linked into build-web/deps/include on their own so that the
# rest of /usr/include never shadows emscripten's C library.
set(GLOAM_WEB_DEPS "${PROJECT_SOURCE_DIR}/build-web/deps" CACHE PATH "scripts/setup-web's output")
if(NOT EXISTS "${GLOAM_WEB_DEPS}/lib/libBulletDynamics.a")
  message(FATAL_ERROR "no web libraries in ${GLOAM_WEB_DEPS}: run scripts/setup-web first")
endif()
# The desktop's pkg-config targets, under the same names, for the libraries built for the web.
function(gloam_web_library name include)
  add_library(PkgConfig::${name} INTERFACE IMPORTED GLOBAL)
  target_include_directories(PkgConfig::${name} SYSTEM INTERFACE "${GLOAM_WEB_DEPS}/include/${include}")
  list(TRANSFORM ARGN PREPEND "${GLOAM_WEB_DEPS}/lib/lib")
  list(TRANSFORM ARGN APPEND ".a")
  target_link_libraries(PkgConfig::${name} INTERFACE ${ARGN})
endfunction()
gloam_web_library(BULLET bullet BulletDynamics BulletCollision LinearMath)
gloam_web_library(LUA lua5.4 lua5.4)
gloam_web_library(SQLITE "" sqlite3)
gloam_web_library(IMGUI imgui imgui)
target_compile_definitions(PkgConfig::IMGUI INTERFACE IMGUI_IMPL_OPENGL_ES3)

function(gloam_header_library name)
  add_library(${name} INTERFACE IMPORTED GLOBAL)
  target_include_directories(${name} SYSTEM INTERFACE "${GLOAM_WEB_DEPS}/include" ${ARGN})
endfunction()
gloam_header_library(nlohmann_json::nlohmann_json)
gloam_header_library(glm::glm)
gloam_header_library(fmt::fmt)
target_compile_definitions(fmt::fmt INTERFACE FMT_HEADER_ONLY=1)
gloam_header_library(spdlog::spdlog)
target_compile_definitions(spdlog::spdlog INTERFACE SPDLOG_HEADER_ONLY=1)
target_link_libraries(spdlog::spdlog INTERFACE fmt::fmt)

# What the web's C++ library lacks of C++20 or of the desktop's headers (<coroutine>, the GL
# loader's and SDL's headers that the renderer names), every library sees first.
include_directories(BEFORE SYSTEM "${PROJECT_SOURCE_DIR}/src/web/compat")
# stb's single-header image reader and writer (the web's picture decoder and PNG writer).
include_directories(SYSTEM "${GLOAM_WEB_DEPS}/include/stb")
add_compile_options("SHELL:-include ${PROJECT_SOURCE_DIR}/src/web/compat/WebCompat.h")
# Game code throws and catches (a missing reference is logged, not fatal): WebAssembly's own
# exceptions, which cost nothing until one is thrown.
add_compile_options(-fwasm-exceptions -Wno-deprecated-experimental-coroutine)
add_link_options(-fwasm-exceptions)
