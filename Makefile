# The two commands of the README: `make run` and `make test`. Both install what is missing first.
# `make run` builds only what running the program needs: OpenSSL's libcrypto for Windows and the
# Windows bundle. `make test` builds everything: OpenSSL for both targets, the native, sanitizer and
# Windows trees with their tests, and the setup program.
# Each step's output goes to a log in build/logs (scripts/step.sh); the terminal gets one line for a
# step that takes a while, the log of a step that fails, and the time of each step at the end.
# `make test` builds the three trees side by side and runs their tests side by side (scripts/test.sh);
# `make test-quick` is the loop while editing: the native and sanitizer trees and their tests, without
# Wine and without the fuzzers.
SHELL := /bin/bash
JOBS ?= $(shell nproc)
# The three trees build at once. The Windows tree is the largest and the setup and the Wine tests wait
# for it: it gets every job. The two native trees, built in about half its time, get a quarter each, so
# that the cores are held one and a half times over while all three build, and fully once they are done.
NATIVE_JOBS := $(shell echo $$(( ($(JOBS) + 3) / 4 )))
STEP := scripts/step.sh

.PHONY: run test test-quick benchmark run-deps test-deps bundle native sanitize windows package sample begin \
  openssl-source openssl-native openssl-windows

run: begin run-deps bundle sample
	@$(STEP) --summary
	scripts/run.sh

test: begin
	@$(MAKE) --no-print-directory -j 3 native sanitize package
	@$(STEP) --show tests "Tests (native, sanitizers, Wine)" "" -- env JOBS=$(JOBS) scripts/test.sh; status=$$?; \
	  $(STEP) --summary; scripts/test.sh --slowest; exit $$status

# Not the test command: the loop while editing portable code. The two trees build with half the jobs each.
test-quick: begin
	@$(MAKE) --no-print-directory -j 2 native sanitize NATIVE_JOBS=$$(( ($(JOBS) + 1) / 2 ))
	@$(STEP) --show tests "Tests (native, sanitizers; quick)" "" -- \
	  env JOBS=$(JOBS) scripts/test.sh --quick; \
	  status=$$?; $(STEP) --summary; scripts/test.sh --slowest; exit $$status

begin:
	@$(STEP) --begin

# Not a test: start-up time of TORQUENIX.exe under Wine against a minimal Win32 program, and through the
# launcher of an install folder against it started directly and through a minimal launcher, with the
# ratios.
benchmark: native windows
	program=$$(scripts/benchmark-install.sh build/windows/bundle build/benchmark-install \
	  build/windows/generated/shared_names) && \
	scripts/wine-session.sh build/wine-prefix build/native/bin/startup_benchmark build/windows/bin/stopwatch.exe \
	  "$$program" build/windows/bin/minimal_window.exe build/benchmark-install/TORQUENIX.exe \
	  build/windows/bin/minimal_launcher.exe

run-deps:
	@$(STEP) deps-run "Debian packages for running" "installing the missing ones, about 1 minute" -- \
	  scripts/deps.sh run

test-deps:
	@$(STEP) deps-test "Debian packages for building and testing" "installing the missing ones, about 1 minute" -- \
	  scripts/deps.sh test

OPENSSL_WINDOWS = $(STEP) --stdout openssl-windows "OpenSSL 3.5 for Windows" \
  "building once, about 10 minutes on 2 cores" -- scripts/openssl-windows.sh
OPENSSL_NATIVE = $(STEP) --stdout openssl-native "OpenSSL 3.5 for this machine (tests only)" \
  "building once, about 7 minutes on 2 cores" -- scripts/openssl-native.sh
# Each OpenSSL build once per make, however many trees use it: its prefix into a file the trees read.
# The source package first, once, so that the two builds never fetch it at the same time.
openssl-source: test-deps
	@$(STEP) --stdout openssl-source "OpenSSL 3.5 source package" "fetching it once" -- \
	  scripts/openssl-source.sh >/dev/null
openssl-native: openssl-source
	@mkdir -p build && prefix=$$($(OPENSSL_NATIVE)) && echo "$$prefix" >build/openssl-native.prefix
openssl-windows: openssl-source
	@mkdir -p build && prefix=$$($(OPENSSL_WINDOWS)) && echo "$$prefix" >build/openssl-windows.prefix

# The release's update public keys, like the signing variables, from the environment when set
# (README, "Publishing a release"); unset, the tree keeps what it was configured with, by default a
# throwaway key made once in it.
UPDATE_KEYS = $${TORQUENIX_UPDATE_PUBLIC_KEYS:+-DTORQUENIX_UPDATE_PUBLIC_KEYS=$$TORQUENIX_UPDATE_PUBLIC_KEYS}

# The Windows bundle alone. A Windows tree configured by `make test` keeps its tests; a new one holds
# the bundle only, so that neither GoogleTest nor the native OpenSSL is needed.
bundle: run-deps
	@prefix=$$($(OPENSSL_WINDOWS)) && \
	  if [ -f build/windows/CMakeCache.txt ]; then only=(); else only=(-DTORQUENIX_BUNDLE_ONLY=ON); fi && \
	  $(STEP) windows-configure "Windows tree" "configuring" -- \
	    cmake --preset windows -DOPENSSL_WINDOWS_PREFIX="$$prefix" "$${only[@]}" $(UPDATE_KEYS)
	@$(STEP) windows-bundle "TORQUENIX.exe and its bundle" "building, about 2 minutes the first time on 2 cores" -- \
	  cmake --build build/windows -j $(JOBS) --target bundle

# The sample certificate that `make run` shows.
sample: run-deps
	@$(STEP) sample "Sample certificate" "making it" -- scripts/sample-certificate.sh

native: openssl-native
	@$(STEP) native-configure "Native tree" "configuring" -- \
	  cmake --preset native -DOPENSSL_NATIVE_PREFIX="$$(cat build/openssl-native.prefix)"
	@$(STEP) native-build "Native tree (g++)" "building, about 3 minutes the first time on 2 cores" -- \
	  cmake --build build/native -j $(NATIVE_JOBS)

sanitize: openssl-native
	@$(STEP) sanitize-configure "Sanitizer tree" "configuring" -- \
	  cmake --preset sanitize -DOPENSSL_NATIVE_PREFIX="$$(cat build/openssl-native.prefix)"
	@$(STEP) sanitize-build "Sanitizer tree (clang, ASan/UBSan, fuzzers)" \
	  "building, about 4 minutes the first time on 2 cores" -- cmake --build build/sanitize -j $(NATIVE_JOBS)

windows: openssl-native openssl-windows
	@$(STEP) windows-configure "Windows tree" "configuring" -- \
	  cmake --preset windows -DTORQUENIX_BUNDLE_ONLY=OFF -DOPENSSL_NATIVE_PREFIX="$$(cat build/openssl-native.prefix)" \
	    -DOPENSSL_WINDOWS_PREFIX="$$(cat build/openssl-windows.prefix)" $(UPDATE_KEYS)
	@$(STEP) windows-build "Windows tree (mingw-w64) with its tests" \
	  "building, about 4 minutes the first time on 2 cores" -- cmake --build build/windows -j $(JOBS)

# The Windows setup program, built with the Windows tree; prints where it is. The native tree checks its
# update feed (verify-feed).
package: native windows
	@$(STEP) package "Setup program" "building and signing, about 1 minute" -- \
	  cmake --build build/windows --target setup
	@echo "Setup program: $$(realpath build/windows/package/*-setup.exe)"

# Not a test: builds the bundle, the setup and its bill of materials twice from clean clones of HEAD
# (other folders, times, umask and locale, each with an empty OpenSSL cache) and compares them file by
# file; exits non-zero on any difference. Two first builds: about an hour on 2 shared cores (README).
.PHONY: reproducibility-check
reproducibility-check: test-deps
	release/reproducibility_check.sh
