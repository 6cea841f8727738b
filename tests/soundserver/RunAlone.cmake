# Tests that keep every core busy run alone, so that they slow no other test.
foreach(name TakeTest.EveryTakeHoldsItsStartAndStampsItsKeysOnABusyMachine)
  if(TEST "${name}")
    set_tests_properties("${name}" PROPERTIES RUN_SERIAL TRUE)
  endif()
endforeach()
