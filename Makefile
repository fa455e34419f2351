# Set-up, build, test and demo in one place. Every target installs what is missing first.
BUILD_DIR   ?= build
TEST_DIR    ?= build-test
FUZZ_DIR    ?= build-fuzz
PACKAGE_DIR ?= build-package
JOBS        ?= $(shell nproc)
FUZZ_SECONDS ?= 30
WINDOWS_DIR ?= build-windows
DIST_DIR    ?= dist
VERSION     := $(shell sed -n 's/^project.tolvane VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
CCACHE      := $(if $(shell command -v ccache),-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

.PHONY: all deps build test demo screenshots bench fuzz fuzz-smoke install package check-package format clean \
  windows test-windows screenshots-windows deps-tools deps-windows

all: build

# What building, testing and the demo need; the fuzzers', benchmarks' and package checks' tools
# come with deps-tools, the Windows build's cross tools with deps-windows.
deps:
	./scripts/install-deps.sh

deps-tools:
	./scripts/install-deps.sh --tools

deps-windows:
	./scripts/install-deps.sh --windows

build: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOLVANE_BUILD_TESTS=OFF \
	  -DTOLVANE_BUILD_BENCH=OFF
	cmake --build $(BUILD_DIR) -j $(JOBS)

# Address and undefined-behaviour sanitizers on every test, built with clang and linked with lld:
# their instrumentation at -O0 costs g++ 1.7 times the time clang takes. (The programs themselves,
# `make build` and the package, are built with g++.)
test: deps
	cmake -S . -B $(TEST_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTOLVANE_SANITIZE=ON \
	  -DTOLVANE_BUILD_BENCH=OFF -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld
	cmake --build $(TEST_DIR) -j $(JOBS)
	cd $(TEST_DIR) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS)

# The window on the simulated key; without a display (none set, or one that cannot be reached:
# the window then exits with status 2), the report of the simulated key.
demo: build
	@status=0; \
	if [ -n "$${DISPLAY:-}$${WAYLAND_DISPLAY:-}" ]; then $(BUILD_DIR)/tolvane --demo || status=$$?; \
	else status=2; fi; \
	if [ $$status -eq 2 ]; then \
	  echo "No display: printing the report of the simulated key instead."; \
	  $(BUILD_DIR)/tolvane report --demo; \
	else \
	  exit $$status; \
	fi

screenshots: build
	QT_QPA_PLATFORM=offscreen $(BUILD_DIR)/tolvane --demo --screenshots docs/screenshots

bench: deps-tools
	cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOLVANE_BUILD_TESTS=OFF
	cmake --build build-bench -j $(JOBS) --target tolvane tolvane-window tolvane_bench \
	  udp_key_server fido2_udp_client run_measured window_first_paint first_frame_watch \
	  window_floor mds_blob_make
	build-bench/bench/tolvane_bench
	bench/process_cost.py build-bench/bench build-bench/tolvane
	bench/window_first_paint.py build-bench/bench
	bench/each_key_cost.py build-bench/bench build-bench/tolvane
	bench/window_first_frame.py build-bench --blob

# The fuzzers, optimised, with line tables for their stack traces (full debug information
# costs a tenth more to compile).
fuzz: deps-tools
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -gline-tables-only -DNDEBUG" \
	  -DTOLVANE_FUZZ=ON -DTOLVANE_BUILD_TESTS=OFF -DTOLVANE_BUILD_GUI=OFF -DTOLVANE_BUILD_BENCH=OFF
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target fuzzers

fuzz-smoke: fuzz
	./scripts/fuzz-smoke.sh $(FUZZ_DIR) $(FUZZ_SECONDS)

install: build
	cmake --install $(BUILD_DIR)

# The Debian package tolvane_<version>_<arch>.deb in $(PACKAGE_DIR), checked by lintian.
package: deps-tools
	cmake -S . -B $(PACKAGE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOLVANE_BUILD_TESTS=OFF \
	  -DTOLVANE_BUILD_BENCH=OFF -DTOLVANE_DEBIAN_BUILDFLAGS=ON
	cmake --build $(PACKAGE_DIR) -j $(JOBS)
	cd $(PACKAGE_DIR) && cpack -G DEB
	lintian --fail-on error --pedantic --display-info $(PACKAGE_DIR)/tolvane_*.deb

# The package unpacked into a throw-away root, its program run from there.
check-package: package
	./scripts/check-package.sh $(PACKAGE_DIR)/tolvane_*.deb

# The Windows build, cross-compiled with mingw-w64: $(WINDOWS_DIR)/tolvane.exe (and
# tolvane-window.exe), then $(DIST_DIR)/tolvane-$(VERSION)-windows-x64.zip and the installer
# $(DIST_DIR)/tolvane-$(VERSION)-setup.exe.
windows: deps-windows
	./scripts/windows-deps.sh $(WINDOWS_DIR)
	cmake -S . -B $(WINDOWS_DIR) -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
	  -DCMAKE_BUILD_TYPE=Release -DTOLVANE_WINDOWS_DEPS=$(abspath $(WINDOWS_DIR))/deps/prefix $(CCACHE)
	cmake --build $(WINDOWS_DIR) -j $(JOBS)
	./scripts/windows-dist.sh $(WINDOWS_DIR) $(DIST_DIR) $(VERSION)

# Its tests, the command line and the window under wine, and the same answers as the Linux build:
# the release build by default; ANSWERS_DIR=$(TEST_DIR) compares with the test build instead
# (after `make test`, which CI runs first, so that nothing is built twice).
ANSWERS_DIR ?= $(BUILD_DIR)
test-windows: windows $(if $(filter $(BUILD_DIR),$(ANSWERS_DIR)),build)
	JOBS=$(JOBS) ./scripts/test-windows.sh $(WINDOWS_DIR) $(ANSWERS_DIR)

# The Windows window's screenshots, under wine on a virtual X display.
screenshots-windows: windows
	./scripts/screenshots-windows.sh $(WINDOWS_DIR) docs/screenshots

format: deps-tools
	find src app tests bench fuzz \( -name '*.h' -o -name '*.cc' \) -print0 | xargs -0 clang-format -i

clean:
	rm -rf $(BUILD_DIR) $(TEST_DIR) $(FUZZ_DIR) $(PACKAGE_DIR) build-bench $(WINDOWS_DIR) $(DIST_DIR)
