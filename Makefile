# Rumble Kiln — build entry points. `make run` and `make test` install what
# they need first (tools/install-deps), configure with CMake + Ninja and build.

JOBS ?= $(shell nproc)
DEPS := tools/install-deps
CMAKE_FLAGS ?=
# Suites that exercise threads or the plug-in's host boundary run under the
# sanitizers: their GoogleTest suite names end in Threads or start with
# HostBoundary.
SAN_FILTER := Threads|HostBoundary
FUZZ_SECONDS ?= 60

.PHONY: all deps configure build run test bench fuzz tsan asan host-check clean

all: build

deps:
	@$(DEPS)

build/build.ninja:
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)

configure: deps build/build.ninja

build: configure
	cmake --build build -j $(JOBS)

run: build
	@tools/run-program build

test: build
	ctest --test-dir build -j $(JOBS) --output-on-failure

bench: deps
	@$(DEPS) tools/packages-bench.txt
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)
	cmake --build build -j $(JOBS) --target rk_bench
	build/bench/rk_bench --benchmark_counters_tabular=true --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
	build/bin/rk-raster-vs-llvmpipe --frames 30 --threads 1,2,4

tsan: deps
	cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DRK_SANITIZE=thread -DRK_BENCH=OFF
	cmake --build build-tsan -j $(JOBS) --target sanitizer_tests
	TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
	  ctest --test-dir build-tsan -j $(JOBS) --output-on-failure -R '$(SAN_FILTER)'

asan: deps
	cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DRK_SANITIZE=address -DRK_BENCH=OFF
	cmake --build build-asan -j $(JOBS) --target sanitizer_tests
	ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
	  ctest --test-dir build-asan -j $(JOBS) --output-on-failure -R '$(SAN_FILTER)'

fuzz: deps
	@$(DEPS) tools/packages-fuzz.txt
	CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DRK_FUZZ=ON -DRK_BENCH=OFF
	cmake --build build-fuzz -j $(JOBS) --target fuzzers
	@tools/run-fuzzers build-fuzz $(FUZZ_SECONDS)

host-check: build
	@if [ -x tools/host-check ]; then tools/host-check build; else echo "no plug-in yet: nothing to check"; fi

clean:
	rm -rf build build-tsan build-asan build-fuzz
