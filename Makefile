# Quillwork: `make test` builds and tests everything, `make demo` runs the
# demo script against the built library, `make windows` builds quillwork.dll.
# All install missing packages first: `make demo` only those of the POSIX
# library (no Wine, no mingw-w64), the others everything.

JOBS        ?= $(shell nproc)
BUILD       ?= build
ASAN_BUILD  ?= build-asan
FUZZ_BUILD  ?= build-fuzz
WIN_BUILD   ?= build-windows
DEMO_BUILD  ?= build-demo
FUZZ_SECONDS ?= 60
CMAKE_GEN   := -G Ninja

.PHONY: all deps deps-posix build test unit asan fuzz windows wintest bench demo clean

all: build

deps:
	@scripts/install-deps all

deps-posix:
	@scripts/install-deps posix

build: deps
	cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

unit: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

asan: deps
	cmake -S . -B $(ASAN_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DQW_SANITIZE=ON \
	  -DQW_E2E=OFF -DQW_BENCH=OFF
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

fuzz: deps
	cmake -S . -B $(FUZZ_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DQW_SANITIZE=ON -DQW_FUZZ=ON \
	  -DQW_TESTS=OFF -DQW_BENCH=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	scripts/run-fuzz $(FUZZ_BUILD) $(FUZZ_SECONDS)

# The Windows DLL, cross-compiled with mingw-w64; its tests run under Wine.
windows: deps
	cmake -S . -B $(WIN_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake
	cmake --build $(WIN_BUILD) -j $(JOBS) --target quillwork

wintest: windows
	cmake --build $(WIN_BUILD) -j $(JOBS)
	scripts/run-wine-tests $(WIN_BUILD) $(JOBS)

bench: build
	$(BUILD)/bench/quillwork_bench

test: unit asan fuzz wintest

# The library alone, without the tests and benchmarks and what they need.
demo: deps-posix
	cmake -S . -B $(DEMO_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DQW_TESTS=OFF -DQW_BENCH=OFF
	cmake --build $(DEMO_BUILD) -j $(JOBS) --target quillwork
	ruby demo/demo.rb $(DEMO_BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(WIN_BUILD) $(DEMO_BUILD)
