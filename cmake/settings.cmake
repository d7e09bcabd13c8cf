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

# The release description of new launcher versions: https on the content host, at its one path.
set(QUORVANE_RELEASES_URL "https://${QUORVANE_CONTENT_HOST}/launcher/releases/stable.json" CACHE STRING
    "Address of the launcher's release description (https on the content host, path /launcher/releases/stable.json)")
if(NOT QUORVANE_RELEASES_URL STREQUAL "https://${QUORVANE_CONTENT_HOST}/launcher/releases/stable.json")
  message(FATAL_ERROR "QUORVANE_RELEASES_URL must be https://${QUORVANE_CONTENT_HOST}/launcher/releases/stable.json, got \"${QUORVANE_RELEASES_URL}\"")
endif()

# Placeholder: a minisign public key whose secret key was thrown away when it was made.
set(QUORVANE_UPDATE_KEY "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgNUI4MDc3MkY3MzhERDREMQpSV1RSMUkxekwzZUFXelZ2SHZ0WUkwV1Z1MGVKNUw3T29pNlUvVTJ3ejV3UjROWWJNWHNjRkRjMwo=" CACHE STRING
    "Key that signs the launcher's installers: base64 (152 characters) of a minisign public-key file")
include(${CMAKE_CURRENT_LIST_DIR}/check_update_key.cmake)
quorvane_check_update_key("${QUORVANE_UPDATE_KEY}")

set(QUORVANE_SETTINGS_DIR "${CMAKE_BINARY_DIR}/generated")
configure_file(${CMAKE_CURRENT_LIST_DIR}/built_in_settings.h.in ${QUORVANE_SETTINGS_DIR}/built_in_settings.h @ONLY)
