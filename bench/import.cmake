# The import of a removable drive's clips through the window (the real program under
# the test display, the drive simulated on a umockdev testbed) against a plain copy
# plus the ffmpeg tool's first picture of each file, and the program's memory as the
# import goes on. It drives the program as the window tests do, through their session
# and testbed, and reads the program's debug log.
if(BUILD_TESTING AND VORNIQ_DEBUG_LOG)
    add_executable(import-bench ImportBench.cpp)
    target_link_libraries(import-bench PRIVATE vorniq_app_session vorniq_camera_testbed vorniq_core vorniq_warnings)
    add_dependencies(import-bench Vorniq vorniq-cli)
endif()
