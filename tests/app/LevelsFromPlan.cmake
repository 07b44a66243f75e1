# The story's levels in content/scenes are what scripts/make-levels writes from the house plan:
# a level edited by hand, or a plan changed without running the script, fails here naming the
# file and the command that writes it again.
execute_process(COMMAND ${PYTHON} ${SRC}/scripts/make-levels ${SRC}/scripts/house-plan.json ${OUT}
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "scripts/make-levels failed (${rc})")
endif()
foreach(level Level1 Level2)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT}/${level}.json
                          ${SRC}/content/scenes/${level}.json RESULT_VARIABLE differ)
  if(differ)
    message(FATAL_ERROR "content/scenes/${level}.json is not what the house plan makes; "
                        "run scripts/make-levels (and change scripts/house-plan.json, not the level)")
  endif()
endforeach()
