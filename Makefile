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
	cmake --preset native-fuzz -DFLOWTAB_FUZZ_SECONDS=$(FLOWTAB_FUZZ_SECONDS) \
	  -DFLOWTAB_FUZZ_SEED=$(FLOWTAB_FUZZ_SEED) >/dev/null
	cmake --build --preset native-fuzz -j$(JOBS)
	ctest --preset native-fuzz -j$(JOBS)
	cmake --preset windows >/dev/null
	cmake --build --preset windows -j$(JOBS)
	cmake --build --preset windows --target installer
	ctest --preset windows -j4

fuzz: deps
	cmake --preset native-fuzz -DFLOWTAB_FUZZ_SECONDS=$(FUZZ_SECONDS) -DFLOWTAB_FUZZ_SEED=0 >/dev/null
	cmake --build --preset native-fuzz -j$(JOBS)
	ctest --preset native-fuzz -j$(JOBS)

bench: deps
	cmake --preset bench >/dev/null
	cmake --build --preset bench -j$(JOBS)
	cmake --preset windows >/dev/null
	cmake --build --preset windows -j$(JOBS)
	cmake --build --preset windows --target installer
	tools/run-benchmarks build/bench

# Not part of test: the installed program under live traffic for SOAK_MINUTES
# minutes (20 unless set), its memory, handles and GDI objects watched for growth.
soak: deps
	cmake --preset windows >/dev/null
	cmake --build --preset windows -j$(JOBS)
	cmake --build --preset windows --target installer
	cmake --preset bench >/dev/null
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
