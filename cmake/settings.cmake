# Built-in settings. A release build passes the publisher's values with -D; tests substitute their own.

set(QUORVANE_CONTENT_HOST "content-cdn.launcher.quorvane.example" CACHE STRING
    "Host name of the content server (37 characters, lower-case domain name)")
string(LENGTH "${QUORVANE_CONTENT_HOST}" _host_length)
if(NOT _host_length EQUAL 37 OR NOT QUORVANE_CONTENT_HOST MATCHES "^[a-z0-9]([a-z0-9-]*[a-z0-9])?(\\.[a-z0-9]([a-z0-9-]*[a-z0-9])?)+$")
  message(FATAL_ERROR "QUORVANE_CONTENT_HOST must be a lower-case domain name of 37 characters, got \"${QUORVANE_CONTENT_HOST}\"")
endif()

# Placeholder: the public half of a key pair whose private half was thrown away.
set(QUORVANE_MANIFEST_KEY "3c9442f1ebf6da86684e5725887f6c5b4124a11289b363ad3ad0312c24525c18" CACHE STRING
    "Ed25519 public key that signs the manifest and the news (64 lower-case hexadecimal digits)")
if(NOT QUORVANE_MANIFEST_KEY MATCHES "^[0-9a-f]+$")
  message(FATAL_ERROR "QUORVANE_MANIFEST_KEY must be 64 lower-case hexadecimal digits")
endif()
string(LENGTH "${QUORVANE_MANIFEST_KEY}" _key_length)
if(NOT _key_length EQUAL 64)
  message(FATAL_ERROR "QUORVANE_MANIFEST_KEY must be 64 lower-case hexadecimal digits")
endif()

set(QUORVANE_REALM_ADDRESS "logon.quorvane.example" CACHE STRING
    "Host name of the game realm, written into the client's realm list")
string(LENGTH "${QUORVANE_REALM_ADDRESS}" _realm_length)
if(_realm_length LESS 1 OR _realm_length GREATER 253 OR NOT QUORVANE_REALM_ADDRESS MATCHES "^[A-Za-z0-9.-]+$"
   OR QUORVANE_REALM_ADDRESS MATCHES "^[.]" OR QUORVANE_REALM_ADDRESS MATCHES "[.]$")
  message(FATAL_ERROR "QUORVANE_REALM_ADDRESS must be 1 to 253 letters, digits, '.' or '-', not starting or ending with '.', got \"${QUORVANE_REALM_ADDRESS}\"")
endif()

set(QUORVANE_SETTINGS_DIR "${CMAKE_BINARY_DIR}/generated")
configure_file(${CMAKE_CURRENT_LIST_DIR}/built_in_settings.h.in ${QUORVANE_SETTINGS_DIR}/built_in_settings.h @ONLY)
