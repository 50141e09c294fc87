# The browser: the library's load and the tiles' pictures (the thumbnail cache), and
# the camera's thumbnail thread against the ffmpeg tool; the grid painted and rebuilt.
add_executable(browser-bench BrowserBench.cpp)
target_link_libraries(browser-bench PRIVATE vorniq_core vorniq_warnings)
