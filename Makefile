# The front door. `make run` and `make test` do all the set-up on a fresh Debian 12 machine.
JOBS ?= $(shell nproc)
# ccache keys on paths inside the tree relative to it and does not hash the build folder, so a
# clean clone in another folder still hits what an earlier build left in the cache.
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1
FUZZ_SECONDS ?= 30

PREFIX ?= /usr/local

.PHONY: setup build app run install test test-main test-asan test-fuzz bench clean

setup:
	@bash scripts/setup.sh

build: setup
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELLUMBRY_BENCH=OFF
	cmake --build build -j $(JOBS)

# The app alone, without the tests. Without a display it says so in one line and fails.
app: setup
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELLUMBRY_BENCH=OFF
	cmake --build build -j $(JOBS) --target vellumbry

run: app
	@exec build/VellumbryApp/vellumbry

# The program, its desktop entry (which makes it the handler of vellumbry:// links) and its icon,
# under $(PREFIX); writing there usually takes root.
install: app
	cmake --install build --prefix $(PREFIX)
	-command -v update-desktop-database >/dev/null && update-desktop-database $(PREFIX)/share/applications

test: setup test-main test-asan test-fuzz

test-main:
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELLUMBRY_BENCH=OFF
	cmake --build build -j $(JOBS)
	bash scripts/with-keyring.sh ctest --test-dir build --output-on-failure -j $(JOBS)

test-asan:
	cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELLUMBRY_SANITIZE=ON -DVELLUMBRY_BENCH=OFF
	cmake --build build-asan -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
		bash scripts/with-keyring.sh ctest --test-dir build-asan --output-on-failure -j $(JOBS)

test-fuzz:
	CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DVELLUMBRY_FUZZ=ON -DVELLUMBRY_TESTS=OFF -DVELLUMBRY_BENCH=OFF
	cmake --build build-fuzz -j $(JOBS)
	bash scripts/run-fuzz.sh build-fuzz $(FUZZ_SECONDS)

bench: setup
	cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELLUMBRY_TESTS=OFF
	cmake --build build-bench -j $(JOBS)
	bash scripts/with-keyring.sh build-bench/bench/vellumbry_bench
	bash scripts/with-keyring.sh bash scripts/with-xvfb.sh build-bench/bench/vellumbry_ui_bench

clean:
	rm -rf build build-asan build-fuzz build-bench
