# Front end: `make run` and `make test` set up a fresh Debian 12 machine, build and go.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

# Every Debian package the build, the tests and the benchmarks need.
PACKAGES := cmake make g++ pkg-config git libsqlite3-dev sqlite3 libsqlitecpp-dev \
	nlohmann-json3-dev libsimdjson-dev libicu-dev nettle-dev libgtest-dev libbenchmark-dev python3
FUZZ_PACKAGES := clang libclang-rt-14-dev

.PHONY: deps fuzz-deps build run test bench fuzz format clean

deps:
	@./scripts/install_packages.sh $(PACKAGES)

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

test: build
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

bench: build
	./$(BUILD)/bin/engine_bench

fuzz: deps fuzz-deps
	./fuzz/run_fuzzers.sh $(FUZZ_SECONDS)

format:
	clang-format -i $$(git ls-files '*.h' '*.cpp')

clean:
	rm -rf $(BUILD)
