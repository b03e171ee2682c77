# The commands of the README. Each first makes sure the build's packages are there.
JOBS ?= $(shell nproc)
BUILD := build
ASAN_BUILD := build-asan
FUZZ_BUILD := build-fuzz
TSAN_BUILD := build-tsan
BENCH_BUILD := build-bench
RELEASE_BUILD := build-release
FUZZ_SECONDS ?= 60
RUN_DIR := $(BUILD)/run
SOAK_SECONDS ?= 600
SOAK_SEED ?= 1
# Passes at a time: JOBS when given on the command line (make soak JOBS=4), else 4.
SOAK_JOBS ?= $(if $(filter command line,$(origin JOBS)),$(JOBS),4)

.PHONY: all setup build run test test-plain test-asan test-tsan test-fuzz test-release fuzz bench soak package lint format clean

all: build

setup:
	@scripts/setup.sh

# The project's own builds hold warnings as errors; a build with other flags (a packager's)
# only shows them.
$(BUILD)/build.ninja: | setup
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCOBALTINE_REQUIRE_AVR_BOX=ON \
	  -DCOBALTINE_WERROR=ON

$(ASAN_BUILD)/build.ninja: | setup
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCOBALTINE_SANITIZE=ON -DCOBALTINE_REQUIRE_AVR_BOX=ON \
	  -DCOBALTINE_WERROR=ON

$(TSAN_BUILD)/build.ninja: | setup
	cmake -S . -B $(TSAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCOBALTINE_TSAN=ON -DCOBALTINE_WERROR=ON

# The fuzzers need clang's libFuzzer; only they are built there.
$(FUZZ_BUILD)/build.ninja: | setup
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14 \
	  -DCOBALTINE_FUZZ=ON -DCOBALTINE_TESTS=OFF -DCOBALTINE_WERROR=ON

# Release without -O3: g++ 12 gives false -Wrestrict warnings on string concatenation there.
$(BENCH_BUILD)/build.ninja: | setup
	cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG" \
	  -DCOBALTINE_BENCH=ON -DCOBALTINE_WERROR=ON

# A build as packagers make it: Release, at -O3, where g++ finds more to warn of. Without the
# VM tier, which the plain build runs.
$(RELEASE_BUILD)/build.ninja: | setup
	cmake -S . -B $(RELEASE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DCOBALTINE_WERROR=ON -DCOBALTINE_VM=OFF

build: setup $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

# Runs the program in a folder of its own, with COM1 on the built-in box at wire speed. The
# box is built into the program, so the program is all it builds: not the tests, the
# simulated box or the VM tier's kernel (a test holds it to that).
RUN_TARGETS := cobaltine
run: setup $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target $(RUN_TARGETS)
	@scripts/demo.sh $(BUILD)

test: test-plain test-asan test-tsan test-fuzz

test-plain: setup $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 300

test-asan: setup $(ASAN_BUILD)/build.ninja
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS) --timeout 300

# The Release build with warnings as errors (CI runs it beside `make test`), and its unit tests.
test-release: setup $(RELEASE_BUILD)/build.ninja
	cmake --build $(RELEASE_BUILD) -j $(JOBS)
	cd $(RELEASE_BUILD) && ctest -L unit --output-on-failure -j $(JOBS) --timeout 300

# The tests that start threads (tests/CMakeLists.txt names them), alone in a ThreadSanitizer
# build; the others are not built there, so their levels' labels pick these. A race fails its test.
test-tsan: setup $(TSAN_BUILD)/build.ninja
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target cobaltine_threaded_tests
	cd $(TSAN_BUILD) && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
	  ctest -L '^(unit|rig|e2e)$$' --output-on-failure -j $(JOBS) --timeout 300

# A smoke of every fuzzer: its seeds and regression inputs, then a few seconds of fuzzing.
test-fuzz: setup $(FUZZ_BUILD)/build.ninja
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target cobaltine_fuzzers
	ctest --test-dir $(FUZZ_BUILD)/fuzz -L fuzz --output-on-failure -j $(JOBS) --timeout 120

# Every fuzzer for FUZZ_SECONDS, side by side. The grown corpora stay in $(FUZZ_BUILD)/fuzz/work/;
# a crash input is kept there too, to go to fuzz/regressions/NAME/ once the bug is fixed.
fuzz: setup $(FUZZ_BUILD)/build.ninja
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target cobaltine_fuzzers
	FUZZ_SECONDS=$(FUZZ_SECONDS) ctest --test-dir $(FUZZ_BUILD)/fuzz -L fuzz --output-on-failure -j $(JOBS) \
	  --timeout $$(( $(FUZZ_SECONDS) + 120 ))

# The performance figures, measured side by side, into docs/performance.md. Not a test.
bench: setup $(BENCH_BUILD)/build.ninja
	cmake --build $(BENCH_BUILD) -j $(JOBS) --target cobaltine-bench
	$(BENCH_BUILD)/bin/cobaltine-bench --out docs/performance.md

# Seeded random passes with random faults on the line, against each fast box, for
# SOAK_SECONDS; a table of the outcomes per box at the end (docs/reliability.md). Not a test.
soak: build
	$(BUILD)/bin/cobaltine-noise-soak --seconds $(SOAK_SECONDS) --seed $(SOAK_SEED) --jobs $(SOAK_JOBS) --log $(BUILD)/soak.log

# The Debian package of the plain build, in $(BUILD)/.
package: build
	cd $(BUILD) && cpack -G DEB

FORMATTED := git ls-files 'src/*.[ch]pp' 'firmware/*.cpp' 'firmware/*.h' 'tests/*.[ch]pp' 'fuzz/*.cpp' 'bench/*.[ch]pp'

# The house format (.clang-format), then clang-tidy (.clang-tidy) over src/ with the plain
# build's compile commands; fails on a finding. The build's g++-only warning flags are not
# clang's, hence the extra argument.
lint: build
	$(FORMATTED) | xargs clang-format-14 --dry-run --Werror
	run-clang-tidy-14 -clang-tidy-binary clang-tidy-14 -p $(BUILD) -j $(JOBS) -quiet \
	  -extra-arg=-Wno-unknown-warning-option '^$(CURDIR)/src/'

# Puts every source in the house format.
format:
	$(FORMATTED) | xargs clang-format-14 -i

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD) $(BENCH_BUILD) $(RELEASE_BUILD)
