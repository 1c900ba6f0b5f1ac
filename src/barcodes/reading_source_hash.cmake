# Writes OUTPUT, a header holding kReadingSourceHash: the SHA-256 over the
# names (with their folder) and SHA-256s of the files in SOURCES ('|'
# between them). The header is rewritten only when the hash changes, so only
# what includes it is built again.
string(REPLACE "|" ";" files "${SOURCES}")
list(SORT files)
set(text "")
foreach(file IN LISTS files)
  file(SHA256 "${file}" digest)
  get_filename_component(name "${file}" NAME)
  get_filename_component(dir "${file}" DIRECTORY)
  get_filename_component(folder "${dir}" NAME)
  string(APPEND text "${folder}/${name} ${digest}\n")
endforeach()
string(SHA256 hash "${text}")
set(content "// Made by reading_source_hash.cmake when the program is built.\n#pragma once\n\nnamespace plotwell {\ninline constexpr const char* kReadingSourceHash = \"${hash}\";\n} // namespace plotwell\n")
set(old "")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL content)
  file(WRITE "${OUTPUT}" "${content}")
endif()
