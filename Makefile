# make run: build, then run the program here with the terminal's stdin/stdout.
# make test: build and run every test.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

.PHONY: all build run plot test sanitize bench fuzz deps install clean

all: build

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

run: build
	@$(BUILD)/quelmarin

# make plot: the picture and summary of the quelmarin.dat here.
plot: build
	@$(BUILD)/quelmarin-plot

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The same tests under AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize:
	$(MAKE) test BUILD=build-san CMAKE_FLAGS="-DQUELMARIN_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo"

bench:
	$(MAKE) build BUILD=build-bench CMAKE_FLAGS="-DQUELMARIN_BENCH=ON"

# The libFuzzer targets (clang): the reader, a whole run and the plot
# companion, each run from the seed corpus for FUZZ_SECONDS.
FUZZ_SECONDS ?= 60
fuzz:
	cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DQUELMARIN_FUZZ=ON -DQUELMARIN_FUZZ_SECONDS=$(FUZZ_SECONDS)
	cmake --build build-fuzz -j $(JOBS) --target read_fuzz run_fuzz plot_fuzz
	cd build-fuzz && ctest -R '^fuzz\.' --output-on-failure

# Debian packages a fresh machine needs (run as root).
deps:
	apt-get update && apt-get install -y --no-install-recommends \
	  g++ cmake make libgtest-dev libgmock-dev libbenchmark-dev valgrind strace time \
	  clang libclang-rt-14-dev libxml2-utils librsvg2-bin

install: build
	cmake --install $(BUILD)

clean:
	rm -rf build build-san build-bench build-fuzz
