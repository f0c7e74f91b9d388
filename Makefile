# Thin wrapper over CMake. `make test` installs what a fresh machine lacks,
# builds the normal and the sanitizer build, and runs every test in both.
BUILD ?= build
ASAN_BUILD ?= build-asan
JOBS ?= $(shell nproc)
DEPS = cmake ninja-build g++ libgtest-dev libgmock-dev googletest libbenchmark-dev libncurses-dev tmux faketime

.PHONY: all deps build build-asan test demo bench soak mutants clean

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

demo: build
	./tools/demo.sh $(BUILD)

bench: build
	./tools/bench.sh $(BUILD)

# A simulated week of the real station against tncsim (about 10 minutes);
# not part of test.
soak: build
	./tools/soak.sh --build $(BUILD) --days 7

# Each sync of the product code removed in turn: which crash test notices
# (a few minutes); not part of test.
mutants: deps
	JOBS=$(JOBS) ./tools/mutants/syncs.sh

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
