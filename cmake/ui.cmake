# The embedded page: where its files are, and the product's web site that its links and the link opener's access
# rule both name. The page keeps the site in its own source (app.js and the links of index.html), so the program
# embeds exactly the files that the browser tests ran; configuration stops when the two disagree.

set(QUORVANE_SITE_BASE "https://quorvane.example" CACHE STRING
    "https address of the product's web site: scheme and host (and port), no path, no trailing slash")
if(NOT QUORVANE_SITE_BASE MATCHES "^https://[a-z0-9]([a-z0-9-]*[a-z0-9])?(\\.[a-z0-9]([a-z0-9-]*[a-z0-9])?)*(:[0-9]+)?$")
  message(FATAL_ERROR "QUORVANE_SITE_BASE must be https://host with no path and no trailing slash, got \"${QUORVANE_SITE_BASE}\"")
endif()

get_filename_component(QUORVANE_UI_DIR "${CMAKE_CURRENT_LIST_DIR}/../ui" ABSOLUTE)
get_filename_component(QUORVANE_ICON_DIR "${CMAKE_CURRENT_LIST_DIR}/../icons" ABSOLUTE)

set(_ui_script "${QUORVANE_UI_DIR}/app.js")
set(_ui_markup "${QUORVANE_UI_DIR}/index.html")
# Check again whenever either file changes.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_ui_script}" "${_ui_markup}")

file(READ "${_ui_script}" _ui_script_text)
string(REGEX MATCHALL "const SITE_BASE = \"[^\"]*\"" _ui_site_lines "${_ui_script_text}")
list(LENGTH _ui_site_lines _ui_site_count)
if(NOT _ui_site_count EQUAL 1)
  message(FATAL_ERROR "ui/app.js must define SITE_BASE exactly once, as: const SITE_BASE = \"https://...\";")
endif()
string(REGEX MATCH "\"([^\"]*)\"" _ui_quoted "${_ui_site_lines}")
set(_ui_site_base "${CMAKE_MATCH_1}")
if(NOT _ui_site_base STREQUAL QUORVANE_SITE_BASE)
  message(FATAL_ERROR "ui/app.js has SITE_BASE \"${_ui_site_base}\" but QUORVANE_SITE_BASE is \"${QUORVANE_SITE_BASE}\": "
                      "change both (and the links of ui/index.html) together")
endif()

file(READ "${_ui_markup}" _ui_markup_text)
string(REGEX MATCHALL "href=\"[a-z]+:[^\"]*\"" _ui_links "${_ui_markup_text}")
foreach(_ui_link IN LISTS _ui_links)
  string(FIND "${_ui_link}" "href=\"${QUORVANE_SITE_BASE}/" _ui_position)
  if(NOT _ui_position EQUAL 0)
    message(FATAL_ERROR "ui/index.html links outside QUORVANE_SITE_BASE (${QUORVANE_SITE_BASE}): ${_ui_link}")
  endif()
endforeach()

unset(_ui_script)
unset(_ui_markup)
unset(_ui_script_text)
unset(_ui_site_lines)
unset(_ui_quoted)
unset(_ui_site_count)
unset(_ui_site_base)
unset(_ui_markup_text)
unset(_ui_links)
unset(_ui_link)
unset(_ui_position)
