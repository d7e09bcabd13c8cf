# Writes the PEM bundle BUNDLE into OUTPUT as the body of built_in_root_certificates().
file(READ "${BUNDLE}" _pem)
string(FIND "${_pem}" "-----BEGIN CERTIFICATE-----" _first)
if(_first EQUAL -1)
  message(FATAL_ERROR "${BUNDLE} holds no PEM certificate")
endif()
# A byte array rather than a string literal: the bundle is far longer than the literals that compilers must accept.
file(READ "${BUNDLE}" _hex HEX)
string(REPEAT "[0-9a-f]" 32 _row)
string(REGEX REPLACE "(${_row})" "\\1\n    " _hex "${_hex}")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," _bytes "${_hex}")
file(WRITE "${OUTPUT}.tmp" "// Generated at build time from ${BUNDLE}; do not edit.\n"
  "#include \"http/root_certificates.h\"\n\n"
  "namespace quorvane::http {\n\n"
  "std::string_view built_in_root_certificates() {\n"
  "  static constexpr unsigned char pem[] = {\n    ${_bytes}};\n"
  "  return {reinterpret_cast<const char*>(pem), sizeof pem};\n"
  "}\n\n"
  "}  // namespace quorvane::http\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
