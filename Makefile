# Top-level entry points. Every target installs what it needs on a fresh
# Debian machine (run as root), so `make demo` and `make test` are the whole
# set-up.

JOBS       ?= $(shell nproc)
BUILD      := build
ASAN_BUILD := build-asan
FUZZ_BUILD := build-fuzz
CLANG_BUILD := build-clang
# `make fuzz`: every target (or those in FUZZ_TARGETS) this many executions;
# ten million each takes hours on two cores.
FUZZ_RUNS  ?= 10000000
FUZZ_TARGETS ?=
# `make test` runs every fuzz target this often, so none of them rots.
SMOKE_FUZZ_RUNS ?= 20000
PREFIX     ?= /usr/local
# Every tree links with mold (tool-deps installs it): about a hundred
# programs a tree, against large static libraries and GDAL. LINKER= keeps
# the compiler's own linker.
LINKER     ?= mold
LINK_FLAGS := -DZEMLARO_LINKER=$(LINKER)

# What each stage installs when it is missing (probe:package, see
# scripts/ensure-packages).
TOOL_PACKAGES := cmake:cmake g++:g++ /usr/include/gtest/gtest.h:libgtest-dev \
	  ld.mold:mold pkg-config:pkg-config /usr/include/cairo/cairo.h:libcairo2-dev /usr/include/nlohmann/json.hpp:nlohmann-json3-dev \
	  /usr/include/png.h:libpng-dev /usr/include/SDL2/SDL.h:libsdl2-dev \
	  /usr/include/jpeglib.h:libjpeg-dev /usr/include/stb/stb_image_write.h:libstb-dev /usr/include/gif_lib.h:libgif-dev \
	  /usr/include/x86_64-linux-gnu/tiffio.h:libtiff-dev /usr/include/webp/demux.h:libwebp-dev \
	  /usr/include/librsvg-2.0/librsvg/rsvg.h:librsvg2-dev /usr/include/libexif/exif-data.h:libexif-dev \
	  /usr/include/gdal/gdal_priv.h:libgdal-dev /usr/include/X11/Xlib.h:libx11-dev \
	  /usr/include/mpfr.h:libmpfr-dev /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf:fonts-dejavu-core
CHECK_PACKAGES := pdftoppm:poppler-utils pdftotext:poppler-utils xmllint:libxml2-utils \
	  ogr2ogr:gdal-bin ogrinfo:gdal-bin gmt:gmt
FORMAT_PACKAGES := clang-format:clang-format
TEST_PACKAGES := Xvfb:xvfb xterm:xterm xdotool:xdotool import:imagemagick \
	  ffprobe:ffmpeg tmux:tmux
CLANG_PACKAGES := clang++:clang
MAN_PACKAGES := mandoc:mandoc man:man-db groff:groff-base
FUZZ_PACKAGES := cmake:cmake clang++:clang /usr/lib/llvm-14/lib/clang/14.0.6/lib/linux/libclang_rt.fuzzer-x86_64.a:libclang-rt-14-dev
BENCH_SMOKE_PACKAGES := /usr/bin/time:time ogr2ogr:gdal-bin ogrinfo:gdal-bin \
	  convert:imagemagick

.PHONY: all tools build test test-release test-asan test-clang check-man check-install bench-smoke \
	fuzz-smoke demo install uninstall bench fuzz format check-format deps tool-deps test-deps \
	format-deps man-deps clang-deps fuzz-deps bench-deps bench-smoke-deps test-packages bench-peers \
	bench-peers-smoke bench-peers-deps clean

all: build

# What configuring and building the tools needs (the configure step looks
# for GoogleTest, so the same build directory serves the tests later).
tool-deps:
	@./scripts/ensure-packages $(TOOL_PACKAGES)

deps: tool-deps format-deps
	@./scripts/ensure-packages $(CHECK_PACKAGES)

format-deps:
	@./scripts/ensure-packages $(FORMAT_PACKAGES)

# What the display tests run flikka under: a virtual X server, a terminal
# that speaks sixel, and the tools that type into windows and photograph them;
# ffprobe reads the recorded animations back; tmux holds a terminal whose
# screen zmtool view's tests read.
test-deps:
	@./scripts/ensure-packages $(TEST_PACKAGES)

clang-deps:
	@./scripts/ensure-packages $(CLANG_PACKAGES)

man-deps:
	@./scripts/ensure-packages $(MAN_PACKAGES)

fuzz-deps:
	@./scripts/ensure-packages $(FUZZ_PACKAGES)

# The full benchmark compares with GMT on its high-resolution shorelines;
# the smoke run needs neither.
bench-deps: bench-smoke-deps
	@./scripts/ensure-packages gmt:gmt /usr/share/gmt-gshhg/binned_GSHHS_h.nc:gmt-gshhg-high convert:imagemagick ogr2ogr:gdal-bin \
	  Xvfb:xvfb

# bench/peers times the tools against ogr2ogr, gmt and mapshaper. mapshaper
# comes from npm at a pinned version, into the build folder only (never
# installed globally); the install is skipped when that version is there.
MAPSHAPER_VERSION := 0.8.14
PEERS_NPM := $(BUILD)/bench-peers
bench-peers-deps: bench-smoke-deps
	@./scripts/ensure-packages gmt:gmt node:nodejs npm:npm
	@installed=$$(node -p "require('$(abspath $(PEERS_NPM))/node_modules/mapshaper/package.json').version" \
	  2>/dev/null || true); [ "$$installed" = "$(MAPSHAPER_VERSION)" ] || \
	  npm install --prefix $(PEERS_NPM) --no-save --no-audit --no-fund mapshaper@$(MAPSHAPER_VERSION)

# BENCH_RUNS=n sets the timed runs of each program (default 5); the smoke
# run (tiny input, one run each) only checks that the script works.
bench-peers: tools bench-peers-deps
	./bench/peers

bench-peers-smoke: tools bench-peers-deps
	./bench/peers --smoke

# bench/gis makes its GeoPackage with ogr2ogr and reads it back with ogrinfo;
# bench/picmake makes its pictures with ImageMagick's convert.
bench-smoke-deps:
	@./scripts/ensure-packages $(BENCH_SMOKE_PACKAGES)

# The trees configured here run every test: a test whose outside program is
# missing fails instead of skipping, and the window display must be built.
TEST_TOOLS := -DZEMLARO_REQUIRE_TEST_TOOLS=ON

# The installable programs only, into build/bin.
tools: tool-deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(TEST_TOOLS) $(LINK_FLAGS)
	cmake --build $(BUILD) -j $(JOBS) --target tools

# The tools and every test program (into build/tests).
build: tools deps
	cmake --build $(BUILD) -j $(JOBS)

# Everything the stages below install, in one apt run: one package-list
# update and one pass of dpkg's triggers instead of one per stage.
test-packages:
	@./scripts/ensure-packages $(TOOL_PACKAGES) $(CHECK_PACKAGES) $(FORMAT_PACKAGES) \
	  $(TEST_PACKAGES) $(CLANG_PACKAGES) $(MAN_PACKAGES) $(FUZZ_PACKAGES) $(BENCH_SMOKE_PACKAGES)

# The checks that take seconds come first, so a slip in formatting or a
# manual page fails before the builds.
test: test-packages check-format check-man test-release check-install test-clang test-asan bench-smoke fuzz-smoke

test-release: build deps test-deps
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-asan: deps test-deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEMLARO_SANITIZE=ON $(TEST_TOOLS) $(LINK_FLAGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

# The tools and the test programs built once more with clang, so its
# warnings are held as GCC's are (-Wall -Wextra -Werror come from the
# CMakeLists). Unoptimised and with neither the benchmarks nor sanitizers
# it costs a fraction of the other trees. Most tests run only in those;
# the common library's run here too (seconds): its extended arithmetic
# must give the same bits whichever compiler built it. So every test
# program is compiled, but only the common ones are linked.
test-clang: tool-deps clang-deps
	CXX=clang++ cmake -S . -B $(CLANG_BUILD) -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_CXX_FLAGS_RELEASE=-O0 -DZEMLARO_BENCH=OFF $(TEST_TOOLS) $(LINK_FLAGS) \
	  -DZEMLARO_LINKED_TESTS='^common_'
	cmake --build $(CLANG_BUILD) -j $(JOBS)
	cd $(CLANG_BUILD) && ctest --output-on-failure -j $(JOBS) -R '^common_'

check-format: format-deps
	@files=$$(git ls-files '*.cpp' '*.h'); \
	if [ -n "$$files" ]; then clang-format --dry-run --Werror $$files; fi

# Every manual page must pass both formatters without a single warning.
check-man: man-deps
	@status=0; \
	for page in man/*.1; do \
	  mandoc -T lint -W warning "$$page" || status=1; \
	  warnings=$$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$$page" 2>&1 >/dev/null); \
	  if [ -n "$$warnings" ]; then echo "$$page: $$warnings"; status=1; fi; \
	done; \
	[ $$status -eq 0 ] && echo "manual pages: no warnings"; exit $$status

# The benchmark once on a small input: a wrong result or a fast route that
# leaves too many points to the slow one fails; the speed figures are only
# reported.
bench-smoke: tools bench-smoke-deps
	cmake --build $(BUILD) -j $(JOBS) --target bench_floor bench_fallback flikka_animation_bench \
	  bench_view_pty
	./bench/run --smoke
	./bench/gis --smoke
	./bench/animation --smoke
	./bench/rawcheck --smoke
	./bench/shape --smoke
	./bench/picmake --smoke
	./bench/view --smoke

fuzz-smoke:
	$(MAKE) fuzz FUZZ_RUNS=$(SMOKE_FUZZ_RUNS)

# The demo reads its GeoPackage back with ogrinfo.
demo: tools
	@./scripts/ensure-packages ogrinfo:gdal-bin
	./scripts/demo

# cmake lists the files of a staged install (DESTDIR) without the stage;
# the manifest gets it, so that uninstall removes the files written and
# never their unstaged namesakes.
install: tools
	cmake --install $(BUILD) --prefix $(PREFIX)
	@if [ -n "$$DESTDIR" ]; then \
	  awk -v stage="$$DESTDIR" 'index($$0, stage) == 1 { print; next } { print stage $$0 }' \
	    $(BUILD)/install_manifest.txt > $(BUILD)/install_manifest.tmp && \
	  mv $(BUILD)/install_manifest.tmp $(BUILD)/install_manifest.txt; \
	fi

# `make install` and `make uninstall` into a scratch DESTDIR: every tool and
# manual page lands where it should, and nothing is left behind.
check-install: tools
	./scripts/check-install $(BUILD)

# Removes exactly the files the last `make install` wrote, as listed in its
# manifest; directories stay.
uninstall:
	@manifest=$(BUILD)/install_manifest.txt; \
	if [ ! -f "$$manifest" ]; then echo "uninstall: $$manifest missing (nothing installed from $(BUILD))" >&2; exit 1; fi; \
	while IFS= read -r file || [ -n "$$file" ]; do \
	  if [ -e "$$file" ] || [ -L "$$file" ]; then echo "-- Removing: $$file"; rm -f -- "$$file"; fi; \
	done < "$$manifest"; \
	rm -f -- "$$manifest"

format: deps
	@git ls-files '*.cpp' '*.h' | xargs -r clang-format -i

bench: tools bench-deps bench-peers-deps
	cmake --build $(BUILD) -j $(JOBS) --target flikka_display_bench flikka_animation_bench \
	  bench_floor bench_fallback bench_view_pty
	@status=0; ./bench/run || status=1; ./bench/zmtool || status=1; ./bench/rawcheck || status=1; \
	  ./bench/shape || status=1; ./bench/display || status=1; ./bench/animation || status=1; \
	  ./bench/gis || status=1; ./bench/picmake || status=1; ./bench/peers || status=1; \
	  ./bench/view || status=1; exit $$status

# Same bytes on every CPU. soft-check builds the converting tools with the
# software 80-bit type on this machine and compares all they write with the
# native build; cross-check builds them for aarch64 (installing the cross
# compiler, qemu-user and arm64 MPFR) and compares under qemu-user.
.PHONY: soft-check cross-check
soft-check: tool-deps
	JOBS=$(JOBS) ./scripts/soft-check

cross-check: tool-deps
	JOBS=$(JOBS) ./scripts/cross-check

# `make test` ends with both.
test: soft-check cross-check

fuzz: tool-deps fuzz-deps
	CXX=clang++ cmake -S fuzz -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(LINK_FLAGS)
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	./fuzz/run $(FUZZ_BUILD) $(FUZZ_RUNS) $(FUZZ_TARGETS)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(CLANG_BUILD) build-soft build-aarch64
