# Thin wrapper over CMake. `make test` installs what a fresh machine lacks,
# builds the normal and the sanitizer build, and runs every test in both.
BUILD ?= build
ASAN_BUILD ?= build-asan
JOBS ?= $(shell nproc)
DEPS = cmake ninja-build g++ libgtest-dev libgmock-dev googletest libbenchmark-dev libncurses-dev tmux faketime

CLANG_BUILD ?= build-clang

.PHONY: all deps build build-asan test test-clang demo bench soak mutants clean lint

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

demo: build
	./tools/demo.sh $(BUILD)

bench: build
	./tools/bench.sh $(BUILD)

# A simulated week of the real station against tncsim, with one entry and
# then with CALLS=ALL and three (about 10 minutes each); not part of test.
soak: build
	./tools/soak.sh --build $(BUILD) --days 7
	./tools/soak.sh --build $(BUILD) --days 7 --calls all --dir soak-run-all

# Each sync of the product code removed in turn: which crash test notices
# (a few minutes); not part of test.
mutants: deps
	JOBS=$(JOBS) ./tools/mutants/syncs.sh

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(CLANG_BUILD)

# clang-tidy over every source of the tree with the checks of .clang-tidy
# (the README says what each set is for); fails on any finding.
lint: $(BUILD)/build.ninja
	./tools/lint.sh $(BUILD)
