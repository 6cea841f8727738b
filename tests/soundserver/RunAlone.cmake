# Tests that keep every core busy run alone, so that they slow no other test. A name that no
# built program holds is passed over.
set_tests_properties(TakeTest.EveryTakeHoldsItsStartAndStampsItsKeysOnABusyMachine
  PROPERTIES RUN_SERIAL TRUE)
