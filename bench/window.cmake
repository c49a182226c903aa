# The main window's refresh after an edit, offscreen. Included by bench/CMakeLists.txt,
# which provides BRX1_LOG_GENERATOR.
add_executable(window_bench ${CMAKE_CURRENT_LIST_DIR}/window_bench.cpp)
target_link_libraries(window_bench PRIVATE brx1_ui benchmark::benchmark)
target_compile_definitions(window_bench PRIVATE BRX1_LOG_GENERATOR="${BRX1_LOG_GENERATOR}")
