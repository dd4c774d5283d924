# What `cmake --install` and the Debian package put where a Linux desktop expects it: the two programs in bin/, the
# model runtimes' libraries in lib/zindle (which the programs find through their run path), the model manifest, the
# speech detector and the third-party notices in share/zindle, and the desktop entry and icon.

set(ZINDLE_PRIVATE_LIBRARIES lib/zindle)
# OpenVINO 2026.5.1 names its libraries .so.2651.
string(REGEX REPLACE "^20([0-9][0-9])\\.([0-9]+)\\.([0-9]+)$" "\\1\\2\\3" ZINDLE_OPENVINO_SOVERSION ${ZINDLE_OPENVINO_VERSION})
set_target_properties(Zindle QuomiCompare PROPERTIES INSTALL_RPATH "$ORIGIN/../${ZINDLE_PRIVATE_LIBRARIES}")
install(TARGETS Zindle QuomiCompare RUNTIME DESTINATION bin)

# The runtimes' libraries under the names the programs and each other ask for. OpenVINO finds its CPU plug-in and
# the readers of its model formats beside itself.
set(openvino_libraries libopenvino.so.${ZINDLE_OPENVINO_SOVERSION} libopenvino_intel_cpu_plugin.so
  libopenvino_ir_frontend.so.${ZINDLE_OPENVINO_SOVERSION} libopenvino_onnx_frontend.so.${ZINDLE_OPENVINO_SOVERSION}
  libtbb.so.12)
list(TRANSFORM openvino_libraries PREPEND ${ZINDLE_OPENVINO_DIR}/libs/)
set(llama_libraries libllama.so.1 libggml.so.1 libggml-base.so.1)
list(TRANSFORM llama_libraries PREPEND ${ZINDLE_LLAMA_DIR}/lib/)
install(FILES ${openvino_libraries} ${llama_libraries} DESTINATION ${ZINDLE_PRIVATE_LIBRARIES})

# The notices, which the general page opens as the acknowledgements: our list of credits, then each licence that
# travels with the program, in full.
file(READ ${PROJECT_SOURCE_DIR}/Resources/desktop/ThirdPartyNotices.txt.in notices_text)
string(CONFIGURE "${notices_text}" notices_text @ONLY)
foreach(licence
    "OpenVINO Runtime and oneTBB|${ZINDLE_OPENVINO_DIR}/../openvino-${ZINDLE_OPENVINO_VERSION}.dist-info/licenses/LICENSE"
    "llama-cpp-python and llama.cpp|${ZINDLE_LLAMA_DIR}/llama_cpp_python-${ZINDLE_LLAMA_VERSION}.dist-info/licenses/LICENSE.md"
    "Silero VAD|${ZINDLE_SILERO_DIR}/../../silero_vad-${ZINDLE_SILERO_VERSION}.dist-info/licenses/LICENSE"
    "Geist|${ZINDLE_GEIST_DIR}/package/fontpkg_geist/LICENSE"
    "Bootstrap Icons|${ZINDLE_ICONS_DIR}/../../doc/bootstrap-icons/copyright")
  string(REPLACE "|" ";" licence "${licence}")
  list(GET licence 0 title)
  list(GET licence 1 file)
  file(READ ${file} text)
  string(APPEND notices_text "\n==== ${title} ====\n\n${text}\n")
endforeach()
set(notices ${CMAKE_BINARY_DIR}/share/zindle/ThirdPartyNotices.txt)
# Written through a copy, so that a configure that changes nothing leaves the file and its time alone.
file(WRITE ${CMAKE_BINARY_DIR}/CMakeFiles/ThirdPartyNotices.txt "${notices_text}")
configure_file(${CMAKE_BINARY_DIR}/CMakeFiles/ThirdPartyNotices.txt ${notices} COPYONLY)
install(FILES ${notices} DESTINATION share/zindle)

install(FILES ${PROJECT_SOURCE_DIR}/Resources/desktop/com.tarnwick.Zindle.desktop DESTINATION share/applications)
install(FILES ${PROJECT_SOURCE_DIR}/Resources/desktop/zindle.svg DESTINATION share/icons/hicolor/scalable/apps)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zindle)
set(CPACK_PACKAGE_VENDOR "The Zindle developers")
set(CPACK_PACKAGE_CONTACT "The Zindle developers <zindle@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Dictation: hold a key, speak, and clean text appears in the focused app")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_STRIP_FILES ON)
# The system libraries the programs link to, as dpkg-shlibdeps finds them; the runtimes in lib/zindle are our own.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/_CPack_Packages/Linux/DEB/${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-Linux/usr/${ZINDLE_PRIVATE_LIBRARIES})
include(CPack)
