# Replays every seed (each past finding is one) and then fuzzes RUNS inputs from a fixed SEED, on
# a copy of the seed corpus, so a given commit always explores the same inputs and always gives
# the same answer. Open-ended fuzzing, which looks for new findings, is scripts/fuzz-state.sh.
# Any crash, sanitizer report or input slower than the generous timeout fails the run; the input
# is left in WORK_DIR/artifacts.
file (REMOVE_RECURSE "${WORK_DIR}")
file (MAKE_DIRECTORY "${WORK_DIR}/artifacts")
file (COPY "${SEEDS}/" DESTINATION "${WORK_DIR}/corpus")

if (EXTRA_SEEDS AND IS_DIRECTORY "${EXTRA_SEEDS}")
    file (COPY "${EXTRA_SEEDS}/" DESTINATION "${WORK_DIR}/corpus")
endif()

# Two more things make a run repeatable. Address-space randomisation off: the fuzzer learns from
# the values the code compares, and some of them are addresses. No reloading of the corpus
# directory on a timer: what a reload finds depends on how far the run has got by then.
find_program (SETARCH setarch REQUIRED)
cmake_host_system_information (RESULT architecture QUERY OS_PLATFORM)

execute_process (
    COMMAND "${SETARCH}" "${architecture}" --addr-no-randomize "${FUZZER}" "${WORK_DIR}/corpus"
        -dict=${DICTIONARY} -seed=${SEED} -runs=${RUNS} -reload=0 -timeout=${TIMEOUT} -max_len=${MAX_LEN}
        -print_final_stats=1 -artifact_prefix=${WORK_DIR}/artifacts/
    OUTPUT_FILE "${WORK_DIR}/fuzzer.log"
    ERROR_FILE "${WORK_DIR}/fuzzer.log"
    RESULT_VARIABLE result)

# The figures of the run, the same for every run of the same commit: inputs, coverage, corpus.
file (STRINGS "${WORK_DIR}/fuzzer.log" figures REGEX "(INITED|DONE) |^stat::(number_of_executed_units|new_units_added)")
string (REGEX REPLACE " (exec/s|rss): [0-9]+(Mb)?" "" figures "${figures}")
string (REPLACE ";" "\n" figures "${figures}")
file (WRITE "${WORK_DIR}/figures.txt" "${figures}\n")

if (NOT result EQUAL 0)
    file (READ "${WORK_DIR}/fuzzer.log" report)
    message (FATAL_ERROR "${report}\nstate fuzzer failed (${result}); inputs in ${WORK_DIR}/artifacts")
endif()
