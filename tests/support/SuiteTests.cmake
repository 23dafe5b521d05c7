# Registers one test per GoogleTest suite of a test program, named "<Suite>.*" and running
# "--gtest_filter=<Suite>.*" in one process (TestFoldersMain.cpp still gives each test its own
# folders). Run by ctest before the tests (as gtest_discover_tests does in PRE_TEST mode), with
# TEST_EXECUTABLE, TEST_EXECUTOR, TEST_TIMEOUT, TEST_LABELS, DISCOVERY_TIMEOUT and CTEST_FILE set.

execute_process(
    COMMAND ${TEST_EXECUTOR} "${TEST_EXECUTABLE}" --gtest_list_tests
    TIMEOUT ${DISCOVERY_TIMEOUT}
    OUTPUT_VARIABLE output
    ERROR_VARIABLE errors
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "Listing the tests of ${TEST_EXECUTABLE} failed (${result}):\n${output}\n${errors}")
endif()

set(script "")
string(REPLACE "\n" ";" lines "${output}")
foreach(line IN LISTS lines)
    # Suites stand at the start of a line and end with "."; typed suites add "  # TypeParam = ...".
    if(line MATCHES "^([A-Za-z_][A-Za-z0-9_/]*)\\.( .*)?$")
        set(suite "${CMAKE_MATCH_1}")
        set(name "${suite}.*")
        set(command "")
        foreach(part IN LISTS TEST_EXECUTOR)
            string(APPEND command " [==[${part}]==]")
        endforeach()
        string(APPEND script
            "add_test([==[${name}]==]${command} [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${name}]==])\n"
            "set_tests_properties([==[${name}]==] PROPERTIES TIMEOUT ${TEST_TIMEOUT}")
        if(TEST_LABELS)
            string(APPEND script " LABELS [==[${TEST_LABELS}]==]")
        endif()
        if(suite MATCHES "^DISABLED_")
            string(APPEND script " DISABLED TRUE")
        endif()
        string(APPEND script ")\n")
    endif()
endforeach()
file(WRITE "${CTEST_FILE}" "${script}")
