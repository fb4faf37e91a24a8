# Top-level entry points. Every target installs what it needs on a fresh
# Debian machine (run as root), so `make demo` and `make test` are the whole
# set-up.

JOBS       ?= $(shell nproc)
BUILD      := build
ASAN_BUILD := build-asan
FUZZ_BUILD := build-fuzz
FUZZ_RUNS  ?= 1000000

.PHONY: all build test test-release test-asan demo bench fuzz format check-format deps fuzz-deps bench-deps clean

all: build

deps:
	@./scripts/ensure-packages cmake:cmake g++:g++ /usr/include/gtest/gtest.h:libgtest-dev clang-format:clang-format \
	  /usr/include/png.h:libpng-dev /usr/include/jpeglib.h:libjpeg-dev /usr/include/stb/stb_image.h:libstb-dev \
	  /usr/include/gif_lib.h:libgif-dev

fuzz-deps:
	@./scripts/ensure-packages cmake:cmake clang++:clang /usr/lib/llvm-14/lib/clang/14.0.6/lib/linux/libclang_rt.fuzzer-x86_64.a:libclang-rt-14-dev

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS)

test: test-release test-asan check-format

test-release: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-asan: deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEMLARO_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

check-format: deps
	@files=$$(git ls-files '*.cpp' '*.h'); \
	if [ -n "$$files" ]; then clang-format --dry-run --Werror $$files; fi

format: deps
	@git ls-files '*.cpp' '*.h' | xargs -r clang-format -i

demo: build
	./scripts/demo

bench: build bench-deps
	./bench/run

bench-deps:
	@./scripts/ensure-packages /usr/bin/time:time convert:imagemagick

fuzz: deps fuzz-deps
	CXX=clang++ cmake -S fuzz -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	./fuzz/run $(FUZZ_BUILD) $(FUZZ_RUNS)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
