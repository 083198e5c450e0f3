# The tests of the C interface also start the minimal host dm_exec.
target_compile_definitions(${exe} PRIVATE UBO_DM_EXEC="$<TARGET_FILE:dm_exec>")
add_dependencies(${exe} dm_exec)
# Several of these tests start and kill a sanitized host dozens of times (about 90 s alone): they
# start first, before the one-minute fuzz runs load the machine, and may take longer than the
# others when the whole suite runs side by side.
set(area_properties TIMEOUT 900 COST 1000)
