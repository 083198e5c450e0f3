# The tests of the C interface also start the minimal host dm_exec.
target_compile_definitions(${exe} PRIVATE UBO_DM_EXEC="$<TARGET_FILE:dm_exec>")
add_dependencies(${exe} dm_exec)
