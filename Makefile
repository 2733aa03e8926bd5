# Rumble Kiln — build entry points. `make run` and `make test` install what
# they need first (tools/install-deps), configure with CMake + Ninja and build.

JOBS ?= $(shell nproc)
DEPS := tools/install-deps
CMAKE_FLAGS ?=
# make asan runs every suite under AddressSanitizer+UBSan. make tsan runs
# under ThreadSanitizer every suite with threads: whole, the suites of the
# libraries that start threads of their own (TSAN_LABELS: files and bank
# writers, rings, the audio workers and session, the raster pipeline, the
# plug-in and its editor, the state library's savers, status and portal
# calls, the application state, the standalone's and the child window's unit
# suites, the child window's window suite, the updater), and elsewhere the
# GoogleTest suites named for threads or the host boundary (ending in Threads
# or starting with HostBoundary).
SAN_FILTER := Threads|HostBoundary
TSAN_LABELS := ^(rk_base_file|sync_core|audio_core|rumble_kiln_engine|raster_kit|orvix_kit_child|plugin|rumble_kiln_editor|rumble_kiln_state|rumble_kiln_app_state|rumble_kiln_standalone|update_kit|update_kit_release|update_kit_driver|x11)$$
# The standalone's window suites (rumble-kiln/standalone/tests/x11) fail
# under the sanitizers' slowdown without a sanitizer report (a screenshot
# catches a rack with one card drawn, a program's exit is not seen within
# the test's limit), so they run in make test only.
SAN_SKIP := ^(AudioWindow|Rack|RackWindow|SaveWindow|SettingsWindow|Shortcuts|Window)[.]
# The updater's stalled-download test forks while its HTTPS server thread
# runs: ThreadSanitizer cannot start threads in such a child ("starting new
# threads after multi-threaded fork is not supported"), and under
# AddressSanitizer the child can block for good on a lock that the server
# thread held at the fork. It runs in make test.
SAN_SKIP := $(SAN_SKIP)|^UpdaterEndToEnd[.]the_program_ends_cleanly_while_a_download_is_stalled$$
TSAN_SKIP := $(SAN_SKIP)
SANITIZERS := $(CURDIR)/tools/sanitizers
ASAN_ENV := ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" \
  LSAN_OPTIONS="suppressions=$(SANITIZERS)/lsan.supp:print_suppressions=0" \
  UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
TSAN_ENV := TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$(SANITIZERS)/tsan.supp"
FUZZ_SECONDS ?= 60

.PHONY: all deps configure build run test bench fuzz tsan asan host-check format format-check clean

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

TSAN_CONFIGURE = cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DRK_SANITIZE=thread -DRK_BENCH=OFF $(CMAKE_FLAGS)
ASAN_CONFIGURE = cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DRK_SANITIZE=address -DRK_BENCH=OFF $(CMAKE_FLAGS)

tsan: deps
	$(TSAN_CONFIGURE)
	cmake --build build-tsan -j $(JOBS) --target tsan_tests
	$(TSAN_ENV) ctest --test-dir build-tsan -j $(JOBS) --output-on-failure -L '$(TSAN_LABELS)' -E '$(TSAN_SKIP)'
	$(TSAN_ENV) ctest --test-dir build-tsan -j $(JOBS) --output-on-failure -R '$(SAN_FILTER)' -LE '$(TSAN_LABELS)'

asan: deps
	$(ASAN_CONFIGURE)
	cmake --build build-asan -j $(JOBS)
	$(ASAN_ENV) ctest --test-dir build-asan -j $(JOBS) --output-on-failure -E '$(SAN_SKIP)'

fuzz: deps
	@$(DEPS) tools/packages-fuzz.txt
	CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DRK_FUZZ=ON -DRK_BENCH=OFF
	cmake --build build-fuzz -j $(JOBS) --target fuzzers
	@tools/run-fuzzers build-fuzz $(FUZZ_SECONDS)

host-check: build
	@if [ -x tools/host-check ]; then tools/host-check build; else echo "no plug-in yet: nothing to check"; fi

format: deps
	@tools/format

format-check: deps
	@tools/format --check

clean:
	rm -rf build build-tsan build-asan build-fuzz
