# The digest of the one Data\English.big release the localisation supports, fixed at build time.
set(EXPECTED_DATA_DIGEST "" CACHE STRING
    "MD5 of the supported Data\\English.big: 32 uppercase hexadecimal digits")
set(EXPECTED_DATA_ARCHIVE "" CACHE FILEPATH
    "A copy of the supported English.big; its MD5 becomes EXPECTED_DATA_DIGEST")

# Used when neither is given: matches no archive, so the launcher always asks.
set(ZORX_PLACEHOLDER_DIGEST 00000000000000000000000000000000)

# zorx_check_digest(VALUE WHAT): stops the configure unless VALUE is 32 uppercase hex digits.
function(zorx_check_digest value what)
  if(NOT value MATCHES "^[0-9A-F]+$" OR NOT value MATCHES "^................................$")
    message(FATAL_ERROR "${what} must be 32 uppercase hexadecimal digits (an MD5 digest), got "
                        "'${value}'. A lowercase digest would never match the launcher's uppercase "
                        "text, so every user would be asked.")
  endif()
endfunction()

# Where the pin came from, for the build's last lines (scripts/build.sh).
if(EXPECTED_DATA_ARCHIVE)
  if(NOT EXISTS "${EXPECTED_DATA_ARCHIVE}" OR IS_DIRECTORY "${EXPECTED_DATA_ARCHIVE}")
    message(FATAL_ERROR "EXPECTED_DATA_ARCHIVE '${EXPECTED_DATA_ARCHIVE}' is not a file")
  endif()
  file(MD5 "${EXPECTED_DATA_ARCHIVE}" archive_digest)
  string(TOUPPER "${archive_digest}" archive_digest)
  if(EXPECTED_DATA_DIGEST AND NOT EXPECTED_DATA_DIGEST STREQUAL archive_digest)
    message(FATAL_ERROR "EXPECTED_DATA_DIGEST ${EXPECTED_DATA_DIGEST} differs from the digest "
                        "${archive_digest} of EXPECTED_DATA_ARCHIVE '${EXPECTED_DATA_ARCHIVE}'")
  endif()
  set(ZORX_EXPECTED_DATA_DIGEST ${archive_digest})
  set(ZORX_EXPECTED_DATA_SOURCE "computed from the archive ${EXPECTED_DATA_ARCHIVE}")
elseif(EXPECTED_DATA_DIGEST)
  set(ZORX_EXPECTED_DATA_DIGEST ${EXPECTED_DATA_DIGEST})
  set(ZORX_EXPECTED_DATA_SOURCE "given as EXPECTED_DATA_DIGEST")
else()
  set(ZORX_EXPECTED_DATA_DIGEST ${ZORX_PLACEHOLDER_DIGEST})
  set(ZORX_EXPECTED_DATA_SOURCE "the placeholder, which matches no archive: the launcher always asks")
  message(STATUS "EXPECTED_DATA_DIGEST not set: the launcher matches no archive and always asks")
endif()
zorx_check_digest("${ZORX_EXPECTED_DATA_DIGEST}" EXPECTED_DATA_DIGEST)
message(STATUS "Expected Data\\English.big digest: ${ZORX_EXPECTED_DATA_DIGEST}")
# The pin and its source as files of the build tree, which scripts/build.sh reports and ships.
file(WRITE ${CMAKE_BINARY_DIR}/expected-data-digest.txt "${ZORX_EXPECTED_DATA_DIGEST}\n")
file(WRITE ${CMAKE_BINARY_DIR}/expected-data-digest-source.txt "${ZORX_EXPECTED_DATA_SOURCE}\n")
