# The front door. `make run` and `make test` do all the set-up on a fresh Debian 12 machine.
JOBS ?= $(shell nproc)
# ccache keys on paths inside the tree relative to it and does not hash the build folder, so a
# clean clone in another folder still hits what an earlier build left in the cache.
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1
FUZZ_SECONDS ?= 30

PREFIX ?= /usr/local

.PHONY: setup build app app-configure run install dist dist-configure test test-gcc test-build test-suite test-fuzz test-main bench clean

setup:
	@bash scripts/setup.sh

# The optimised build with its tests (`make test-main` runs them).
build: setup
	cmake -S . -B build-main -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELLUMBRY_BENCH=OFF
	cmake --build build-main -j $(JOBS)

# What a program for users is built with, given again on every run so that a build folder keeps
# nothing from an earlier one:
#   VERSION=1.2.0              the version it runs as, compares with the update feed and is named
#                              after; without it, the default in the top CMakeLists.txt
#   UPDATE_FEED=https://…      the update feed it checks; without it (or `none`), it never checks
#   UPDATE_PUBLIC_KEY=…        the public half of the key its updates are signed with
#                              (`scripts/sign-update.sh --public-key KEY`); without it (or `none`),
#                              it installs no update and Install opens the release page
RELEASE_SETTINGS = $(if $(VERSION),-DVELLUMBRY_APP_VERSION="$(VERSION)",-UVELLUMBRY_APP_VERSION) \
	-DVELLUMBRY_UPDATE_FEED="$(filter-out none,$(UPDATE_FEED))" \
	-DVELLUMBRY_UPDATE_PUBLIC_KEY="$(filter-out none,$(UPDATE_PUBLIC_KEY))"

# The app alone, without the tests and their peers, and without the settings tests read from the
# environment: this is the program `make run` starts and `make install` installs. Without a
# display it says so in one line and fails. `make app-configure` only configures it.
APP_BUILD ?= build
define configure-app
	cmake -S . -B $(APP_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELLUMBRY_BENCH=OFF \
		-DVELLUMBRY_TESTS=OFF -DVELLUMBRY_TEST_OVERRIDES=OFF $(RELEASE_SETTINGS)
endef
app:
	@bash scripts/setup.sh --no-peers
	$(configure-app)
	cmake --build $(APP_BUILD) -j $(JOBS) --target vellumbry

app-configure:
	$(configure-app)

run: app
	@exec $(APP_BUILD)/VellumbryApp/vellumbry

# The program, its desktop entry (which makes it the handler of vellumbry:// links) and its icon,
# under $(PREFIX); writing there usually takes root. The program is stripped, as in a release
# archive: its debugging information stays in the build folder. It takes the settings above:
#   make install PREFIX=~/.local UPDATE_FEED=https://…/appcast.xml UPDATE_PUBLIC_KEY=…
install: app
	cmake --install $(APP_BUILD) --prefix $(PREFIX) --strip
	-command -v update-desktop-database >/dev/null && update-desktop-database $(PREFIX)/share/applications

# A release archive in dist/ for the updater to install, from a Release build without the test
# settings. A release names its version, the feed and the public key it checks archives with,
# then the archive is signed:
#   make dist VERSION=1.2.0 UPDATE_FEED=https://…/appcast.xml UPDATE_PUBLIC_KEY="$(scripts/sign-update.sh --public-key KEY)"
#   scripts/sign-update.sh KEY dist/vellumbry-1.2.0-linux-….tar.gz https://…/vellumbry-1.2.0-linux-….tar.gz
# Copies of a release without a feed never learn of the next one, so a release leaves either out
# only when it says so: UPDATE_FEED=none (it never checks; no key then) or UPDATE_PUBLIC_KEY=none
# (Install opens the release page). `make dist-configure` only configures it.
DIST_BUILD ?= build-dist
define require-release-settings
	@if [ -z "$(VERSION)" ]; then \
		echo "A release names its version: make dist VERSION=1.2.0 UPDATE_FEED=… UPDATE_PUBLIC_KEY=…" >&2; exit 2; fi
	@if [ -z "$(UPDATE_FEED)" ] || { [ "$(UPDATE_FEED)" != none ] && [ -z "$(UPDATE_PUBLIC_KEY)" ]; }; then \
		echo "A release names its update feed and key, or says it has none: make dist VERSION=… UPDATE_FEED=https://…/appcast.xml UPDATE_PUBLIC_KEY=… (or UPDATE_PUBLIC_KEY=none, or UPDATE_FEED=none)" >&2; exit 2; fi
endef
define configure-dist
	cmake -S . -B $(DIST_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELLUMBRY_TESTS=OFF -DVELLUMBRY_BENCH=OFF \
		-DVELLUMBRY_TEST_OVERRIDES=OFF $(RELEASE_SETTINGS)
endef
dist:
	$(require-release-settings)
	@bash scripts/setup.sh --no-peers
	$(configure-dist)
	cmake --build $(DIST_BUILD) -j $(JOBS) --target vellumbry
	bash scripts/make-dist.sh $(DIST_BUILD) dist

dist-configure:
	$(require-release-settings)
	$(configure-dist)

# Every test once, in one clang build with AddressSanitizer and UndefinedBehaviorSanitizer that
# also holds the fuzz targets, so that the core is compiled once for both: the whole suite, then
# every fuzz target for $(FUZZ_SECONDS) s. Stack traces need only line tables, and without
# optimisation each file compiles in about half the time (-O1 doubles it). The project's libraries
# are shared here: test programs that each carried a copy of them took three times the disk.
# The app's version is one no code could guess, so that a test of where it shows fails on a version
# written in by hand.
TEST_BUILD := build-test
TEST_VERSION := 0.0.0-test
test: setup test-gcc test-build test-suite test-fuzz

# GCC reads every unit of the tests and the benchmarks without generating code (a few minutes on
# 2 cores): the test build is clang's, and no other routine command builds them with GCC.
test-gcc: setup
	bash scripts/gcc-reads.sh build-gcc-reads $(JOBS)

test-build: setup
	CC=clang CXX=clang++ cmake -S . -B $(TEST_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug \
		-DCMAKE_C_FLAGS_DEBUG=-gline-tables-only -DCMAKE_CXX_FLAGS_DEBUG=-gline-tables-only \
		-DVELLUMBRY_SANITIZE=ON -DVELLUMBRY_FUZZ=ON -DVELLUMBRY_BENCH=OFF -DVELLUMBRY_APP_VERSION=$(TEST_VERSION) \
		-DVELLUMBRY_LIBRARY_TYPE=SHARED
	cmake --build $(TEST_BUILD) -j $(JOBS)

test-suite: test-build
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
		bash scripts/with-keyring.sh ctest --test-dir $(TEST_BUILD) --output-on-failure -j $(JOBS)

test-fuzz: test-build
	bash scripts/run-fuzz.sh $(TEST_BUILD) $(FUZZ_SECONDS)

# The optimised build's own tests, quicker to run while working; `make test` does not need them.
test-main: build
	bash scripts/with-keyring.sh ctest --test-dir build-main --output-on-failure -j $(JOBS)

# Every benchmark, then one table of each figure against its goal (bench/goals.json); the table
# only shows, it fails nothing. BENCH_FILTER=REGEX runs only the benchmarks it matches.
BENCH_FILTER ?=
bench: setup
	cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELLUMBRY_TESTS=OFF
	cmake --build build-bench -j $(JOBS)
	bash bench/run.sh build-bench $(if $(BENCH_FILTER),--benchmark_filter='$(BENCH_FILTER)')

clean:
	rm -rf build build-main build-test build-gcc-reads build-bench build-dist dist
