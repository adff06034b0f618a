# Keeps the platform's face: run by the build (cmake -P) over every source file.
#   - door code (src/ outside src/platform, tools/, tests/ outside tests/platform, bench/)
#     includes of the platform only its face, the headers platform/*.h: a header in one of the
#     rooms beneath (platform/devices/, platform/lines/, ...) is the machine's own. Door code
#     reaches behind the face only through platform/testing.h (tests and benchmarks) or
#     platform/viewer.h (boardtool attach);
#   - the door kit itself (src/ outside src/platform) includes neither of those two;
#   - door code names nothing of the machine's own namespace, platform::internal (outside
#     comments): the kit and the tools do not use the machine's pieces at all, tests and
#     benchmarks use the names platform/testing.h hands out in platform::testing, boardtool
#     attach those platform/viewer.h hands out in platform::viewer;
#   - src/platform includes nothing of the door, the tools or the tests.
# Every breach is listed with its file and line; then the build fails.
#
# Input: -DSOURCE_DIR=<tree> -DSTAMP=<file touched when the tree is clean>.

cmake_minimum_required(VERSION 3.20)

set(door_dirs bbs chat comm console door input output report supervision text)
list(JOIN door_dirs "|" door_alternatives)
set(platform_breach_regex "^(\\.\\./)*(${door_alternatives}|boardtool|support)/")
set(include_regex "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"]")
# A name of the machine's own namespace: platform::internal, a name qualified with internal::
# (however reached: an alias, a using-directive), or the namespace opened again. GoogleTest's
# testing::internal is not the machine's and is taken out first.
set(internal_name_regex
  "platform::internal(::[A-Za-z0-9_]*)?([^A-Za-z0-9_:]|$)|(^|[^A-Za-z0-9_])internal::[A-Za-z0-9_]*|namespace[ \t]+internal([^A-Za-z0-9_]|$)")

file(GLOB_RECURSE candidates RELATIVE "${SOURCE_DIR}"
  "${SOURCE_DIR}/src/*.h" "${SOURCE_DIR}/src/*.cpp"
  "${SOURCE_DIR}/tools/*.h" "${SOURCE_DIR}/tools/*.cpp"
  "${SOURCE_DIR}/tests/*.h" "${SOURCE_DIR}/tests/*.cpp"
  "${SOURCE_DIR}/bench/*.h" "${SOURCE_DIR}/bench/*.cpp" "${SOURCE_DIR}/bench/*.c")

set(breaches "")
foreach(file IN LISTS candidates)
  if(file MATCHES "^src/platform/")
    set(kind platform)
  elseif(file MATCHES "^tests/platform/")
    set(kind platform_test)
  elseif(file MATCHES "^src/")
    set(kind kit)
  else()
    set(kind door)
  endif()
  if(kind STREQUAL "platform_test")
    continue()
  endif()

  # One list item per line: the characters that CMake's lists treat specially are blanked first
  # (none of them can be part of an include line's header name).
  file(READ "${SOURCE_DIR}/${file}" text)
  string(REGEX REPLACE "[][;\\]" " " text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  # Only door code whose text mentions the namespace at all has its lines looked at for it.
  set(check_names OFF)
  if(NOT kind STREQUAL "platform")
    string(FIND "${text}" "internal" at)
    if(NOT at EQUAL -1)
      set(check_names ON)
    endif()
  endif()
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(check_names)
      string(REGEX REPLACE "//.*" "" code "${line}")
      string(REPLACE "testing::internal::" "" code "${code}")
      string(REGEX MATCH "${internal_name_regex}" name "${code}")
      if(name)
        string(REGEX REPLACE "^[^A-Za-z]+|[^A-Za-z0-9_]+$" "" name "${name}")
        string(APPEND breaches "  ${file}:${number}: ${name}: door code names the machine's own namespace\n")
      endif()
    endif()
    if(NOT line MATCHES "${include_regex}")
      continue()
    endif()
    set(header "${CMAKE_MATCH_1}")
    set(why "")
    if(kind STREQUAL "platform")
      if(header MATCHES "${platform_breach_regex}")
        set(why "the platform includes door code")
      endif()
    elseif(header MATCHES "(^|/)platform/[^/]+/")
      set(why "door code includes a header behind the platform's face")
    elseif(kind STREQUAL "kit" AND header MATCHES "^platform/(testing[a-z_]*|viewer)\\.h$")
      set(why "the door kit includes a header meant for tests and tools")
    endif()
    if(why)
      string(APPEND breaches "  ${file}:${number}: #include \"${header}\": ${why}\n")
    endif()
  endforeach()
endforeach()

if(breaches)
  message(FATAL_ERROR "Include rules broken:\n${breaches}")
endif()
file(TOUCH "${STAMP}")
