# Quick start: `make run` rehearses a whole upgrade on the simulated PC;
# `make test` builds and runs every test.
JOBS ?= $(shell nproc)
SPEED ?= 4

.PHONY: all deps build run test clean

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

clean:
	rm -rf build build-asan
