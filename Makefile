# Quick start: `make run` rehearses a whole upgrade on the simulated PC;
# `make test` builds and runs every test.
JOBS ?= $(shell nproc)
SPEED ?= 4

.PHONY: all deps build dist run test bench fuzz format clean

all: build

deps:
	@scripts/deps.sh

# The build folder of make build and make dist.
BUILD_DIR ?= build

build: deps
	@cmake --preset default -B $(BUILD_DIR) >/dev/null
	@cmake --build $(BUILD_DIR) -j $(JOBS)

# The ready-made media in build/dist/: the boot image, the DOS bundle (when
# the DOS program is built), the Debian package, the bill of materials,
# MANIFEST.txt and SHA256SUMS. With the drive vendor's two files,
# `make dist SERVICE=FILE NEW=FILE`, release media; without them rehearsal
# media (test firmware), named cdrwflash-rehearsal.*, so a plain `make dist`
# goes back to those. SIGN_KEY=KEYID signs SHA256SUMS with gpg
# (SHA256SUMS.asc). PINNED=FILE, a boot image's packages.txt, rebuilds with
# the versions of Debian's packages it lists (docs/building.md).
SERVICE ?=
NEW ?=
SIGN_KEY ?=
PINNED ?=
dist: deps
	@cmake --preset default -B $(BUILD_DIR) -DCDRW_SERVICE_FIRMWARE=$(abspath $(SERVICE)) \
	  -DCDRW_NEW_FIRMWARE=$(abspath $(NEW)) -DCDRW_SIGN_KEY="$(SIGN_KEY)" -DCDRW_DEBIAN_PINNED=$(abspath $(PINNED)) \
	  >/dev/null
	@cmake --build $(BUILD_DIR) -j $(JOBS)
	@cmake --build $(BUILD_DIR) --target dist -j $(JOBS)

# The default PC's drive, upgraded from the program's own default image, at
# $(SPEED) times real time (CDRWFLASH_SPEED overrides).
run: build
	@cd $(BUILD_DIR) && CDRWFLASH_SPEED=$${CDRWFLASH_SPEED:-$(SPEED)} ./cdrwflash

# The whole suite in the normal build, again under AddressSanitizer and
# UndefinedBehaviorSanitizer (emulator runs only once: they test the targets,
# not the host; the ready-made media only once: they are made in build/),
# then a short run of each fuzz target from its seeds.
test: dist
	@ctest --preset default -j $(JOBS)
	@cmake --preset asan >/dev/null
	@cmake --build --preset asan -j $(JOBS)
	@ctest --preset asan -j $(JOBS) --label-exclude "qemu|emulator|dist|release"
	@cmake --preset fuzz >/dev/null
	@cmake --build --preset fuzz -j $(JOBS)
	@ctest --preset fuzz -j $(JOBS)

# Speed and memory goals: every benchmark program in build/bench.
bench: build
	@for b in build/bench/bench_*; do echo "== $$b"; $$b || exit 1; done

# Longer fuzzing by hand: each libFuzzer target for $(FUZZ_SECONDS) seconds
# from its seeds; what it finds stays in build-fuzz/corpus/<target>.
FUZZ_SECONDS ?= 300
fuzz: deps
	@cmake --preset fuzz >/dev/null
	@cmake --build --preset fuzz -j $(JOBS)
	@for t in fuzz_packet_engine fuzz_locator fuzz_machine_file fuzz_image_tool; do \
	  echo "== $$t"; mkdir -p build-fuzz/corpus/$$t; \
	  build-fuzz/fuzz/$$t -max_total_time=$(FUZZ_SECONDS) -timeout=25 -rss_limit_mb=2048 -print_final_stats=1 \
	    -artifact_prefix=build-fuzz/$$t- build-fuzz/corpus/$$t fuzz/corpus/$$t || exit 1; \
	done

# Every C++ file of the project's as the formatter writes it (.clang-format);
# make test fails on one that is not.
format: deps
	@cmake -DFORMAT=clang-format -DSOURCE=$(CURDIR) -DFIX=1 -P tests/layout/format.cmake

clean:
	rm -rf build build-asan build-fuzz
