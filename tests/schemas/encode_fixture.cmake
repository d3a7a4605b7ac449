# Encodes one text-format fixture with protoc (cmake -P; see extras.cmake).
string(REPLACE "|" ";" includes "${INCLUDES}")
get_filename_component(output_dir ${OUTPUT} DIRECTORY)
file(MAKE_DIRECTORY ${output_dir})
execute_process(
  COMMAND ${PROTOC} ${includes} --encode=${MESSAGE} ${SCHEMA}
  INPUT_FILE ${INPUT}
  OUTPUT_FILE ${OUTPUT}.part
  ERROR_VARIABLE errors
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE ${OUTPUT}.part)
  message(FATAL_ERROR "protoc --encode=${MESSAGE} failed for ${INPUT}:\n${errors}")
endif()
file(RENAME ${OUTPUT}.part ${OUTPUT})
