# The two commands: `make test` and `make run`. Both install what is missing first.
SHELL := /bin/bash
JOBS ?= $(shell nproc)
# Seconds each fuzz target runs in `make test` (all at once: about a minute on 15
# cores), and in `make fuzz`, which grows the corpora kept in build/native-fuzz.
FLOWTAB_FUZZ_SECONDS ?= 55
FUZZ_SECONDS ?= 600
# make test's fuzz runs use this fixed seed, so that a fresh clone tries the same
# inputs first each time; make fuzz lets each run choose its own.
FLOWTAB_FUZZ_SEED ?= 1

.PHONY: test run installer bench soak deps native windows clean screens fuzz

# Configures preset $(1) with the further options $(2). A build folder configured
# before the presets chose Ninja keeps the generator it was made with, which CMake
# refuses to change: its cache goes first (what it built and the fuzz corpora stay).
define configure
	@if grep -qs '^CMAKE_GENERATOR:INTERNAL=Unix Makefiles$$' build/$(1)/CMakeCache.txt; then \
	  rm -rf build/$(1)/CMakeCache.txt build/$(1)/CMakeFiles; fi
	cmake --preset $(1) $(2) >/dev/null
endef

deps:
	@tools/install-deps.sh

native: deps
	$(call configure,native)
	cmake --build --preset native -j$(JOBS)

windows: deps
	$(call configure,windows)
	cmake --build --preset windows -j$(JOBS)

installer: windows
	cmake --build --preset windows --target installer -j$(JOBS)

test: deps
	$(call configure,native)
	cmake --build --preset native -j$(JOBS)
	ctest --preset native -j$(JOBS)
	$(call configure,native-asan)
	cmake --build --preset native-asan -j$(JOBS)
	ctest --preset native-asan -j$(JOBS)
	$(call configure,native-tsan)
	cmake --build --preset native-tsan -j$(JOBS)
	ctest --preset native-tsan -j$(JOBS)
	$(call configure,native-fuzz,-DFLOWTAB_FUZZ_SECONDS=$(FLOWTAB_FUZZ_SECONDS) -DFLOWTAB_FUZZ_SEED=$(FLOWTAB_FUZZ_SEED))
	cmake --build --preset native-fuzz -j$(JOBS)
	ctest --preset native-fuzz -j$(JOBS)
	$(call configure,windows)
	cmake --build --preset windows -j$(JOBS)
	cmake --build --preset windows --target installer
	ctest --preset windows -j4

fuzz: deps
	$(call configure,native-fuzz,-DFLOWTAB_FUZZ_SECONDS=$(FUZZ_SECONDS) -DFLOWTAB_FUZZ_SEED=0)
	cmake --build --preset native-fuzz -j$(JOBS)
	ctest --preset native-fuzz -j$(JOBS)

bench: deps
	$(call configure,bench)
	cmake --build --preset bench -j$(JOBS)
	$(call configure,windows)
	cmake --build --preset windows -j$(JOBS)
	cmake --build --preset windows --target installer
	tools/run-benchmarks build/bench

# Not part of test: the installed program under live traffic for SOAK_MINUTES
# minutes (20 unless set), its memory, handles and GDI objects watched for growth.
soak: deps
	$(call configure,windows)
	cmake --build --preset windows -j$(JOBS)
	cmake --build --preset windows --target installer
	$(call configure,bench)
	cmake --build --preset bench --target udp_sender -j$(JOBS)
	tests/e2e/soak.py build/windows build/bench/bench-tools/udp_sender

run: installer
	tools/run-flowtab

# The pictures of the manual and README.md, refreshed from the screenshots the
# end-to-end tests took (build/screens/manual_*.png; run `make test` first).
screens:
	docs/manual/refresh_screens.py

clean:
	rm -rf build
