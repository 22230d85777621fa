# The two commands:
#   make run    builds the programs alone, quietly, then runs quelmarin in the
#               directory make was called from (also with make -C CHECKOUT).
#   make test   installs the Debian packages the tests need when they are
#               missing (tools/packages.txt), builds everything, runs every test.
# The configuring and building is tools/build.sh, each folder from its preset
# of CMakePresets.json; the package list is read by tools/deps.sh.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
PREFIX ?= /usr/local
export JOBS
# Only the programs and the tests speak; sub-makes keep their directories to themselves.
MAKEFLAGS += --no-print-directory

# Where the caller stands: make -C changes directory, the shell's PWD does not.
CALLER := $(if $(PWD),$(PWD),$(CURDIR))
RELEASE := --preset=default $(CMAKE_FLAGS)
BUILD_SH := $(CURDIR)/tools/build.sh
DEPS_SH := $(CURDIR)/tools/deps.sh

.PHONY: all build programs run plot test test-exact web serve-web test-web dist-web sanitize bench fuzz lint windows test-windows dist-windows \
        deps install uninstall dist test-fresh clean

all build programs:
	@$(BUILD_SH) $(BUILD) programs any $(RELEASE)

run:
	@QUIET=1 $(BUILD_SH) $(BUILD) programs any $(RELEASE)
	@cd "$(CALLER)" && exec "$(abspath $(BUILD))/quelmarin"

# make plot: the picture and summary of the quelmarin.dat where make was called.
plot:
	@QUIET=1 $(BUILD_SH) $(BUILD) programs any $(RELEASE)
	@cd "$(CALLER)" && exec "$(abspath $(BUILD))/quelmarin-plot"

test:
	@$(DEPS_SH) build test
	@$(BUILD_SH) $(BUILD) all on --preset=tests $(CMAKE_FLAGS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The same tests on a build whose conversions of doubles are the exact ones
# the WebAssembly page uses: the same bytes, proved on Linux.
test-exact:
	@$(DEPS_SH) build test
	@$(BUILD_SH) build-exact all on --preset=exact $(CMAKE_FLAGS)
	cd build-exact && ctest --output-on-failure -j $(JOBS)

# The page: build-web/quelmarin.html, which works opened from disk.
web:
	@$(DEPS_SH) build page
	@tools/web.sh

# The page served on this machine alone, for those who prefer a server.
serve-web: web
	@echo "http://127.0.0.1:8000/quelmarin.html"
	@cd build-web && exec python3 -m http.server --bind 127.0.0.1 8000

# The page in a headless Chromium, every run set against the native one.
test-web:
	@$(DEPS_SH) build
	@tools/test-web.sh

# The page as one file to mail: dist/quelmarin.html, and
# dist/quelmarin-VERSION-web.zip with it and LEEME.txt.
dist-web: web
	@tools/dist-web.sh

# The same tests under AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize:
	@$(DEPS_SH) build test
	@$(BUILD_SH) build-san all on --preset=sanitize $(CMAKE_FLAGS)
	cd build-san && ctest --output-on-failure -j $(JOBS)

bench:
	@$(DEPS_SH) build bench
	@$(BUILD_SH) build-bench all off --preset=bench $(CMAKE_FLAGS)

# The libFuzzer targets (clang): the reader, a whole run and the plot
# companion, each run from the seed corpus for FUZZ_SECONDS.
FUZZ_SECONDS ?= 60
fuzz:
	@$(DEPS_SH) build test fuzz
	@$(BUILD_SH) build-fuzz read_fuzz on --preset=fuzz -DQUELMARIN_FUZZ_SECONDS=$(FUZZ_SECONDS)
	cd build-fuzz && ctest -R '^fuzz\.' --output-on-failure -j $(JOBS)

# make windows: the programs for Windows x86-64 (build-win64/) and 32-bit
# Windows (build-win32/), cross-compiled and linked statically.
windows:
	@$(DEPS_SH) build windows
	@$(BUILD_SH) build-win64 programs any $(WIN64)
	@$(BUILD_SH) build-win32 programs any $(WIN32)
	@ls -1 build-win64/*.exe build-win32/*.exe

# make test-windows: both Windows builds, with their unit tests (GoogleTest
# built by each cross compiler), tested under wine against the Linux build's
# bytes; as root it installs wine, wine32:i386 and the rest when missing.
# QUELMARIN_SKIP_WINE=1 (here and for dist-windows): what needs wine is
# skipped, and said to be; without it a missing wine fails, naming the
# packages. Where the kernel runs no 32-bit programs win32 is built and
# checked but not run, and said to be; QUELMARIN_REQUIRE_WIN32=1 fails then.
WIN64 := --preset=win64
WIN32 := --preset=win32
SKIP_WINE := $(filter 1,$(QUELMARIN_SKIP_WINE))
test-windows:
	@$(DEPS_SH) build test windows $(if $(SKIP_WINE),crosstest,winetest)
	@bash tools/wine.sh "the Windows builds' tests"
	@$(BUILD_SH) $(BUILD) programs any $(RELEASE)
	@$(BUILD_SH) build-win64 all on $(WIN64)
	@$(BUILD_SH) build-win32 all on $(WIN32)
	tools/test-windows.sh

# make dist-windows: dist/quelmarin-VERSION-win64.zip and -win32.zip, each
# with the three programs, stripped, and LEEME.txt, tried under wine from the
# unpacked zip. A missing wine fails before anything is built.
dist-windows:
	@bash tools/wine.sh "the zips' programs"
	@$(MAKE) windows
	@$(BUILD_SH) $(BUILD) programs any $(RELEASE)
	tools/dist-windows.sh

# The style (.clang-format) and clang-tidy (.clang-tidy) of src/ and tests/, the
# Windows and page files with their own headers; shellcheck over the scripts.
lint:
	@$(DEPS_SH) build test fuzz lint
	tools/lint.sh

# Every Debian package of tools/packages.txt, or the groups in GROUPS.
GROUPS ?= $(shell sed -n 's/^\([a-z]*\):.*/\1/p' tools/packages.txt)
deps:
	@$(DEPS_SH) $(GROUPS)

# make install [PREFIX=/usr/local] [DESTDIR=]: the programs, their manual
# pages and the README; make uninstall removes what the last install wrote.
install:
	@$(BUILD_SH) $(BUILD) programs any $(RELEASE)
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# The manifest holds the paths without DESTDIR, and no newline after the last.
uninstall:
	@test -f $(BUILD)/install_manifest.txt || { echo "nothing installed from $(BUILD)" >&2; exit 1; }
	@while IFS= read -r f || [ -n "$$f" ]; do \
	  rm -fv "$(DESTDIR)$$f"; \
	  case $$f in */doc/quelmarin/*) rmdir "$(DESTDIR)$${f%/*}" 2>/dev/null || true ;; esac; \
	done <$(BUILD)/install_manifest.txt

# make dist: dist/quelmarin-VERSION.tar.gz and dist/quelmarin_VERSION_ARCH.deb.
dist:
	@$(DEPS_SH) build dist
	@$(BUILD_SH) build-dist programs off --preset=default $(CMAKE_FLAGS)
	cd build-dist && cpack -G DEB -B "$(CURDIR)/dist" \
	  && cpack --config CPackSourceConfig.cmake -B "$(CURDIR)/dist"
	@rm -rf dist/_CPack_Packages
	@ls -1 dist/*

# make test-fresh: make run, make test and the Debian package on clean
# Debian roots (as root). Never part of make test: it runs make test inside.
test-fresh: dist
	@$(DEPS_SH) fresh
	tools/test-fresh.sh

clean:
	rm -rf build build-exact build-emscripten build-web build-web-test build-san build-bench build-bench-g build-fuzz build-lint build-win64 build-win32 \
	  build-dist build-fresh dist
