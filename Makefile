# Quick start: `make run` rehearses a whole upgrade on the simulated PC;
# `make test` builds and runs every test.
JOBS ?= $(shell nproc)
SPEED ?= 4

.PHONY: all deps build run test bench clean

all: build

deps:
	@scripts/deps.sh

build: deps
	@cmake --preset default >/dev/null
	@cmake --build --preset default -j $(JOBS)

# The default PC's drive, upgraded from the program's own default image, at
# $(SPEED) times real time (CDRWFLASH_SPEED overrides).
run: build
	@cd build && CDRWFLASH_SPEED=$${CDRWFLASH_SPEED:-$(SPEED)} ./cdrwflash

test: build
	@ctest --preset default -j $(JOBS)

# Speed and memory goals: every benchmark program in build/bench.
bench: build
	@for b in build/bench/bench_*; do echo "== $$b"; $$b || exit 1; done

clean:
	rm -rf build build-asan
