# Helpers that keep one library per subsystem and one test program per subsystem label.

set(QF_ENGINE_DIR ${PROJECT_SOURCE_DIR}/engine)

# qf_subsystem_library(<target> [DEPENDS <targets>...] [EXCLUDE <sources>...])
# A static library of every source file in the calling folder (subfolders included) but those
# EXCLUDE names (relative to the folder); a folder that holds only headers so far gives a
# header-only target.
function(qf_subsystem_library target)
  cmake_parse_arguments(ARG "" "" "DEPENDS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  foreach(excluded ${ARG_EXCLUDE})
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${excluded})
  endforeach()
  if(sources)
    add_library(${target} STATIC ${sources})
    target_compile_options(${target} PRIVATE -Wall -Wextra)
    target_include_directories(${target} PUBLIC ${QF_ENGINE_DIR})
    target_link_libraries(${target} PUBLIC ${ARG_DEPENDS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${QF_ENGINE_DIR})
    target_link_libraries(${target} INTERFACE ${ARG_DEPENDS})
  endif()
endfunction()

# qf_program_support(<target>)
# What every program of the build links beside its own code: in a sanitizer build, the support that
# keeps the leak check at exit dependable with a GL driver loaded (cmake/sanitizer/LeakCheckSupport.c).
function(qf_program_support target)
  if(TARGET qf_leak_check_support)
    target_link_libraries(${target} PRIVATE qf_leak_check_support)
  endif()
endfunction()

# Every test compiles script on the main thread: script that JavaScriptCore compiles on its own
# threads for a loop's entry holds the loop's values until the next script run takes the compiled
# code, which a test that counts collections would take for a script object kept too long.
set(QF_TEST_SCRIPT_ENVIRONMENT "JSC_useConcurrentJIT=set:false")

# qf_subsystem_tests(<label> [DEPENDS <targets>...] [SHARDED <gtest patterns>... SHARDS <n>])
# One test program of every *.cpp in the calling folder; each test case carries <label> and runs in
# its own process, except the cases SHARDED names: those run in <n> processes, each a gtest shard of
# them, so that many small cases (class sweeps) do not each pay a process start.
function(qf_subsystem_tests label)
  cmake_parse_arguments(ARG "" "SHARDS" "DEPENDS;SHARDED" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  set(target ${label}_tests)
  add_executable(${target} ${sources})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  # Test code itself needs neither optimisation nor full debug information (the engine it drives
  # keeps both): line tables keep backtraces and sanitizer reports exact, and leaving out full
  # variable information and optimisation saves about half of the test programs' compile time.
  target_compile_options(${target} PRIVATE -Wall -Wextra "$<$<CONFIG:RelWithDebInfo>:-g1;-O0>")
  target_link_libraries(${target} PRIVATE ${ARG_DEPENDS} qf_test_support GTest::gtest GTest::gmock)
  qf_program_support(${target})
  set(own_processes "*")
  if(ARG_SHARDED)
    list(JOIN ARG_SHARDED ":" sharded)
    set(own_processes "-${sharded}")
    math(EXPR last_shard "${ARG_SHARDS} - 1")
    foreach(shard RANGE ${last_shard})
      set(name "${target}:${sharded}:shard${shard}of${ARG_SHARDS}")
      add_test(NAME ${name} COMMAND ${target} --gtest_filter=${sharded}
               WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
      set_tests_properties(${name} PROPERTIES LABELS ${label}
                           ENVIRONMENT "GTEST_TOTAL_SHARDS=${ARG_SHARDS};GTEST_SHARD_INDEX=${shard}"
                           ENVIRONMENT_MODIFICATION ${QF_TEST_SCRIPT_ENVIRONMENT})
    endforeach()
  endif()
  qf_discover_tests(${target} ${label} "${own_processes}")
endfunction()

# qf_discover_tests(<target> <label> [<gtest filter>])
# Each test case of <target> the filter (default "*") selects becomes a CTest test of its own
# carrying <label>. Cases of a suite named "...UnderCollections" run with JavaScriptCore collecting
# after every few allocations, so that a script object only native code holds, unrooted, is freed
# at once; run them by hand with JSC_slowPathAllocsBetweenGCs=3 and JSC_useConcurrentJIT=false in
# the environment.
function(qf_discover_tests target label)
  set(filter "*")
  if(ARGC GREATER 2)
    set(filter "${ARGV2}")
  endif()
  set(under_collections "*UnderCollections.*")
  if(filter MATCHES "-")
    set(plain "${filter}:${under_collections}")
  else()
    set(plain "${filter}-${under_collections}")
  endif()
  gtest_discover_tests(${target}
    TEST_FILTER ${plain}
    PROPERTIES LABELS ${label} ENVIRONMENT_MODIFICATION ${QF_TEST_SCRIPT_ENVIRONMENT}
    DISCOVERY_TIMEOUT 60
    NO_PRETTY_VALUES
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  gtest_discover_tests(${target}
    TEST_FILTER ${under_collections}
    PROPERTIES LABELS ${label} ENVIRONMENT JSC_slowPathAllocsBetweenGCs=3
               ENVIRONMENT_MODIFICATION ${QF_TEST_SCRIPT_ENVIRONMENT}
    DISCOVERY_TIMEOUT 60
    NO_PRETTY_VALUES
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
endfunction()
