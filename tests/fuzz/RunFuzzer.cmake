# Replays every seed (each past finding is one) and then fuzzes RUNS inputs from a fixed SEED, on
# a copy of the seed corpus, so a given commit always explores the same inputs and always gives
# the same answer. Open-ended fuzzing, which looks for new findings, is scripts/fuzz-state.sh.
# Any crash, sanitizer report or input slower than the generous timeout fails the run; the input
# is left in WORK_DIR/artifacts.
file (REMOVE_RECURSE "${WORK_DIR}")
file (MAKE_DIRECTORY "${WORK_DIR}/artifacts")
file (COPY "${SEEDS}/" DESTINATION "${WORK_DIR}/corpus")

# Two more things make a run repeatable. Address-space randomisation off: the fuzzer learns from
# the values the code compares, and some of them are addresses. No reloading of the corpus
# directory on a timer: what a reload finds depends on how far the run has got by then.
find_program (SETARCH setarch REQUIRED)
cmake_host_system_information (RESULT architecture QUERY OS_PLATFORM)

execute_process (
    COMMAND "${SETARCH}" "${architecture}" --addr-no-randomize "${FUZZER}" "${WORK_DIR}/corpus"
        -dict=${DICTIONARY} -seed=${SEED} -runs=${RUNS} -reload=0 -timeout=${TIMEOUT} -max_len=${MAX_LEN}
        -print_final_stats=1 -artifact_prefix=${WORK_DIR}/artifacts/
    RESULT_VARIABLE result)

if (NOT result EQUAL 0)
    message (FATAL_ERROR "state fuzzer failed (${result}); inputs in ${WORK_DIR}/artifacts")
endif()
