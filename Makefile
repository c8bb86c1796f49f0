# The two commands: `make test` and `make run`. Both install what is missing first.
SHELL := /bin/bash
JOBS ?= $(shell nproc)
# Seconds each fuzz target runs in `make test` (all at once: about a minute on 15
# cores), and in `make fuzz`, which grows the corpora kept in build/native-fuzz.
FLOWTAB_FUZZ_SECONDS ?= 55
FUZZ_SECONDS ?= 600

.PHONY: test run installer bench deps native windows clean fuzz

deps:
	@tools/install-deps.sh

native: deps
	cmake --preset native >/dev/null
	cmake --build --preset native -j$(JOBS)

windows: deps
	cmake --preset windows >/dev/null
	cmake --build --preset windows -j$(JOBS)

installer: windows
	cmake --build --preset windows --target installer -j$(JOBS)

test: deps
	cmake --preset native >/dev/null
	cmake --build --preset native -j$(JOBS)
	ctest --preset native -j$(JOBS)
	cmake --preset native-asan >/dev/null
	cmake --build --preset native-asan -j$(JOBS)
	ctest --preset native-asan -j$(JOBS)
	cmake --preset native-tsan >/dev/null
	cmake --build --preset native-tsan -j$(JOBS)
	ctest --preset native-tsan -j$(JOBS)
	cmake --preset native-fuzz -DFLOWTAB_FUZZ_SECONDS=$(FLOWTAB_FUZZ_SECONDS) >/dev/null
	cmake --build --preset native-fuzz -j$(JOBS)
	ctest --preset native-fuzz -j$(JOBS)
	cmake --preset windows >/dev/null
	cmake --build --preset windows -j$(JOBS)
	cmake --build --preset windows --target installer
	ctest --preset windows -j4

fuzz: deps
	cmake --preset native-fuzz -DFLOWTAB_FUZZ_SECONDS=$(FUZZ_SECONDS) >/dev/null
	cmake --build --preset native-fuzz -j$(JOBS)
	ctest --preset native-fuzz -j$(JOBS)

bench: deps
	cmake --preset bench >/dev/null
	cmake --build --preset bench -j$(JOBS)
	cmake --preset windows >/dev/null
	cmake --build --preset windows -j$(JOBS)
	cmake --build --preset windows --target installer
	tools/run-benchmarks build/bench

run: installer
	tools/run-flowtab

clean:
	rm -rf build
