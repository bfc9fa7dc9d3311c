# Runs the state fuzzer for SECONDS on a copy of the seed corpus. Any crash, sanitizer report or
# input that takes longer than 5 s fails the run; the input is left in WORK_DIR/artifacts.
file (REMOVE_RECURSE "${WORK_DIR}")
file (MAKE_DIRECTORY "${WORK_DIR}/artifacts")
file (COPY "${SEEDS}/" DESTINATION "${WORK_DIR}/corpus")

execute_process (
    COMMAND "${FUZZER}" "${WORK_DIR}/corpus"
        -dict=${DICTIONARY} -max_total_time=${SECONDS} -timeout=5 -max_len=8192 -print_final_stats=1
        -artifact_prefix=${WORK_DIR}/artifacts/
    RESULT_VARIABLE result)

if (NOT result EQUAL 0)
    message (FATAL_ERROR "state fuzzer failed (${result}); inputs in ${WORK_DIR}/artifacts")
endif()
