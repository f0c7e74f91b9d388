# Thin wrapper over CMake. `make test` installs what a fresh machine lacks,
# builds the normal and the sanitizer build, and runs every test in both.
BUILD ?= build
ASAN_BUILD ?= build-asan
JOBS ?= $(shell nproc)
DEPS = cmake ninja-build g++ libgtest-dev libgmock-dev googletest libbenchmark-dev libncurses-dev libmicrohttpd-dev \
       tmux faketime groff-base systemd
# The Debian package: debhelper builds it, lintian checks it.
DEB_DIR ?= build-deb
DEB_DEPS = debhelper dpkg-dev fakeroot lintian man-db
# The arm64 cross build and its tests under qemu-user.
ARM64_BUILD ?= build-arm64
ARM64_DEPS = crossbuild-essential-arm64 libstdc++6:arm64 libncurses-dev:arm64 libmicrohttpd-dev:arm64 libgtest-dev:arm64 \
             libgmock-dev:arm64 qemu-user-static

CLANG_BUILD ?= build-clang

.PHONY: all deps build build-asan test test-browser test-clang fuzz-short demo bench bench-kiss bench-air soak mutants clean lint install deb deb-arm64 deb-check deps-arm64 test-arm64

all: build

deps:
	@./tools/install-deps.sh $(DEPS)

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

$(ASAN_BUILD)/build.ninja:
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKVT_SANITIZE=ON -DKVT_BENCHMARKS=OFF

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

build-asan: deps $(ASAN_BUILD)/build.ninja
	cmake --build $(ASAN_BUILD) -j $(JOBS)

test: build build-asan
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS)

# The status page in Debian's chromium, headless (installed when missing):
# the real station against tncsim, the page loaded before, during and after
# a call, its parts checked, a screenshot saved (about 40 s). Not part of
# test; CI runs it.
BROWSER_SHOT ?= $(BUILD)/status-page.png
test-browser: build
	./tools/browser_test.sh $(BUILD) $(BROWSER_SHOT)

# The sanitizer build with clang beside: its UBSan also checks casts of
# out-of-range floating-point numbers to integers. Warnings are not errors
# there (the tree is kept clean for g++). Not part of test.
$(CLANG_BUILD)/build.ninja:
	CXX=clang++ CC=clang cmake -S . -B $(CLANG_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKVT_SANITIZE=ON -DKVT_BENCHMARKS=OFF -DKVT_WERROR=OFF

test-clang: deps
	@./tools/install-deps.sh clang
	$(MAKE) $(CLANG_BUILD)/build.ninja
	cmake --build $(CLANG_BUILD) -j $(JOBS)
	cd $(CLANG_BUILD) && ctest --output-on-failure -j $(JOBS) -LE e2e

# Every fuzz target under libFuzzer for FUZZ_SECONDS each (default 10, about
# three minutes in all), from the replay's inputs; a finding fails. CI runs
# it after test.
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 10
fuzz-short: deps
	@./tools/install-deps.sh clang
	JOBS=$(JOBS) ./tools/fuzz/short.sh -s $(FUZZ_SECONDS) -b $(FUZZ_BUILD)

demo: build
	./tools/demo.sh $(BUILD)

bench: build
	./tools/bench.sh $(BUILD)

# The KISS link against direwolf's link layer on the direwolf lab (a few
# minutes); not part of bench or test.
bench-kiss: build
	./tools/kiss_bench/run.sh $(BUILD)

# The airtime of the station's forwarding calls against its user call and
# the lab's own partner, on the direwolf lab with a real fbb (about 40
# minutes, four labs at once); needs ../shared, not part of bench or test.
bench-air: build
	./tools/bench/air/run.sh $(BUILD)

# A simulated week of the real station against tncsim, with one entry and
# then with CALLS=ALL and three (about 10 minutes each); not part of test.
soak: build
	./tools/soak.sh --build $(BUILD) --days 7
	./tools/soak.sh --build $(BUILD) --days 7 --calls all --dir soak-run-all

# Each sync of the product code removed in turn: which crash test notices
# (MUTANT_SHARDS runs side by side, about half an hour); not part of test.
MUTANT_SHARDS ?= 3
mutants: deps
	JOBS=$(JOBS) SHARDS=$(MUTANT_SHARDS) ./tools/mutants/syncs.sh

# Installs what the build made (PREFIX, default /usr/local; DESTDIR for a
# staged install).
PREFIX ?= /usr/local
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

# kvt_VERSION_amd64.deb (this machine's architecture) in $(DEB_DIR)/.
deb:
	@./tools/install-deps.sh $(DEPS) $(DEB_DEPS)
	JOBS=$(JOBS) ./tools/deb/build-deb.sh $(DEB_DIR)

# The package checks: make deb, lintian (no error, no warning), then as root
# dpkg -i and the installed program, pages and a demo call.
deb-check: deb build
	./tools/deb/deb-check.sh $(DEB_DIR) $(BUILD)

deps-arm64:
	@./tools/deb/add-arm64.sh
	@./tools/install-deps.sh $(DEPS) $(DEB_DEPS) $(ARM64_DEPS)

# The arm64 package, cross-built, and lintian on it.
deb-arm64: deps-arm64
	JOBS=$(JOBS) ./tools/deb/build-deb.sh $(DEB_DIR) arm64
	./tools/deb/lint.sh $(DEB_DIR)/kvt_*_arm64.deb
	./tools/deb/run-packaged.sh $(DEB_DIR)/kvt_*_arm64.deb qemu-aarch64-static -L /usr/aarch64-linux-gnu

# The unit tests of an arm64 build under qemu-user. Left out: the end-to-end
# tests (they start arm64 programs through tmux, which needs binfmt_misc);
# the pseudo-terminal tests of the terminal (they hang under qemu-user);
# the file-size-limit death test (qemu-user turns SIGXFSZ into an abort);
# and three tests that hang under qemu-user though they pass natively in a
# second (a session that owns a pseudo-terminal; the non-blocking connects
# to a port nobody answers): not yet understood.
ARM64_LEFT_OUT = ^(Terminal\.|FilesTest\.WritePastTheFileSizeLimitIsAFullDisk$$|SystemLink\.ASessionsControllingTerminalIsRefusedAndAFreeOneTaken$$|SystemLink\.BadTargetsGiveAnErrorNumberAndAMessage$$|TcpConnect\.NoAnswerWithinTheLimitFails$$)
$(ARM64_BUILD)/build.ninja:
	cmake -S . -B $(ARM64_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	      -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake -DKVT_BENCHMARKS=OFF

test-arm64: deps-arm64 $(ARM64_BUILD)/build.ninja
	cmake --build $(ARM64_BUILD) -j $(JOBS)
	@echo "test-arm64: left out under qemu-user: $(ARM64_LEFT_OUT) and the e2e label"
	cd $(ARM64_BUILD) && ctest --output-on-failure -j $(JOBS) -LE e2e -E '$(ARM64_LEFT_OUT)'

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(CLANG_BUILD) $(DEB_DIR) $(ARM64_BUILD)

# clang-tidy over every source of the tree with the checks of .clang-tidy
# (the README says what each set is for); fails on any finding.
lint: $(BUILD)/build.ninja
	JOBS=$(JOBS) ./tools/lint.sh $(BUILD)
