# How a folder becomes a library, a program or a test, and the check that keeps the folders' arrows pointing up.

# Folders in the order of design: a library may use only those listed before it.
set(ZINDLE_LAYERS
  Support/Async Support/Text Support/Json Support/Files Support/Net
  sdk/Sources/PlatformSupport sdk/Sources/Regex sdk/Sources/TextNormalization sdk/Sources/JSON sdk/Sources/FFIBuffer
  sdk/Sources/Usage sdk/Sources/ModelStore sdk/Sources/ModelCatalog sdk/Sources/Inference sdk/Sources/AudioIO
  sdk/Sources/Quomi
  Networks/Graph Networks/Parakeet Networks/Whisper Networks/Silero Networks/Chat
  Sources/Platform Sources/Core
  Sources/Linux/Xdg Sources/Linux/X11 Sources/Linux/Wayland Sources/Linux/AtSpi Sources/Linux/Pulse Sources/Linux/DBus
  Sources/Linux/Secrets
  Sources/Storage runner/Sources/Bench Sources/Account
  Sources/Cleanup/Rules Sources/Cleanup/Prompts Sources/Cleanup/Guards Sources/Cleanup/Cloud Sources/Cleanup/Pipeline
  Sources/Input Sources/Insertion Sources/Speech/Cloud Sources/Speech/Streaming Sources/Speech/Local Sources/Feedback
  Sources/Commands/Files Sources/Commands/Device Sources/Commands/AppControl Sources/Commands/Cloud
  Sources/Comparison Sources/AppStore Sources/Kit Sources/Hub Sources/Views Sources/Verification
  Sources/ZindleApp)

set(ZINDLE_PCH_HEADERS <algorithm> <chrono> <coroutine> <functional> <memory> <optional> <span> <string> <vector>
  <QtCore/QByteArray> <QtCore/QObject> <QtCore/QString> <QtCore/QStringList> <QtCore/QTimer> <QtCore/QUuid>)
set(ZINDLE_PCH_WIDGET_HEADERS <QtGui/QPainter> <QtWidgets/QWidget> <QtWidgets/QLabel> <QtWidgets/QBoxLayout>
  <QtWidgets/QPushButton>)

# "Support/Async" -> "Support.Async", "Sources/Cleanup/Rules" -> "Cleanup.Rules", "sdk/Sources/Quomi" -> "sdk.Quomi".
function(_zindle_folder_names folder out_target out_include_root out_prefix)
  if(folder MATCHES "^Sources/(.*)$")
    set(prefix ${CMAKE_MATCH_1})
    set(root ${PROJECT_SOURCE_DIR}/Sources)
    string(REPLACE "/" "." target ${prefix})
  elseif(folder MATCHES "^(sdk|runner)/Sources/(.*)$")
    set(prefix ${CMAKE_MATCH_2})
    set(root ${PROJECT_SOURCE_DIR}/${CMAKE_MATCH_1}/Sources)
    set(target ${CMAKE_MATCH_1}.${CMAKE_MATCH_2})
  else()
    set(prefix ${folder})
    set(root ${PROJECT_SOURCE_DIR})
    string(REPLACE "/" "." target ${folder})
  endif()
  set(${out_target} ${target} PARENT_SCOPE)
  set(${out_include_root} ${root} PARENT_SCOPE)
  set(${out_prefix} ${prefix} PARENT_SCOPE)
endfunction()

function(_zindle_use_pch target widgets)
  if(NOT ZINDLE_PCH)
    return()
  endif()
  set(headers ${ZINDLE_PCH_HEADERS})
  if(widgets)
    list(APPEND headers ${ZINDLE_PCH_WIDGET_HEADERS})
  endif()
  target_precompile_headers(${target} PRIVATE ${headers})
  get_target_property(sources ${target} SOURCES)
  list(FILTER sources INCLUDE REGEX "\\.c$")
  if(sources)
    set_source_files_properties(${sources} TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  endif()
endfunction()

function(_zindle_common target)
  target_compile_options(${target} PRIVATE ${ZINDLE_WARNINGS})
  target_compile_definitions(${target} PRIVATE QT_NO_KEYWORDS QT_NO_CAST_FROM_ASCII QT_NO_NARROWING_CONVERSIONS_IN_CONNECT)
endfunction()

# zindle_library([DEPENDS targets...] [PRIVATE targets...] [WIDGETS])
# Makes the current folder one static library of every source in it. Zindle libraries among the dependencies
# must come from folders above this one in ZINDLE_LAYERS.
function(zindle_library)
  cmake_parse_arguments(ARG "WIDGETS" "" "DEPENDS;PRIVATE" ${ARGN})
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  _zindle_folder_names(${folder} target root prefix)
  file(GLOB sources CONFIGURE_DEPENDS *.cpp *.c *.h)
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${root})
  target_link_libraries(${target} PUBLIC ${ARG_DEPENDS} PRIVATE ${ARG_PRIVATE})
  if(ARG_WIDGETS)
    target_link_libraries(${target} PUBLIC Qt6::Widgets)
  endif()
  set_target_properties(${target} PROPERTIES AUTOMOC ON ZINDLE_FOLDER ${folder} ZINDLE_PREFIX ${prefix})
  _zindle_common(${target})
  _zindle_use_pch(${target} "${ARG_WIDGETS}")
  set_property(GLOBAL APPEND PROPERTY ZINDLE_LIBRARIES ${target})
endfunction()

# zindle_program(NAME [DEPENDS targets...]): a program of every source in the current folder.
function(zindle_program name)
  cmake_parse_arguments(ARG "WIDGETS" "" "DEPENDS" ${ARGN})
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  _zindle_folder_names(${folder} target root prefix)
  file(GLOB sources CONFIGURE_DEPENDS *.cpp *.h)
  add_executable(${name} ${sources})
  target_include_directories(${name} PRIVATE ${root})
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS})
  set_target_properties(${name} PROPERTIES AUTOMOC ON ZINDLE_FOLDER ${folder} ZINDLE_PREFIX ${prefix})
  _zindle_common(${name})
  _zindle_use_pch(${name} "${ARG_WIDGETS}")
  set_property(GLOBAL APPEND PROPERTY ZINDLE_LIBRARIES ${name})
endfunction()

# zindle_test([NAME name] [SOURCES files...] [DEPENDS targets...] [LABELS labels...] [WIDGETS] [DESKTOP])
# A GoogleTest program for the current folder of Tests/, labelled with the folder it mirrors ("Support", "Core",
# "sdk"...). Without SOURCES it takes every source in the folder. DESKTOP runs the whole program, once, on a private
# headless desktop (WAYLAND: on a private KWin Wayland session); otherwise each test case is a test of its own.
# The label "Runtime" marks programs that run networks on the inference runtime. The runtime opens its device
# plug-ins with RTLD_DEEPBIND, which the sanitizers' runtimes refuse (the program aborts at the first network), so
# a sanitized run leaves these out, and the tests of published models, which run networks too, with them.
function(zindle_test)
  cmake_parse_arguments(ARG "WIDGETS;DESKTOP;WAYLAND" "NAME" "SOURCES;DEPENDS;LABELS" ${ARGN})
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR}/Tests ${CMAKE_CURRENT_SOURCE_DIR})
  string(REGEX MATCH "^[^/]+" label ${folder})
  if(NOT ARG_NAME)
    string(REPLACE "/" "" ARG_NAME ${folder})
    string(APPEND ARG_NAME Tests)
  endif()
  if(NOT ARG_SOURCES)
    file(GLOB ARG_SOURCES CONFIGURE_DEPENDS *.cpp *.h)
  endif()
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  if(ARG_WIDGETS OR ARG_DESKTOP)
    set(main TestMain.Widgets)
  else()
    set(main TestMain.Core)
  endif()
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_DEPENDS} ${main} TestDoubles GTest::gtest GTest::gmock)
  set_target_properties(${ARG_NAME} PROPERTIES AUTOMOC ON RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_compile_options(${ARG_NAME} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:SHELL:-include ${PROJECT_SOURCE_DIR}/Tests/Doubles/QtPrinters.h>")
  _zindle_common(${ARG_NAME})
  _zindle_use_pch(${ARG_NAME} "${ARG_WIDGETS}")
  set(labels ${label} ${ARG_LABELS})
  # The programs that a sanitized run builds: all but those of the desktop, published models and the runtime.
  if(NOT ARG_DESKTOP AND NOT "Models" IN_LIST ARG_LABELS AND NOT "Runtime" IN_LIST ARG_LABELS)
    set_property(GLOBAL APPEND PROPERTY ZINDLE_SANITIZED_TESTS ${ARG_NAME})
  endif()
  set(environment "ZINDLE_SOURCE_DIR=${PROJECT_SOURCE_DIR}" "ZINDLE_BINARY_DIR=${CMAKE_BINARY_DIR}")
  # llama.cpp's OpenMP threads spin at each barrier, and beside other tests they starve one another (a cleanup
  # warm-up took 363 s in place of 20 s): in tests of published models they wait passively.
  if("Models" IN_LIST ARG_LABELS)
    list(APPEND environment "OMP_WAIT_POLICY=passive")
  endif()
  if(ARG_WAYLAND)
    set(ARG_DESKTOP ON)
    set(session headless-kwin)
  else()
    set(session headless-desktop)
  endif()
  if(ARG_DESKTOP)
    add_test(NAME ${ARG_NAME} COMMAND ${PROJECT_SOURCE_DIR}/scripts/${session} $<TARGET_FILE:${ARG_NAME}>)
    # Alone: these drive real programs whose start-up and focus changes slow down under a loaded machine.
    set_tests_properties(${ARG_NAME} PROPERTIES LABELS "${labels}" ENVIRONMENT "${environment}" TIMEOUT 600
      RUN_SERIAL TRUE)
  else()
    # gtest_discover_tests writes each item of a property's list as an argument of its own, so a second label would
    # be read as the name of another property. The lists are set instead by a script that runs after discovery.
    gtest_discover_tests(${ARG_NAME} DISCOVERY_MODE PRE_TEST)
    # Tests of published models run them on every core (a chat model on eight threads, the inference runtime on
    # all), against limits that the program itself sets: a cleanup's reply, its long prompt's evaluation included,
    # must end within 15 s, and a first cleanup evaluates a prompt of some 2,700 tokens within it. Beside other tests
    # the program's cleanups passed that limit, so these run alone.
    set(models "")
    if("Models" IN_LIST ARG_LABELS)
      set(models " RUN_SERIAL TRUE")
    endif()
    set(properties ${CMAKE_CURRENT_BINARY_DIR}/${ARG_NAME}_properties.cmake)
    file(WRITE ${properties} "foreach(test \${${ARG_NAME}_TESTS})\n"
      "  set_tests_properties(\${test} PROPERTIES LABELS \"${labels}\"\n"
      "    ENVIRONMENT \"${environment};QT_QPA_PLATFORM=offscreen\"${models})\n"
      "endforeach()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${properties})
  endif()
endfunction()

# The build refuses an arrow that points down or sideways. A library or program may link only libraries of the
# folders listed before its own in ZINDLE_LAYERS, and each of its includes, in whatever form it is written, must
# name its own folder or a library that it reaches through its own links and, beyond them, their public links.
function(zindle_check_include_arrows)
  get_property(targets GLOBAL PROPERTY ZINDLE_LIBRARIES)
  foreach(target ${targets})
    get_target_property(prefix ${target} ZINDLE_PREFIX)
    get_target_property(folder ${target} ZINDLE_FOLDER)
    set(prefix_of_${prefix} ${target})
    set(folder_of_${folder} ${target})
  endforeach()
  foreach(target ${targets})
    _zindle_check_layers(${target})
    _zindle_reachable(${target} reachable)
    get_target_property(folder ${target} ZINDLE_FOLDER)
    file(GLOB files ${PROJECT_SOURCE_DIR}/${folder}/*.cpp ${PROJECT_SOURCE_DIR}/${folder}/*.c
      ${PROJECT_SOURCE_DIR}/${folder}/*.h)
    foreach(file ${files})
      file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
      foreach(line ${includes})
        _zindle_include_owner(${file} "${line}" owner)
        if(owner AND NOT owner STREQUAL target AND NOT owner IN_LIST reachable)
          message(FATAL_ERROR "${file}: ${target} includes ${owner}'s \"${line}\" but does not link ${owner}")
        endif()
      endforeach()
    endforeach()
  endforeach()
endfunction()

# Refuses a link to a library whose folder is not listed before the linking one's in ZINDLE_LAYERS.
function(_zindle_check_layers target)
  get_target_property(folder ${target} ZINDLE_FOLDER)
  list(FIND ZINDLE_LAYERS ${folder} own)
  if(own EQUAL -1)
    message(FATAL_ERROR "${target}'s folder ${folder} is missing from ZINDLE_LAYERS")
  endif()
  get_target_property(links ${target} LINK_LIBRARIES)
  foreach(link ${links})
    if(NOT TARGET ${link})
      continue()
    endif()
    get_target_property(linked ${link} ZINDLE_FOLDER)
    if(NOT linked)
      continue()
    endif()
    list(FIND ZINDLE_LAYERS ${linked} index)
    if(NOT index LESS own)
      message(FATAL_ERROR "${target} links ${link}, but ${linked} is not above ${folder} in ZINDLE_LAYERS")
    endif()
  endforeach()
endfunction()

# The library whose folder an include line names, or nothing when it names none of ours. A quoted include that
# exists beside the including file is found there first, as the compiler does (`"../Core/x.h"`, `"x.h"`); every
# other include names a library by the folder it starts with (`"Core/x.h"`, `<Core/x.h>`).
function(_zindle_include_owner file line out)
  string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*([<\"])([^>\"]*).*" "\\1;\\2" parts "${line}")
  list(GET parts 0 delimiter)
  list(GET parts 1 path)
  cmake_path(GET file PARENT_PATH directory)
  set(owner "")
  if(delimiter STREQUAL "\"" AND EXISTS "${directory}/${path}")
    cmake_path(SET beside NORMALIZE "${directory}/${path}")
    cmake_path(GET beside PARENT_PATH included)
    file(RELATIVE_PATH included ${PROJECT_SOURCE_DIR} ${included})
    if(DEFINED folder_of_${included})
      set(owner ${folder_of_${included}})
    endif()
  else()
    cmake_path(SET path NORMALIZE "${path}")
    cmake_path(GET path PARENT_PATH included)
    if(included AND DEFINED prefix_of_${included})
      set(owner ${prefix_of_${included}})
    endif()
  endif()
  set(${out} "${owner}" PARENT_SCOPE)
endfunction()

# What a target reaches: every library it links itself, public or private, and from each of them on only what
# that one links publicly. A static library's private links show among its interface links as $<LINK_ONLY:...>,
# which names no target and so is not followed.
function(_zindle_reachable target out)
  set(seen)
  get_target_property(queue ${target} LINK_LIBRARIES)
  while(queue)
    list(POP_FRONT queue current)
    if(NOT TARGET ${current} OR current IN_LIST seen)
      continue()
    endif()
    get_target_property(imported ${current} IMPORTED)
    if(imported)
      continue()
    endif()
    list(APPEND seen ${current})
    get_target_property(interface ${current} INTERFACE_LINK_LIBRARIES)
    if(interface)
      list(APPEND queue ${interface})
    endif()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()
