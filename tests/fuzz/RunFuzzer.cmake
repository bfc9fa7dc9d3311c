# Replays every seed (each past finding is one) and then fuzzes RUNS inputs from a fixed SEED, on
# a copy of the seed corpus (SEEDS, and EXTRA_SEEDS when given), so a given commit explores the same
# inputs on every run. Open-ended fuzzing, which looks for new findings, is scripts/fuzz-state.sh
# and scripts/fuzz-render-input.sh. Any crash, sanitizer report or input slower than the generous
# timeout fails the run; the input is left in WORK_DIR/artifacts. The figures (inputs, coverage,
# corpus) go to WORK_DIR/figures.txt; they never decide whether the run passes.
file (REMOVE_RECURSE "${WORK_DIR}")
file (MAKE_DIRECTORY "${WORK_DIR}/artifacts")
file (COPY "${SEEDS}/" DESTINATION "${WORK_DIR}/corpus")

if (EXTRA_SEEDS AND IS_DIRECTORY "${EXTRA_SEEDS}")
    file (COPY "${EXTRA_SEEDS}/" DESTINATION "${WORK_DIR}/corpus")
endif()

# The fuzzer learns from the values the code compares, and some of them are addresses, so the run
# repeats only where every address does:
# - address-space randomisation off;
# - the same stack: the kernel lays the program's path, its arguments and its environment out at
#   the top of the stack, so their lengths move every stack address. The fuzzer runs from WORK_DIR
#   as ./fuzzer with relative arguments and a fixed environment (the sanitizer options and a
#   PATH for the symboliser), so neither the build folder's path nor the caller's shell matters;
# - no reloading of the corpus directory on a timer: what a reload finds depends on how far the
#   run has got by then.
find_program (SETARCH setarch REQUIRED)
find_program (ENV_PROGRAM env REQUIRED)
cmake_host_system_information (RESULT architecture QUERY OS_PLATFORM)
file (CREATE_LINK "${FUZZER}" "${WORK_DIR}/fuzzer" SYMBOLIC)
file (COPY_FILE "${DICTIONARY}" "${WORK_DIR}/fuzzer.dict")

execute_process (
    COMMAND "${ENV_PROGRAM}" -i "ASAN_OPTIONS=$ENV{ASAN_OPTIONS}" "UBSAN_OPTIONS=$ENV{UBSAN_OPTIONS}"
        "PATH=/usr/local/bin:/usr/bin:/bin"
        "${SETARCH}" "${architecture}" --addr-no-randomize ./fuzzer corpus
        -dict=fuzzer.dict -seed=${SEED} -runs=${RUNS} -reload=0 -timeout=${TIMEOUT} -max_len=${MAX_LEN}
        -print_final_stats=1 -artifact_prefix=artifacts/
    WORKING_DIRECTORY "${WORK_DIR}"
    OUTPUT_FILE "${WORK_DIR}/fuzzer.log"
    ERROR_FILE "${WORK_DIR}/fuzzer.log"
    RESULT_VARIABLE result)

# The figures of the run: inputs, coverage, corpus.
file (STRINGS "${WORK_DIR}/fuzzer.log" figures REGEX "(INITED|DONE) |^stat::(number_of_executed_units|new_units_added)")
string (REGEX REPLACE " (exec/s|rss): [0-9]+(Mb)?" "" figures "${figures}")
string (REPLACE ";" "\n" figures "${figures}")
file (WRITE "${WORK_DIR}/figures.txt" "${figures}\n")

if (NOT result EQUAL 0)
    file (READ "${WORK_DIR}/fuzzer.log" report)
    message (FATAL_ERROR "${report}\nfuzzer failed (${result}); inputs in ${WORK_DIR}/artifacts")
endif()
