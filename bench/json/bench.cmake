# Read by bench/CMakeLists.txt for bench_json. The libraries the benchmark compares against are Debian's header-only
# packages rapidjson-dev and nlohmann-json3-dev under /usr/include; that folder is searched only after the cross
# toolchain's own headers, so nothing of the host's C library can shadow them.
target_compile_options(bench_json PRIVATE -idirafter /usr/include)
