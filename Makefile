# Set-up, build, test and demo in one place. Every target installs what is missing first.
BUILD_DIR   ?= build
TEST_DIR    ?= build-test
FUZZ_DIR    ?= build-fuzz
PACKAGE_DIR ?= build-package
JOBS        ?= $(shell nproc)
FUZZ_SECONDS ?= 30

.PHONY: all deps build test demo screenshots bench fuzz fuzz-smoke install package check-package format clean

all: build

deps:
	./scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOLVANE_BUILD_TESTS=OFF
	cmake --build $(BUILD_DIR) -j $(JOBS)

# Address and undefined-behaviour sanitizers on every test.
test: deps
	cmake -S . -B $(TEST_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTOLVANE_SANITIZE=ON \
	  -DTOLVANE_BUILD_BENCH=OFF
	cmake --build $(TEST_DIR) -j $(JOBS)
	cd $(TEST_DIR) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS)

# The window on the simulated key; without a display, the report of the simulated key.
demo: build
	@if [ -n "$${DISPLAY:-}$${WAYLAND_DISPLAY:-}" ]; then \
	  $(BUILD_DIR)/tolvane --demo; \
	else \
	  echo "No display: printing the report of the simulated key instead."; \
	  $(BUILD_DIR)/tolvane report --demo; \
	fi

screenshots: build
	QT_QPA_PLATFORM=offscreen $(BUILD_DIR)/tolvane --demo --screenshots docs/screenshots

bench: deps
	cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOLVANE_BUILD_TESTS=OFF
	cmake --build build-bench -j $(JOBS) --target tolvane tolvane_bench udp_key_server \
	  fido2_udp_client run_measured window_first_paint
	build-bench/bench/tolvane_bench
	bench/process_cost.py build-bench/bench build-bench/tolvane
	bench/window_first_paint.py build-bench/bench

fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DTOLVANE_FUZZ=ON -DTOLVANE_BUILD_TESTS=OFF -DTOLVANE_BUILD_GUI=OFF -DTOLVANE_BUILD_BENCH=OFF
	cmake --build $(FUZZ_DIR) -j $(JOBS)

fuzz-smoke: fuzz
	./scripts/fuzz-smoke.sh $(FUZZ_DIR) $(FUZZ_SECONDS)

install: build
	cmake --install $(BUILD_DIR)

# The Debian package tolvane_<version>_<arch>.deb in $(PACKAGE_DIR), checked by lintian.
package: deps
	cmake -S . -B $(PACKAGE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOLVANE_BUILD_TESTS=OFF \
	  -DTOLVANE_BUILD_BENCH=OFF
	cmake --build $(PACKAGE_DIR) -j $(JOBS)
	cd $(PACKAGE_DIR) && cpack -G DEB
	lintian --fail-on error $(PACKAGE_DIR)/tolvane_*.deb

# The package unpacked into a throw-away root, its program run from there.
check-package: package
	./scripts/check-package.sh $(PACKAGE_DIR)/tolvane_*.deb

format:
	find src app tests bench fuzz \( -name '*.h' -o -name '*.cc' \) -print0 | xargs -0 clang-format -i

clean:
	rm -rf $(BUILD_DIR) $(TEST_DIR) $(FUZZ_DIR) $(PACKAGE_DIR) build-bench
