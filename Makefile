# Front end: `make run` and `make test` set up a fresh Debian 12 machine, build and go.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

# Every Debian package the build, the tests and the benchmarks need.
PACKAGES := cmake make g++ pkg-config git libsqlite3-dev sqlite3 libsqlitecpp-dev \
	nlohmann-json3-dev libsimdjson-dev libicu-dev nettle-dev libgtest-dev libbenchmark-dev python3 \
	libpcre2-dev libmicrohttpd-dev libcpp-httplib-dev libkainjow-mustache-dev libwebkit2gtk-4.1-dev \
	libsystemd-dev ccache
# What the end-to-end tests drive: a headless browser, a virtual display and its tools; and
# what turns journal export text into the journal files that the journal tests read.
TEST_PACKAGES := chromium xvfb xauth xdotool imagemagick desktop-file-utils curl \
	systemd-journal-remote
BENCH_PACKAGES := wrk time systemd-journal-remote
FUZZ_PACKAGES := clang libclang-rt-14-dev
BROWSER_TESTS := tests/e2e/browser
# The Windows programs: cross-compiled with MinGW-w64 against libraries built from Debian's
# source packages, tested under Wine.
WIN_BUILD ?= build-win
WINDOWS_PACKAGES := cmake make pkg-config g++-mingw-w64-x86-64-posix wine tcl m4 dpkg-dev zip \
	curl libkainjow-mustache-dev
# Wine quiet, in a prefix of its own, without its .NET and browser-engine installers.
WINE_ENV := WINEPREFIX=$(CURDIR)/$(WIN_BUILD)/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

# The suites that run threads: the web application with its server and job control, the
# snapshot, the archive cache, the store, the collectors' concurrent writers and the platform's
# file locks and replacement.
TSAN_SUITES := ui_web_tests ui_snapshot_tests ui_read_tests storage_tests collector_tests \
	platform_tests
# Lean sanitizer builds: line tables for the reports, no benchmarks. Unoptimised, the address
# build compiles in half the time and its tests barely notice; the thread sanitizer's run needs
# the optimiser far more than its few suites' build does.
SANITIZE_FLAGS = -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$(1) -g1" \
	-DHUSHLOG_BUILD_BENCH=OFF
# Leaks are reported at exit; UBSan reports carry a stack (the code is built not to recover).
ASAN_ENV := ASAN_OPTIONS=detect_leaks=1:strict_init_order=1 \
	UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
TSAN_ENV := TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1

.PHONY: deps test-deps bench-deps fuzz-deps build run desktop package test test-sanitize soak \
	bench fuzz format clean windows-deps windows-build windows package-windows

deps:
	@./scripts/install_packages.sh $(PACKAGES)

# The browser driver comes from npm, pinned by the committed lock file.
test-deps: deps
	@./scripts/install_packages.sh $(TEST_PACKAGES)
	@command -v npm >/dev/null || ./scripts/install_packages.sh nodejs npm
	@if [ -f $(BROWSER_TESTS)/package-lock.json ] && [ ! -d $(BROWSER_TESTS)/node_modules ]; then \
		npm ci --prefix $(BROWSER_TESTS) --no-audit --no-fund; fi

bench-deps:
	@./scripts/install_packages.sh $(BENCH_PACKAGES)

fuzz-deps:
	@./scripts/install_packages.sh $(FUZZ_PACKAGES)

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j$(JOBS)

run: build
	./$(BUILD)/bin/hushlog --events examples/events.sample.json \
		--driftmark examples/driftmark.sample.json --pulsewell examples/pulsewell.sample.json \
		--output daily_report.md
	@echo
	@cat daily_report.md

# The dashboard in its desktop window, from the build tree.
desktop: build
	./$(BUILD)/bin/hushlog-desktop

# The self-contained folder that runs from anywhere, as a tarball: $(BUILD)/hushlog-linux.tar.gz.
package: build
	rm -rf $(BUILD)/package
	cmake --install $(BUILD) --prefix $(BUILD)/package/hushlog
	tar -C $(BUILD)/package -czf $(BUILD)/hushlog-linux.tar.gz hushlog
	@echo "Packaged: $(BUILD)/hushlog-linux.tar.gz"

test: test-deps build
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

# The whole suite under AddressSanitizer and UndefinedBehaviorSanitizer, then the threaded suites
# under ThreadSanitizer (with address randomisation off, which its runtime needs on some kernels).
test-sanitize: test-deps
	cmake -S . -B $(BUILD)-asan $(call SANITIZE_FLAGS,-O0) -DHUSHLOG_SANITIZE=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD)-asan -j$(JOBS)
	cd $(BUILD)-asan && $(ASAN_ENV) ctest --output-on-failure -j$(JOBS)
	cmake -S . -B $(BUILD)-tsan $(call SANITIZE_FLAGS,-O1) -DHUSHLOG_TSAN=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD)-tsan -j$(JOBS) --target $(TSAN_SUITES)
	cd $(BUILD)-tsan && $(TSAN_ENV) setarch $$(uname -m) -R \
		ctest --output-on-failure -j$(JOBS) -L '^($(subst $(eval) ,|,$(TSAN_SUITES)))$$'

# Kills hushlog-snapshot at random moments (SOAK_KILLS times) and checks that nothing is lost.
SOAK_KILLS ?= 120
soak: build
	python3 tests/e2e/kill_soak.py $(BUILD) $(SOAK_KILLS)

# The Windows build, its unit tests and end-to-end checks under Wine; the Linux engine built
# beside it gives the reports the Windows engine must match.
windows-deps:
	@./scripts/install_packages.sh $(WINDOWS_PACKAGES)
	@./scripts/timed.sh "Windows libraries" ./scripts/windows_deps.sh $(WIN_BUILD)/deps

windows-build: windows-deps deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD) -j$(JOBS) --target hushlog
	cmake -S . -B $(WIN_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
		-DCMAKE_BUILD_TYPE=Release -DHUSHLOG_BUILD_BENCH=OFF \
		-DHUSHLOG_WINE_PREFIX=$(CURDIR)/$(WIN_BUILD)/wine \
		-DHUSHLOG_REFERENCE_ENGINE=$(CURDIR)/$(BUILD)/bin/hushlog >/dev/null
	@./scripts/timed.sh "Windows build" cmake --build $(WIN_BUILD) -j$(JOBS)

windows: windows-build
	@cd $(WIN_BUILD) && $(WINE_ENV) ../scripts/timed.sh "Windows tests under Wine" \
		../scripts/with_wine_server.sh ctest --output-on-failure -j$(JOBS)

# The folder a Windows user unpacks, as a zip: $(WIN_BUILD)/hushlog-windows.zip.
package-windows: windows-build
	rm -rf $(WIN_BUILD)/package $(WIN_BUILD)/hushlog-windows.zip
	cmake --install $(WIN_BUILD) --prefix $(WIN_BUILD)/package/hushlog
	cd $(WIN_BUILD)/package && zip -qr ../hushlog-windows.zip hushlog
	@echo "Packaged: $(WIN_BUILD)/hushlog-windows.zip"

bench: bench-deps build
	./$(BUILD)/bin/engine_bench
	./$(BUILD)/bin/ui_read_bench
	./$(BUILD)/bin/timeline_bench
	./$(BUILD)/bin/journal_bench

fuzz: deps fuzz-deps
	./fuzz/run_fuzzers.sh $(FUZZ_SECONDS)

format:
	clang-format -i $$(git ls-files '*.h' '*.cpp')

clean:
	rm -rf $(BUILD) $(WIN_BUILD)
