# Configures a scratch build of the project as a machine with only the build packages would:
# every program found with find_program (hosts, validators, JACK, a virtual display), Python and
# GoogleTest are out of reach. The configure must succeed and name each check it leaves out; with
# ORVANE_REQUIRE_ALL_CHECKS on, the same configure must fail.
#
#   cmake -DSOURCE_DIR=... -DWORK_DIR=... -DGENERATOR=... -DMAKE_PROGRAM=... -DCXX_COMPILER=...
#         -DC_COMPILER=... -DPKG_CONFIG=... -P ConfigureWithoutTools.cmake

# The build tools themselves are handed over by path, so that hiding the program folders hides
# only what the checks look for.
set (hidden_program_folders /usr/bin /bin /usr/sbin /sbin /usr/local/bin /usr/local/sbin)
list (JOIN hidden_program_folders ";" hidden)

function (configure_scratch name require_all result_variable output_variable)
    set (build_dir "${WORK_DIR}/${name}")
    file (REMOVE_RECURSE "${build_dir}")
    execute_process (
        COMMAND "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${build_dir}" -G "${GENERATOR}"
            "-DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}"
            "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}"
            "-DCMAKE_C_COMPILER=${C_COMPILER}"
            "-DPKG_CONFIG_EXECUTABLE=${PKG_CONFIG}"
            -DCMAKE_BUILD_TYPE=Release
            "-DCMAKE_IGNORE_PATH=${hidden}"
            -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON
            -DCMAKE_DISABLE_FIND_PACKAGE_Python3=ON
            -DORVANE_BUILD_TESTS=ON
            -DORVANE_HOST_CHECKS=ON
            -DORVANE_BUILD_BENCHMARKS=OFF
            -DORVANE_REQUIRE_ALL_CHECKS=${require_all}
        RESULT_VARIABLE result
        OUTPUT_VARIABLE output
        ERROR_VARIABLE output)
    set (${result_variable} "${result}" PARENT_SCOPE)
    set (${output_variable} "${output}" PARENT_SCOPE)
endfunction()

configure_scratch (optional OFF result output)
if (NOT result EQUAL 0)
    message (FATAL_ERROR "Configure without the checks' tools failed:\n${output}")
endif()

# Each group of checks says what it leaves out.
string (REGEX MATCHALL "Leaving out [^\n]*" left_out "${output}")
list (JOIN left_out "\n" left_out_text)
message ("${left_out_text}")

foreach (missing "GoogleTest" "xvfb-run" "python3" "lv2_validate" "ardour7-lua" "jackd" "desktop-file-validate")
    string (FIND "${left_out_text}" "${missing}" position)
    if (position EQUAL -1)
        message (FATAL_ERROR "The configure did not say that ${missing} is missing:\n${output}")
    endif()
endforeach()

configure_scratch (required ON result output)
if (result EQUAL 0)
    message (FATAL_ERROR "With ORVANE_REQUIRE_ALL_CHECKS on, the configure succeeded without the checks' tools")
endif()
string (FIND "${output}" "ORVANE_REQUIRE_ALL_CHECKS is on" position)
if (position EQUAL -1)
    message (FATAL_ERROR "With ORVANE_REQUIRE_ALL_CHECKS on, the configure failed for another reason:\n${output}")
endif()

file (REMOVE_RECURSE "${WORK_DIR}")
message ("Configured without the checks' tools; with every check required the configure stops")
