# Included by CTest after the discovered e2e tests: the tests that play in
# real time run alone, so that the other tests' load does not make their
# blocks late (they compare a paced render with an offline one sample for
# sample, or count the late blocks of a script that never ends).
set_tests_properties("InstalledLibraryInRealTime.EveryNoteOfThePhrasePlaysThroughAsOffline" PROPERTIES RUN_SERIAL TRUE)
set_tests_properties("TestBundleRealTimeScripts.ARegexOverALongTextKeepsTheBlockDeadline" PROPERTIES RUN_SERIAL TRUE)
set_tests_properties("TestBundleInRealTime.RendersTellNoLockErrorAndNoOverlay" PROPERTIES RUN_SERIAL TRUE)
set_tests_properties("TestBundleScriptBudget.AnEndlessNoteCallbackHoldsAtMostOneBlockPerNoteInEitherOrder" PROPERTIES RUN_SERIAL TRUE)
