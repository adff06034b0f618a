# The include check on small trees, one file each: every rule it keeps must stop its breach (and
# name the file and line), and what the rules allow must pass. The include cases write an include
# line; the name cases a line of code, with the name the check must report.
#
# Input: -DCHECK=<check_includes.cmake> -DWORK_DIR=<scratch folder>.

cmake_minimum_required(VERSION 3.20)

# file | include | expected: "pass", or the reason the check gives.
set(cases
  "src/bbs/door.cpp|platform/machine/seams.h|door code includes a header behind the platform's face"
  "src/output/pipeline.h|platform/devices/video_model.h|door code includes a header behind the platform's face"
  "src/comm/fossil.cpp|platform/bios/fossil_driver.h|door code includes a header behind the platform's face"
  "src/comm/uart_driver.cpp|../platform/devices/uart8250.h|door code includes a header behind the platform's face"
  "src/text/text.cpp|platform/a_room_to_come/any.h|door code includes a header behind the platform's face"
  "tools/boardtool/attach.cpp|platform/host/presenter.h|door code includes a header behind the platform's face"
  "tests/chat/chat_fixture.cpp|platform/lines/line_backend.h|door code includes a header behind the platform's face"
  "tests/fuzz/telnet_input.cpp|platform/lines/telnet_codec.h|door code includes a header behind the platform's face"
  "tests/support/test_machine.h|platform/machine/seams.h|door code includes a header behind the platform's face"
  "bench/line_bench.cpp|platform/lines/line_backend.h|door code includes a header behind the platform's face"
  "bench/table/echo_server.c|platform/machine/seams.h|door code includes a header behind the platform's face"
  "src/bbs/door.cpp|platform/testing.h|the door kit includes a header meant for tests and tools"
  "src/console/keys.cpp|platform/testing_lines.h|the door kit includes a header meant for tests and tools"
  "src/report/main.cpp|platform/viewer.h|the door kit includes a header meant for tests and tools"
  "src/platform/host/clock.cpp|bbs/door.h|the platform includes door code"
  "src/platform/bios/console.cpp|console/keys.h|the platform includes door code"
  "src/platform/devices/ports.cpp|../../comm/port.h|the platform includes door code"
  "src/platform/machine/seams.h|text/text.h|the platform includes door code"
  "src/platform/testing/testing.cpp|support/test_machine.h|the platform includes door code"
  "src/platform/testing/testing.cpp|boardtool/board_files.h|the platform includes door code"
  "src/platform/bios/console.cpp|platform/console.h|pass"
  "src/platform/bios/console.cpp|platform/devices/video_model.h|pass"
  "src/platform/testing.h|platform/lines/loopback_line.h|pass"
  "tests/platform/line_telnet_test.cpp|platform/lines/telnet_codec.h|pass"
  "src/bbs/door.cpp|platform/console.h|pass"
  "src/comm/port.cpp|platform/ports.h|pass"
  "tests/chat/chat_fixture.cpp|platform/testing.h|pass"
  "tools/boardtool/attach.cpp|platform/viewer.h|pass"
  "bench/console_bench.cpp|platform/testing.h|pass")

set(named "door code names the machine's own namespace")
# file | line of code | the name reported, or "pass"
set(name_cases
  "src/comm/port.cpp|  if (platform::internal::UartOfCom(1)->lcr() & 0x80) return false|platform::internal::UartOfCom"
  "src/bbs/door.cpp|  internal::g_interrupt_flag = false|internal::g_interrupt_flag"
  "src/output/pipeline.cpp|using namespace platform::internal|platform::internal"
  "src/text/text.cpp|namespace platform::internal {|platform::internal"
  "src/console/keys.cpp|namespace internal {|namespace internal"
  "tools/boardtool/attach.cpp|  platform::internal::PresentScreen(true)|platform::internal::PresentScreen"
  "tools/boardtool/main.cpp|  pf::internal::UartOfCom(1)|internal::UartOfCom"
  "tests/chat/chat_fixture.cpp|class Line : public platform::internal::LoopbackLine {}|platform::internal::LoopbackLine"
  "tests/support/device_registers.h|using platform::internal::kUartLsr|platform::internal::kUartLsr"
  "bench/line_bench.cpp|namespace pi = platform::internal|platform::internal"
  "bench/table/echo_server.c|  internal::LinesFlush()|internal::LinesFlush"
  "src/platform/devices/ports.cpp|  if (internal::MasterPic().HasUnmaskedRequest()) ServiceInterrupts()|pass"
  "src/platform/testing.h|using internal::LoopbackLine|pass"
  "tests/platform/uart_model_test.cpp|namespace pi = platform::internal|pass"
  "tests/chat/chat_fixture.cpp|class Line : public platform::testing::LoopbackLine {}|pass"
  "tests/comm/uart_driver_test.cpp|  ::testing::internal::CaptureStderr()|pass"
  "tools/boardtool/attach.cpp|  viewer::PresentScreen(true)  // not platform::internal::PresentScreen|pass"
  "src/output/pipeline.cpp|const int kInternal = internal_count + my_internal::count|pass")

# A folder of this run's own under WORK_DIR: two runs of the suite on one build tree at once do
# not write each other's cases.
string(RANDOM LENGTH 12 run)
set(WORK_DIR "${WORK_DIR}/run-${run}")
file(REMOVE_RECURSE "${WORK_DIR}")

set(failures "")
set(number 0)
# Runs the check over a tree of one file whose fourth line is `line`: with expected "pass" the
# check must pass; otherwise it must fail and report `report` at that file's line 4.
function(check_case file line expected report what)
  math(EXPR n "${number} + 1")
  set(number ${n} PARENT_SCOPE)
  set(tree "${WORK_DIR}/case${n}")
  file(REMOVE_RECURSE "${tree}")
  # Two lines before it, with the characters CMake's lists treat specially, so that the line
  # number the check reports is seen to count every line.
  file(WRITE "${tree}/${file}" "int a[2]; // [\n#define B(x) \\\n  x;\n${line}\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${tree} -DSTAMP=${tree}/stamp -P ${CHECK}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REGEX REPLACE "[ \t\r\n]+" " " err "${err}")
  if(expected STREQUAL "pass")
    if(NOT rc EQUAL 0 OR NOT EXISTS "${tree}/stamp")
      set(failures "${failures}  ${file} ${what}: should pass, failed with: ${err}\n" PARENT_SCOPE)
    endif()
  else()
    string(FIND "${err}" "${file}:4: ${report}" at)
    if(rc EQUAL 0 OR EXISTS "${tree}/stamp" OR at EQUAL -1)
      set(failures "${failures}  ${file} ${what}: should fail with \"${report}\", got (${rc}): ${err}\n" PARENT_SCOPE)
    endif()
  endif()
endfunction()

foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 file)
  list(GET fields 1 header)
  list(GET fields 2 expected)
  check_case("${file}" "#include \"${header}\"" "${expected}" "#include \"${header}\": ${expected}"
    "including ${header}")
endforeach()

foreach(case IN LISTS name_cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 file)
  list(GET fields 1 code)
  list(GET fields 2 expected)
  check_case("${file}" "${code};" "${expected}" "${expected}: ${named}" "with \"${code}\"")
endforeach()

file(REMOVE_RECURSE "${WORK_DIR}")
if(failures)
  message(FATAL_ERROR "The include check is wrong:\n${failures}")
endif()
message(STATUS "The include check: ${number} cases as expected")
