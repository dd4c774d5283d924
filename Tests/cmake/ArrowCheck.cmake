# Configures projects of three folders (Upper above Middle above Lower) that use the build's arrow check: one whose
# arrows all point up, which must configure, and copies of it with one wrong arrow each, which must be refused.
#   cmake -DSOURCE=<project> -DWORK=<folder> -DCOMPILER=<c++ compiler> -P ArrowCheck.cmake

# Every form in which Lower may name Upper's header.
set(every_form "#include <Upper/Upper.h>\n#include \"../Upper/Upper.h\"\n  #include \"Upper/Upper.h\"\n# include \"Upper/Upper.h\"\n")
set(failures 0)

# check(NAME EXPECTED): writes the project from upper_links, middle_links, lower_links (what each folder's
# zindle_library is given) and lower_source, and configures it. EXPECTED is empty when it must configure, else a
# pattern of the refusal.
function(check name expected)
  set(root ${WORK}/${name})
  file(REMOVE_RECURSE ${root})
  file(WRITE ${root}/CMakeLists.txt
    "cmake_minimum_required(VERSION 3.25)\nproject(Arrows LANGUAGES CXX)\ninclude(${SOURCE}/cmake/Zindle.cmake)\n"
    "set(ZINDLE_LAYERS Sources/Upper Sources/Middle Sources/Lower)\n"
    "foreach(folder \${ZINDLE_LAYERS})\n  add_subdirectory(\${folder})\nendforeach()\nzindle_check_include_arrows()\n")
  foreach(folder Upper Middle Lower)
    string(TOLOWER ${folder} layer)
    file(WRITE ${root}/Sources/${folder}/CMakeLists.txt "zindle_library(${${layer}_links})\n")
    file(WRITE ${root}/Sources/${folder}/${folder}.h "#pragma once\n")
    file(WRITE ${root}/Sources/${folder}/${folder}.cpp "${${layer}_source}int ${layer}() { return 0; }\n")
  endforeach()
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${root} -B ${root}/build -DCMAKE_CXX_COMPILER=${COMPILER}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  # The refusal is wrapped into lines: compare with every run of blanks as one space.
  string(REGEX REPLACE "[ \t\r\n]+" " " output "${output}")
  string(REGEX REPLACE "[ \t]+" " " expected "${expected}")
  if(expected STREQUAL "" AND NOT result EQUAL 0)
    message(SEND_ERROR "${name}: refused a project whose arrows all point up: ${output}")
  elseif(NOT expected STREQUAL "" AND (result EQUAL 0 OR NOT output MATCHES "${expected}"))
    message(SEND_ERROR "${name}: expected a refusal matching \"${expected}\", got ${result}: ${output}")
  endif()
endfunction()

set(upper_links "")
set(middle_links "DEPENDS Upper")
set(lower_links "DEPENDS Middle")
set(lower_source "${every_form}")
check(upward "")

set(upper_links "DEPENDS Lower")
check(link_down "Upper links Lower, but Sources/Lower is not above Sources/Upper in ZINDLE_LAYERS")
set(upper_links "")

set(middle_links "PRIVATE Upper")
check(through_private_link "Lower includes Upper's \"#include <Upper/Upper.h>\" but does not link Upper")
set(middle_links "DEPENDS Upper")

set(lower_links "")
string(REPLACE "\n" ";" forms "${every_form}")
foreach(form ${forms})
  if(form STREQUAL "")
    continue()
  endif()
  string(MAKE_C_IDENTIFIER "unlinked${form}" case)
  set(lower_source "${form}\n")
  string(REGEX REPLACE "([][()<>.\\\\\"+*?^$|])" "\\\\\\1" pattern "${form}")
  check(${case} "Lower includes Upper's \"${pattern}\" but does not link Upper")
endforeach()
