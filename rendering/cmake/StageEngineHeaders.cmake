# Copies the engine headers that hosts build against into one flat folder, each include of
# another engine header rewritten to that header's bare name, so the installed set does not
# depend on where a header sits inside the engine's sources. An include of an engine header
# outside the set is an error: the set must be closed under its includes.
#   cmake -DSOURCE_DIR=<engine sources> -DOUTPUT_DIR=<folder> -DHEADER_LIST=<file> -P <this>
# HEADER_LIST names one header per line, relative to SOURCE_DIR.
cmake_minimum_required(VERSION 3.25)
file(STRINGS "${HEADER_LIST}" headers)
set(names "")
foreach(header IN LISTS headers)
  get_filename_component(name "${header}" NAME)
  if(name IN_LIST names)
    message(FATAL_ERROR "two host headers named ${name}")
  endif()
  list(APPEND names "${name}")
endforeach()

file(MAKE_DIRECTORY "${OUTPUT_DIR}")
foreach(header IN LISTS headers)
  get_filename_component(name "${header}" NAME)
  get_filename_component(folder "${header}" DIRECTORY)
  file(READ "${SOURCE_DIR}/${header}" text)
  string(REGEX MATCHALL "#[ \t]*include[ \t]*\"[^\"]+\"" directives "${text}")
  foreach(directive IN LISTS directives)
    string(REGEX REPLACE ".*\"([^\"]+)\"" "\\1" included "${directive}")
    # As the compiler looks: in the including header's own folder, then at the engine's root.
    if(folder AND "${folder}/${included}" IN_LIST headers)
      set(target "${folder}/${included}")
    elseif(included IN_LIST headers)
      set(target "${included}")
    else()
      message(FATAL_ERROR "${header} includes ${included}, which hosts do not get")
    endif()
    get_filename_component(target_name "${target}" NAME)
    string(REPLACE "\"${included}\"" "\"${target_name}\"" line "${directive}")
    string(REPLACE "${directive}" "${line}" text "${text}")
  endforeach()
  # Unchanged headers keep their time stamps, so hosts and tests are not rebuilt for nothing.
  file(WRITE "${OUTPUT_DIR}/${name}.tmp" "${text}")
  file(COPY_FILE "${OUTPUT_DIR}/${name}.tmp" "${OUTPUT_DIR}/${name}" ONLY_IF_DIFFERENT)
  file(REMOVE "${OUTPUT_DIR}/${name}.tmp")
endforeach()
