# Schema tests: where they find the schemas, protoc's include paths and the
# record fixtures. Every fixtures/<NAME>.txtpb is encoded by protoc at build
# time into <NAME> under schemas_fixtures/ (its "# message:" and "# schema:"
# lines say what it holds).
set(schema_fixture_dir ${CMAKE_CURRENT_BINARY_DIR}/schemas_fixtures)
list(JOIN KELVO_SCHEMA_INCLUDES "|" schema_includes)
list(JOIN KELVO_SCHEMAS "|" schema_list)
target_compile_definitions(${target} PRIVATE
  CORVANE_SCHEMA_DIR="${KELVO_SCHEMA_DIR}"
  CORVANE_SCHEMA_TEST_DIR="${dir}"
  CORVANE_SCHEMA_FIXTURE_DIR="${schema_fixture_dir}"
  CORVANE_SCHEMA_INCLUDES="${schema_includes}"
  CORVANE_SCHEMA_LIST="${schema_list}")

set(schema_sources)
foreach(schema IN LISTS KELVO_SCHEMAS)
  list(APPEND schema_sources ${KELVO_SCHEMA_DIR}/${schema})
endforeach()

file(GLOB fixture_texts CONFIGURE_DEPENDS ${dir}/fixtures/*.txtpb)
set(fixture_outputs)
foreach(text IN LISTS fixture_texts)
  get_filename_component(name ${text} NAME)
  string(REGEX REPLACE "\\.txtpb$" "" name ${name})
  file(STRINGS ${text} message_line REGEX "^# message: ")
  file(STRINGS ${text} schema_line REGEX "^# schema: ")
  if(NOT message_line OR NOT schema_line)
    message(FATAL_ERROR "${text} needs a '# message: ' and a '# schema: ' line")
  endif()
  string(REGEX REPLACE "^# message: *" "" message_name "${message_line}")
  string(REGEX REPLACE "^# schema: *" "" schema "${schema_line}")
  add_custom_command(
    OUTPUT ${schema_fixture_dir}/${name}
    COMMAND ${CMAKE_COMMAND} -DPROTOC=${PROTOC} "-DINCLUDES=${schema_includes}"
            -DMESSAGE=${message_name} -DSCHEMA=${schema}
            -DINPUT=${text} -DOUTPUT=${schema_fixture_dir}/${name}
            -P ${dir}/encode_fixture.cmake
    DEPENDS ${text} ${schema_sources} ${dir}/encode_fixture.cmake
    COMMENT "Encoding schema fixture ${name}"
    VERBATIM)
  list(APPEND fixture_outputs ${schema_fixture_dir}/${name})
endforeach()
add_custom_target(${target}_fixtures DEPENDS ${fixture_outputs})
add_dependencies(${target} ${target}_fixtures)
