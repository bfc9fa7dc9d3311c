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
