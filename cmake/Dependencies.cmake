# Every outside library, found in one place. Debian's packages come through CMake or pkg-config; the model runtimes
# come from the per-user folder that scripts/setup fills (see scripts/common.sh).

if(DEFINED ENV{ZINDLE_DEPENDENCIES})
  set(ZINDLE_DEPENDENCIES_DIR $ENV{ZINDLE_DEPENDENCIES})
elseif(DEFINED ENV{XDG_CACHE_HOME})
  set(ZINDLE_DEPENDENCIES_DIR $ENV{XDG_CACHE_HOME}/zindle-build)
else()
  set(ZINDLE_DEPENDENCIES_DIR $ENV{HOME}/.cache/zindle-build)
endif()
set(ZINDLE_DEPENDENCIES_DIR ${ZINDLE_DEPENDENCIES_DIR} CACHE PATH "Where scripts/setup put the model runtimes and the typeface")

set(ZINDLE_OPENVINO_DIR ${ZINDLE_DEPENDENCIES_DIR}/openvino-${ZINDLE_OPENVINO_VERSION}/openvino)
set(ZINDLE_LLAMA_DIR ${ZINDLE_DEPENDENCIES_DIR}/llama-${ZINDLE_LLAMA_VERSION})
set(ZINDLE_SILERO_DIR ${ZINDLE_DEPENDENCIES_DIR}/silero-${ZINDLE_SILERO_VERSION}/silero_vad/data)
set(ZINDLE_GEIST_DIR ${ZINDLE_DEPENDENCIES_DIR}/geist-${ZINDLE_GEIST_VERSION})
# The symbols of the interface, from Debian's bootstrap-icons package.
set(ZINDLE_ICONS_DIR /usr/share/bootstrap-icons/svg CACHE PATH "Where the interface's symbol files are")

find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Network WebSockets DBus Svg Concurrent Test)
find_package(ICU REQUIRED COMPONENTS uc i18n data)
find_package(OpenSSL REQUIRED)
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(PULSE REQUIRED IMPORTED_TARGET libpulse)
pkg_check_modules(SECRET REQUIRED IMPORTED_TARGET libsecret-1)
pkg_check_modules(ATSPI REQUIRED IMPORTED_TARGET atspi-2 gobject-2.0)
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11 xi xtst xfixes xext)
pkg_check_modules(WAYLAND_CLIENT REQUIRED IMPORTED_TARGET wayland-client)
pkg_check_modules(XKBCOMMON REQUIRED IMPORTED_TARGET xkbcommon)
find_program(WAYLAND_SCANNER wayland-scanner REQUIRED)
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libswresample libavutil)

find_package(OpenVINO REQUIRED COMPONENTS Runtime PATHS ${ZINDLE_OPENVINO_DIR}/cmake NO_DEFAULT_PATH)
find_package(llama CONFIG QUIET PATHS ${ZINDLE_LLAMA_DIR} NO_DEFAULT_PATH)
if(NOT llama_FOUND)
  message(FATAL_ERROR "llama.cpp is missing from ${ZINDLE_LLAMA_DIR}; run scripts/setup.")
endif()

if(ZINDLE_TESTS)
  find_package(GTest REQUIRED)
  find_package(benchmark REQUIRED)
  include(GoogleTest)
endif()
