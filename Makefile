# The README's commands. Each one installs what is missing, then drives CMake and ctest.
JOBS ?= $(shell nproc)
BUILD ?= build
TEST_BUILD ?= build-test
BENCH_BUILD ?= build-bench
DEB_BUILD ?= build-deb
LINT_BUILD ?= build-lint
DEMO_PORT ?= 2323
DEMO_WEB_PORT ?= 8023

.PHONY: deps build demo demo-remote demo-call demo-web test bench bench-build fuzz fuzz-build clean deb screenshots lint tidy format format-check

deps:
	@bash scripts/install-deps

build: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DYAK_TESTS=OFF
	cmake --build $(BUILD) -j $(JOBS)

demo: build
	@bash demo/run-demo $(BUILD)

test: deps
	cmake -S . -B $(TEST_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DYAK_SANITIZE=ON -DYAK_TESTS=ON
	cmake --build $(TEST_BUILD) -j $(JOBS)
	cd $(TEST_BUILD) && ctest --output-on-failure -j $(JOBS)

bench: bench-build
	@for b in $(BENCH_BUILD)/bench_*; do echo "== $$b"; $$b; done
	@echo "== the performance table (door beside its yardsticks, this machine, this run)"
	@bash bench/perf-table $(BENCH_BUILD)

bench-build: deps
	cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DYAK_TESTS=OFF -DYAK_BENCH=ON
	cmake --build $(BENCH_BUILD) -j $(JOBS)

# Every fuzz target runs for FUZZ_SECONDS from its committed corpus; optimised, as fuzzing is.
FUZZ_SECONDS ?= 10
fuzz: fuzz-build
	@bash tests/fuzz/run-fuzzers build-fuzz $(FUZZ_SECONDS)

fuzz-build: deps
	CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DYAK_TESTS=OFF -DYAK_FUZZ=ON -DYAK_SANITIZE=ON
	cmake --build build-fuzz -j $(JOBS)

# The style checks. `make tidy` runs clang-tidy (.clang-tidy) over the door, the platform and the
# tools with the compile commands of a clang build; `make format-check` finds every tracked C++
# file that clang-format (.clang-format) would change, `make format` changes them; `make lint` is
# both checks. Each fails on any finding.
CXX_FILES = $(shell git ls-files '*.cpp' '*.h' '*.c')
lint: tidy format-check

tidy: deps
	CXX=clang++ cmake -S . -B $(LINT_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DYAK_TESTS=OFF
	run-clang-tidy -p $(LINT_BUILD) -j $(JOBS) -quiet '^$(CURDIR)/(src|tools)/.*\.cpp$$'

format: deps
	clang-format -i $(CXX_FILES)

format-check: deps
	clang-format --dry-run --Werror $(CXX_FILES)

# The Debian package, from a release build installed under /usr.
deb: deps
	cmake -S . -B $(DEB_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DYAK_TESTS=OFF \
	  -DCMAKE_CXX_FLAGS="$$(dpkg-buildflags --get CPPFLAGS) $$(dpkg-buildflags --get CXXFLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$$(dpkg-buildflags --get LDFLAGS) -Wl,-z,now"
	cmake --build $(DEB_BUILD) -j $(JOBS)
	cd $(DEB_BUILD) && cpack -G DEB
	@ls $(DEB_BUILD)/*.deb

# The demo with a telnet caller: `make demo-remote` starts the door waiting for one on
# 127.0.0.1:$(DEMO_PORT); `make demo-call` in a second terminal is the caller.
demo-remote: build
	@DEMO_PORT=$(DEMO_PORT) bash demo/run-demo $(BUILD)

demo-call:
	@DEMO_PORT=$(DEMO_PORT) bash demo/demo-call

# The demo with a caller in a web browser: `make demo-web` starts the door on a web line and
# prints the address to open (http://127.0.0.1:$(DEMO_WEB_PORT)/).
demo-web: build
	@DEMO_WEB_PORT=$(DEMO_WEB_PORT) bash demo/run-demo $(BUILD)

# The README's pictures, from the door's real output on the demo board.
screenshots: build
	@bash docs/screenshots/make-screenshots $(BUILD)

clean:
	rm -rf $(BUILD) $(TEST_BUILD) $(BENCH_BUILD) $(DEB_BUILD) $(LINT_BUILD) build-fuzz
