# The checks beyond the test suites need tools that a machine with only the build packages lacks
# (hosts, a JACK server, validators, a virtual display). Configure leaves out each check whose
# tool is missing, with one line saying which, so a plain build configures anywhere. CI turns on
# ORVANE_REQUIRE_ALL_CHECKS, so that a missing tool fails there instead of a check going quietly.

option (ORVANE_REQUIRE_ALL_CHECKS "Fail the configure when a tool that a check needs is missing, instead of leaving the check out" OFF)

# orvane_check_missing ("<what is missing>" "<the checks that need it>")
#   Stops the configure when every check is required; otherwise says what is left out.
function (orvane_check_missing what checks)
    if (ORVANE_REQUIRE_ALL_CHECKS)
        message (FATAL_ERROR "${what} not found, needed for ${checks} (ORVANE_REQUIRE_ALL_CHECKS is on)")
    endif()
    message (STATUS "Leaving out ${checks}: ${what} not found")
endfunction()

# orvane_find_check_tool (<variable> <program> "<the checks that need it>")
#   find_program for a check's tool: <variable> holds its path, or is false when it is missing
#   (after orvane_check_missing has had its say).
function (orvane_find_check_tool variable program checks)
    find_program (${variable} ${program})
    if (NOT ${variable})
        orvane_check_missing ("${program}" "${checks}")
    endif()
endfunction()

# orvane_find_check_tools (<result-variable> "<the checks that need them>" <variable> <program> ...)
#   Finds every tool of a group of checks in one go; <result-variable> is true when all are there.
function (orvane_find_check_tools result checks)
    set (missing)
    set (pairs ${ARGN})
    while (pairs)
        list (POP_FRONT pairs variable program)
        find_program (${variable} ${program})
        if (NOT ${variable})
            list (APPEND missing ${program})
        endif()
    endwhile()

    if (missing)
        list (JOIN missing ", " missing_text)
        orvane_check_missing ("${missing_text}" "${checks}")
        set (${result} FALSE PARENT_SCOPE)
    else()
        set (${result} TRUE PARENT_SCOPE)
    endif()
endfunction()

# orvane_add_gtest_suite (<target> TIMEOUT <seconds> LABEL <label> [WINE_EXCLUDE <tests>]): registers a GoogleTest
# executable with CTest, one CTest test per GoogleTest test. A cross-build runs each suite whole,
# once, under the cross emulator (Wine): one Wine start for a suite rather than one for each of
# its hundreds of tests, and none while building.
# WINE_EXCLUDE names GoogleTest tests (a negative filter) that the run under Wine leaves out.
function (orvane_add_gtest_suite target)
    cmake_parse_arguments (PARSE_ARGV 1 suite "" "TIMEOUT;LABEL;WINE_EXCLUDE" "")
    if (CMAKE_CROSSCOMPILING)
        set (filter)
        if (suite_WINE_EXCLUDE)
            set (filter "--gtest_filter=-${suite_WINE_EXCLUDE}")
        endif()
        add_test (NAME ${target} COMMAND ${target} ${filter})
        set_tests_properties (${target} PROPERTIES TIMEOUT 900 LABELS ${suite_LABEL}
                              FAIL_REGULAR_EXPRESSION "Leaked objects detected")
    else()
        include (GoogleTest)
        gtest_discover_tests (${target} DISCOVERY_TIMEOUT 60
                              PROPERTIES TIMEOUT ${suite_TIMEOUT} FAIL_REGULAR_EXPRESSION "Leaked objects detected"
                                         LABELS ${suite_LABEL})
    endif()
endfunction()

# orvane_test_path (<variable> <path>): a folder or file of the build machine as the built tests
# see it. A Windows cross-build's tests run under Wine, whose drive Z: is the Linux root.
function (orvane_test_path variable path)
    if (WIN32 AND CMAKE_CROSSCOMPILING)
        set (${variable} "Z:${path}" PARENT_SCOPE)
    else()
        set (${variable} "${path}" PARENT_SCOPE)
    endif()
endfunction()
