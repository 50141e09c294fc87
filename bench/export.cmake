# The save of a trimmed, processed movie against the ffmpeg tool's own stream copy
# plus the offline render alone, and the pictures the saved files show.
add_executable(export-bench ExportBench.cpp)
target_link_libraries(export-bench PRIVATE vorniq_core vorniq_warnings)
add_dependencies(export-bench vorniq_effects_vst3 vorniq_resources)
