# Fails when the program holds any text that only the test builds' code uses.
set(test_only_texts
  "--automation"
  "automation-started"
  "create-web-view"
  "is-controlled-by-automation"
  "webkit_web_context_set_automation_allowed"
  "webkit_automation_session"
  "take_automation_flag"
  "allow_automation"
  "QUORVANE_TEST_BUILD"
  "QUORVANE_TEST_ROOT_CERTIFICATE"
  "QUORVANE_TEST_CONTENT_PORT"
  "test:emit"
)
list(JOIN test_only_texts "|" pattern)
file(STRINGS "${PROGRAM}" hits REGEX "${pattern}")
if(hits)
  message(FATAL_ERROR "${PROGRAM} holds test-only texts: ${hits}")
endif()
